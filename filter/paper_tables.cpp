#include "paper_tables.h"

#include <cstring>
#include <memory>

#include "unique_file.h"

namespace {

constexpr const char* kPaperInfName = "paperinfij2";

// Current PageSize value name, the key of every paper table.
const char* PageSizeName(const RcInfo& rcInfo) {
  // The library's query only reads the settings set.
  const char* pszName = GetParamValueByName("PageSize", const_cast<RcInfo*>(&rcInfo));
  return pszName != nullptr ? pszName : "";
}

// True when pszWord starts with the first nLen characters of pszName and has
// a colon right behind them.
bool MatchesPaperWord(const char* pszWord, const char* pszName, size_t nLen) {
  return std::strncmp(pszWord, pszName, nLen) == 0 && pszWord[nLen] == ':';
}

// Closes a paper table on every way out of a reader.
using FilePtr = qvposix::UniqueFile;

}  // namespace

int FormPaperTablePath(const char* pszPaperInfPath, const char* pszTableName, char* pszOut) {
  if (std::strlen(pszPaperInfPath) > kMaxPaperPath) return -1;
  const char* pszAt = std::strstr(pszPaperInfPath, kPaperInfName);
  if (pszAt == nullptr) return -1;
  size_t nPrefix = static_cast<size_t>(pszAt - pszPaperInfPath);
  size_t nName = std::strlen(pszTableName);
  if (nPrefix + nName > kMaxPaperPath) return -1;
  std::memcpy(pszOut, pszPaperInfPath, nPrefix);
  std::memcpy(pszOut + nPrefix, pszTableName, nName + 1);
  return 0;
}

int CheckPaperTablePaths(const char* pszPaperInfPath) {
  char szPath[kMaxPaperPath + 1];
  if (FormPaperTablePath(pszPaperInfPath, "ImagingArea", szPath) != 0 ||
      FormPaperTablePath(pszPaperInfPath, "PaperDimension", szPath) != 0)
    return ReportError(2, pszPaperInfPath);
  return 0;
}

// The paperinf file is a stream of white-space-separated items: four header
// words, then entries of a word and two integers.  Every entry before the
// match must parse; the trailing white space of each read is consumed so
// that a well-formed file reaches its end exactly after its last entry.
int ReadPaperInf(const char* pszPath, JobSettings& jobSettings, const RcInfo& rcInfo) {
  const char* pszName = PageSizeName(rcInfo);
  size_t nLen = std::strlen(pszName);

  FilePtr fp(std::fopen(pszPath, "r"));
  if (!fp) return ReportError(1, pszPath);

  bool bFirstPass = true;
  for (;;) {
    if (std::feof(fp.get())) return ReportError(7, pszName);
    if (bFirstPass) {
      char szHead[4][64];
      if (std::fscanf(fp.get(), "%63s %63s %63s %63s ", szHead[0], szHead[1], szHead[2], szHead[3]) < 4)
        return ReportError(6, pszName);
      bFirstPass = false;
      continue;
    }
    char szWord[1024];
    int nWidth = 0, nHeight = 0;
    if (std::fscanf(fp.get(), "%1023s %d %d ", szWord, &nWidth, &nHeight) < 3) return ReportError(6, pszName);
    if (MatchesPaperWord(szWord, pszName, nLen)) {
      jobSettings.nImageWidth = static_cast<int16_t>(nWidth);
      jobSettings.nImageHeight = static_cast<int16_t>(nHeight);
      return 0;
    }
  }
}

// ImagingArea is only validated; PaperDimension gives the sheet size.  The
// size is refused (code 7) only when neither table lists it.
int ReadPaperDimension(const char* pszPaperInfPath, JobSettings& jobSettings, const RcInfo& rcInfo) {
  const char* pszName = PageSizeName(rcInfo);
  size_t nLen = std::strlen(pszName);

  char szAreaPath[kMaxPaperPath + 1];
  char szDimPath[kMaxPaperPath + 1];
  if (FormPaperTablePath(pszPaperInfPath, "ImagingArea", szAreaPath) != 0 ||
      FormPaperTablePath(pszPaperInfPath, "PaperDimension", szDimPath) != 0)
    return ReportError(2, pszPaperInfPath);

  char szLine[kLineSize];
  int nAreaStatus = 7;
  {
    FilePtr fp(std::fopen(szAreaPath, "r"));
    if (!fp) return ReportError(1, szAreaPath);
    while (ReadConfigLine(szLine, sizeof szLine, fp.get()) != nullptr) {
      if (!MatchesPaperWord(szLine, pszName, nLen)) continue;
      char szWord[256];
      int anArea[4];
      if (std::sscanf(szLine, "%255s %d %d %d %d", szWord, &anArea[0], &anArea[1], &anArea[2], &anArea[3]) < 5)
        return 13;
      nAreaStatus = 0;
      break;
    }
  }

  FilePtr fp(std::fopen(szDimPath, "r"));
  if (!fp) return ReportError(1, szDimPath);
  while (ReadConfigLine(szLine, sizeof szLine, fp.get()) != nullptr) {
    if (!MatchesPaperWord(szLine, pszName, nLen)) continue;
    char szWord[256];
    int nWidth = 0, nHeight = 0;
    if (std::sscanf(szLine, "%255s %d %d", szWord, &nWidth, &nHeight) < 3) return 14;
    jobSettings.nPaperWidthPt = static_cast<int16_t>(nWidth);
    jobSettings.nPaperHeightPt = static_cast<int16_t>(nHeight);
    return 0;
  }
  if (nAreaStatus == 7) return ReportError(7, pszName);
  return 0;
}
