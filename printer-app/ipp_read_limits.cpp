// IPP messages nested too deeply or too long refused while they are read
// (ipp_read_limits.h).
#include "ipp_read_limits.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "settable_attributes.h"

namespace {

// The system whose log tells of refusals; set once before the server's
// threads start, only read afterwards.
pappl_system_t* g_pLogSystem = nullptr;

// Follows an IPP message's encoding byte by byte, in the order libcups's
// ippReadIO reads it: the 8-byte header, then tags; a group tag stands
// alone, the extension tag 0x7f carries 4 more bytes with the tag, a value
// tag is followed by a 2-byte name length, the name, a 2-byte value length
// and the value.  begCollection opens a level, endCollection (and an
// end-of-attributes tag inside a collection, which libcups takes the same
// way) closes one.
class MessageTracker {
 public:
  // Takes the bytes read; false once the message nests too deeply or, when
  // bCapSize, grows too long.
  bool Take(const unsigned char* pBytes, size_t nBytes, bool bCapSize, const char*& pszReason) {
    for (size_t k = 0; k < nBytes && m_step != Step::kDone; ++k) {
      if (bCapSize && ++m_nRead > kMaxRequestBytes) {
        pszReason = "the request is longer than 256 KiB";
        return false;
      }
      if (!TakeByte(pBytes[k], pszReason)) return false;
    }
    return true;
  }

 private:
  enum class Step { kHeader, kTag, kExtendedTag, kNameLength, kName, kValueLength, kValue, kDone };

  bool TakeByte(unsigned char nByte, const char*& pszReason) {
    switch (m_step) {
      case Step::kHeader:
        if (++m_nPart == 8) Next(Step::kTag);
        return true;
      case Step::kTag:
        if (nByte == 0x7f) {
          Next(Step::kExtendedTag);
          return true;
        }
        return TakeTag(nByte, pszReason);
      case Step::kExtendedTag:
        m_nNumber = (m_nNumber << 8) | nByte;
        if (++m_nPart == 4) return TakeTag(m_nNumber, pszReason);
        return true;
      case Step::kNameLength:
      case Step::kValueLength:
        m_nNumber = (m_nNumber << 8) | nByte;
        if (++m_nPart == 2) {
          const uint32_t nLength = m_nNumber;
          const bool bName = m_step == Step::kNameLength;
          if (nLength == 0) {
            Next(bName ? Step::kValueLength : Step::kTag);
          } else {
            Next(bName ? Step::kName : Step::kValue);
            m_nLeft = nLength;
          }
        }
        return true;
      case Step::kName:
      case Step::kValue:
        if (--m_nLeft == 0) Next(m_step == Step::kName ? Step::kValueLength : Step::kTag);
        return true;
      case Step::kDone:
        return true;
    }
    return true;
  }

  bool TakeTag(uint32_t nTag, const char*& pszReason) {
    if (nTag == IPP_TAG_END) {
      if (m_nDepth == 0) {
        Next(Step::kDone);
        return true;
      }
      --m_nDepth;  // ends the collection, as libcups reads it
      Next(Step::kTag);
      return true;
    }
    if (nTag < IPP_TAG_UNSUPPORTED_VALUE) {  // a group
      Next(Step::kTag);
      return true;
    }
    if (nTag == IPP_TAG_BEGIN_COLLECTION && ++m_nDepth > kMaxCollectionDepth) {
      pszReason = "collections are nested more than 10 deep";
      return false;
    }
    if (nTag == IPP_TAG_END_COLLECTION && m_nDepth > 0) --m_nDepth;
    Next(Step::kNameLength);
    return true;
  }

  void Next(Step step) {
    m_step = step;
    m_nPart = 0;
    m_nNumber = 0;
  }

  Step m_step = Step::kHeader;
  int m_nPart = 0;         // bytes of the header, a tag or a length taken
  uint32_t m_nNumber = 0;  // the tag or length being read
  uint32_t m_nLeft = 0;    // bytes of a name or value still to come
  int m_nDepth = 0;        // collections open
  size_t m_nRead = 0;      // bytes of the message so far
};

// One message read by this thread: the reader's state across calls of a
// non-blocking read.
struct ThreadRead {
  ipp_t* pIpp = nullptr;
  http_t* pHttp = nullptr;
  bool bCapSize = false;
  bool bRefused = false;
  MessageTracker tracker;
};
thread_local ThreadRead t_read;

// Reads exactly nLength bytes from the connection where it can, as
// libcups's own reader does: waits for data on a non-blocking connection,
// stops at the end of the message body.
ssize_t ReadBytes(http_t* http, unsigned char* pBuffer, size_t nLength) {
  size_t nTotal = 0;
  ssize_t nBytes = 0;
  while (nTotal < nLength) {
    if (httpGetState(http) == HTTP_STATE_WAITING) break;
    if (!httpGetBlocking(http) && httpGetReady(http) == 0 && !httpWait(http, 10000)) {
      nBytes = -1;
      break;
    }
    nBytes = httpRead2(http, reinterpret_cast<char*>(pBuffer) + nTotal, nLength - nTotal);
    if (nBytes < 0) {
      if (errno != EAGAIN && errno != EINTR) break;
      nBytes = 0;
    } else if (nBytes == 0) {
      break;
    } else {
      nTotal += static_cast<size_t>(nBytes);
    }
  }
  if (nTotal == 0 && nBytes < 0) return -1;
  return static_cast<ssize_t>(nTotal);
}

ssize_t ReadTracked(void* pData, ipp_uchar_t* pBuffer, size_t nLength) {
  http_t* http = static_cast<http_t*>(pData);
  const ssize_t nRead = ReadBytes(http, pBuffer, nLength);
  if (nRead <= 0) return nRead;
  const char* pszReason = nullptr;
  if (!t_read.tracker.Take(pBuffer, static_cast<size_t>(nRead), t_read.bCapSize, pszReason)) {
    if (!t_read.bRefused && g_pLogSystem != nullptr) {
      papplLog(g_pLogSystem, PAPPL_LOGLEVEL_ERROR, "Refusing an IPP request: %s.", pszReason);
    }
    t_read.bRefused = true;
    return -1;
  }
  return nRead;
}

// Whether a request on the administrators' local socket, which the request
// guard does not see, sets only printer values PAPPL can read
// (settable_attributes.h); false after logging the refusal.
bool SettableValuesReadable(http_t* http, ipp_t* ipp) {
  const http_addr_t* pAddr = httpGetAddress(http);
  if (pAddr == nullptr || httpAddrFamily(const_cast<http_addr_t*>(pAddr)) != AF_LOCAL) return true;
  const ipp_op_t op = ippGetOperation(ipp);
  if (op != IPP_OP_SET_PRINTER_ATTRIBUTES && op != IPP_OP_CREATE_PRINTER) return true;
  std::string reason;
  if (RefusedSettableAttribute(ipp, nullptr, op == IPP_OP_CREATE_PRINTER, reason) == nullptr) return true;
  if (g_pLogSystem != nullptr)
    papplLog(g_pLogSystem, PAPPL_LOGLEVEL_ERROR, "Refusing an IPP request: %s.", reason.c_str());
  return false;
}

}  // namespace

void SetIppReadLimitsSystem(pappl_system_t* system) { g_pLogSystem = system; }

extern "C" ipp_state_t ippRead(http_t* http, ipp_t* ipp) {
  if (http == nullptr || ipp == nullptr) return IPP_STATE_ERROR;
  // A new message, or one this thread did not start: follow it from its
  // start.  A message read over several calls (non-blocking) keeps its state.
  if (ippGetState(ipp) == IPP_STATE_IDLE || t_read.pIpp != ipp || t_read.pHttp != http) {
    t_read = ThreadRead();
    t_read.pIpp = ipp;
    t_read.pHttp = http;
    // A server reading a request; a client's responses are not capped.
    t_read.bCapSize = httpGetState(http) == HTTP_STATE_POST_RECV;
  }
  if (t_read.bRefused) return IPP_STATE_ERROR;
  const ipp_state_t state = ippReadIO(http, ReadTracked, httpGetBlocking(http), nullptr, ipp);
  if (state == IPP_STATE_DATA && t_read.bCapSize && !SettableValuesReadable(http, ipp)) return IPP_STATE_ERROR;
  return state;
}
