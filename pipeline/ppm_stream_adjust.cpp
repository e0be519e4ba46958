// PPM pages adjusted as they stream past.
#include "ppm_stream_adjust.h"

#include <algorithm>

namespace {

// Walks the stream as a small state machine that alternates between header and pixels, adjusting
// only pixels in place. Its state lives in members, so a header, comment or page may be split
// across calls. Once a header is malformed, everything after it passes untouched for good.
bool IsPpmSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The longest header field pwgfilter takes.
constexpr size_t kMaxToken = 70;

}  // namespace

PpmStreamAdjust::PpmStreamAdjust(const PageAdjust& adjust, int nImageWidth, int nImageHeight)
    : m_adjust(adjust),
      m_nPageBytes(static_cast<uint64_t>(std::max(nImageWidth, 0)) * static_cast<uint64_t>(std::max(nImageHeight, 0)) *
                   3) {}

size_t PpmStreamAdjust::ProcessHeader(const uint8_t* pData, size_t nLength) {
  for (size_t k = 0; k < nLength; ++k) {
    const uint8_t c = pData[k];
    if (m_bComment) {
      if (c == '\n' || c == '\r') m_bComment = false;
      continue;
    }
    if (m_nToken == 0 && c == '#') {
      m_bComment = true;
      continue;
    }
    if (!IsPpmSpace(c)) {
      if (m_nToken == kMaxToken) {
        m_bPassing = true;
        return nLength;
      }
      if (m_nField == 0 && m_nToken < 2) m_szMagic[m_nToken] = static_cast<char>(c);
      ++m_nToken;
      continue;
    }
    // The first field must be exactly "P6"; an empty field, as from two spaces in a row, is
    // malformed too.
    const bool bMagic = m_nField != 0 || (m_nToken == 2 && m_szMagic[0] == 'P' && m_szMagic[1] == '6');
    if (m_nToken == 0 || !bMagic) {
      m_bPassing = true;
      return nLength;
    }
    m_nToken = 0;
    if (++m_nField == 4) {
      m_nField = 0;
      m_bInPixels = true;
      m_nLeft = m_nPageBytes;
      return k + 1;
    }
  }
  return nLength;
}

// m_nOffset still counts earlier calls only, so adding nDone, the position in this piece, gives
// the stream offset.
void PpmStreamAdjust::EndPage(size_t nDone) {
  m_bInPixels = false;
  if (m_pPageEnds != nullptr) m_pPageEnds->push_back(m_nOffset + nDone);
}

size_t PpmStreamAdjust::Process(uint8_t* pData, size_t nLength) {
  size_t nDone = 0;
  while (nDone < nLength) {
    if (m_bPassing) {
      m_nOffset += nLength;
      return nLength;
    }
    if (!m_bInPixels) {
      nDone += ProcessHeader(pData + nDone, nLength - nDone);
      continue;
    }
    if (m_nLeft == 0) {
      EndPage(nDone);
      continue;
    }
    // Whole pixels only: a pixel cut by the end of the piece waits.
    const uint64_t nAvailable = std::min<uint64_t>(nLength - nDone, m_nLeft);
    const size_t nPixels = static_cast<size_t>(nAvailable / 3);
    // m_nLeft stays a multiple of 3, so this means the piece ran short: of 8 bytes, 6 are adjusted
    // and 2 returned to the caller.
    if (nPixels == 0) {
      m_nOffset += nDone;
      return nDone;
    }
    AdjustPixels(m_adjust, pData + nDone, nPixels);
    nDone += nPixels * 3;
    m_nLeft -= nPixels * 3;
  }
  // A page ending exactly with the piece is recorded now, since no further call may come.
  if (m_bInPixels && m_nLeft == 0) EndPage(nDone);
  m_nOffset += nDone;
  return nDone;
}
