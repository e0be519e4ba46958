// The image settings applied to a stream of PPM pages on its way to
// pwgfilter, as it passes in pieces of any size.
//
// The stream is read as pwgfilter reads it: every page a "P6" header
// (four fields, each ended by one white-space character; a comment may
// stand where a field begins and runs to the end of its line) and then
// the pixels of the job's page image size, whatever the header says.
// Header bytes pass unchanged.  Once the stream is not what pwgfilter
// would take, the rest passes unchanged and pwgfilter reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "page_adjust.h"

class PpmStreamAdjust {
 public:
  // nImageWidth x nImageHeight: the job's page image size in pixels.
  PpmStreamAdjust(const PageAdjust& adjust, int nImageWidth, int nImageHeight);

  // Adjusts the next nLength bytes of the stream in place.  Returns how many
  // of them may go on now; the rest (at most two bytes: part of a pixel)
  // must be passed again at the front of the next call; at the end of the
  // stream they go on unchanged.
  size_t Process(uint8_t* pData, size_t nLength);

  // From now on, appends to *pEnds the stream offset just after each whole
  // page (header and pixels) as Process passes it; nullptr stops that.
  void RecordPageEnds(std::vector<uint64_t>* pEnds) { m_pPageEnds = pEnds; }

 private:
  size_t ProcessHeader(const uint8_t* pData, size_t nLength);
  void EndPage(size_t nDone);

  const PageAdjust& m_adjust;
  uint64_t m_nPageBytes;
  uint64_t m_nLeft = 0;      // pixel bytes of the page still to come
  bool m_bInPixels = false;  // between a header and the page's end
  bool m_bPassing = false;   // the stream is malformed: the rest passes
  int m_nField = 0;          // header: field being read
  size_t m_nToken = 0;       // header: length of the field so far
  bool m_bComment = false;   // header: inside a comment
  char m_szMagic[2] = {};    // header: the first field's first two bytes
  uint64_t m_nOffset = 0;    // stream bytes passed by earlier calls
  std::vector<uint64_t>* m_pPageEnds = nullptr;
};
