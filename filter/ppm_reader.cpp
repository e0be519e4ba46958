#include "ppm_reader.h"

#include <cstdint>
#include <cstring>

#include "qvfiletool.h"

namespace {

constexpr size_t kMaxToken = 70;

bool IsPpmSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading decimal number of a header field, with an optional sign; the rest
// is ignored.  Saturates instead of overflowing.
int ParseHeaderNumber(const char* pszToken) {
  const char* p = pszToken;
  bool bNegative = false;
  if (*p == '+' || *p == '-') bNegative = (*p++ == '-');
  long long nValue = 0;
  while (*p >= '0' && *p <= '9') {
    if (nValue < 1000000000000LL) nValue = nValue * 10 + (*p - '0');
    ++p;
  }
  if (bNegative) nValue = -nValue;
  if (nValue > INT32_MAX) return INT32_MAX;
  if (nValue < INT32_MIN) return INT32_MIN;
  return static_cast<int>(nValue);
}

}  // namespace

// Reads the header a byte at a time: fields are separated by exactly one
// white-space character; a comment may stand where a field would begin and
// runs to the next line feed or carriage return.  Only the magic is checked.
int ReadPpmHeader(InputStream& fpInput) {
  char szToken[kMaxToken + 1];
  size_t nToken = 0;
  int nField = 0;
  bool bComment = false;
  bool bReadAny = false;
  int anNumber[3] = {0, 0, 0};

  for (;; bReadAny = true) {
    int c = InputGetc(fpInput);
    if (c < 0) return bReadAny ? -1 : 1;
    if (bComment) {
      if (c == '\n' || c == '\r') bComment = false;
      continue;
    }
    if (nToken == 0 && c == '#') {
      bComment = true;
      continue;
    }
    if (!IsPpmSpace(c)) {
      if (nToken == kMaxToken) return -1;
      szToken[nToken++] = static_cast<char>(c);
      continue;
    }
    if (nToken == 0) return -1;
    szToken[nToken] = '\0';
    if (nField == 0) {
      // Compared by length as well: a zero byte inside the field must not
      // cut it short ("P6" followed by a zero byte is no "P6").
      if (nToken != 2 || std::memcmp(szToken, "P6", 2) != 0) return -1;
    } else {
      anNumber[nField - 1] = ParseHeaderNumber(szToken);
      if (nField == 3) {
        DebugPrint("PPM Header:width(%d) length(%d) maxColor(%d)\n", anNumber[0], anNumber[1], anNumber[2]);
        return 0;
      }
    }
    nToken = 0;
    ++nField;
  }
}
