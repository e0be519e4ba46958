// Fuzz targets: the three paper-table readers.  The same source builds one
// target per table (QVFUZZ_PAPER_TABLE): the fuzzed bytes become that
// table, the other two hold a well-formed entry or none.  The first byte
// picks the paper size (the PageSize value) and whether the other tables
// list it.  Whatever the table holds, the reader ends with one of its
// codes and, on success, with the geometry that the tables give.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "job_settings.h"
#include "paper_tables.h"
#include "qvfiletool.h"

#ifndef QVFUZZ_PAPER_TABLE
#define QVFUZZ_PAPER_TABLE 0
#endif

namespace {

enum Table { kPaperInf = 0, kImagingArea = 1, kPaperDimension = 2 };
constexpr Table kFuzzedTable = static_cast<Table>(QVFUZZ_PAPER_TABLE);

const std::string g_Dir = qvfuzz::ScratchDir();
const std::string g_PaperInf = g_Dir + "/paperinfij2";
const std::string g_ImagingArea = g_Dir + "/ImagingArea";
const std::string g_PaperDimension = g_Dir + "/PaperDimension";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize == 0) return 0;
  const uint8_t nChoice = pData[0];
  ++pData;
  --nSize;

  ResetRcInfo();
  const RcParam& page = g_RcInfo.pParams[kRowPageSize];
  const char* pszName = page.ppszValue[(nChoice & 0x3f) % page.nCount];
  QVFUZZ_CHECK(SetSelectionParam(kRowPageSize, pszName, &g_RcInfo, 0) == 0);
  const std::string name = pszName;
  const bool bListed = (nChoice & 0x40) != 0;  // the other tables list the size
  const std::string other = bListed ? name : "Other" + name;

  // The fixed tables; the fuzzed one replaces its own.
  if (kFuzzedTable == kPaperInf) {
    qvfuzz::WriteWholeFile(g_PaperInf, pData, nSize);
  } else {
    qvfuzz::WriteWholeFile(g_PaperInf, "PaperInf fuzz 300dpi pixels\n" + name + ": 4 3\n");
    std::string area = other + ":\t9\t9\t586\t833\n";
    std::string dimension = "# sheet sizes\n" + other + ":\t595\t842\n";
    qvfuzz::WriteWholeFile(g_ImagingArea, area);
    qvfuzz::WriteWholeFile(g_PaperDimension, dimension);
    if (kFuzzedTable == kImagingArea) qvfuzz::WriteWholeFile(g_ImagingArea, pData, nSize);
    if (kFuzzedTable == kPaperDimension) qvfuzz::WriteWholeFile(g_PaperDimension, pData, nSize);
  }

  JobSettings job{};
  if (kFuzzedTable == kPaperInf) {
    int nResult = ReadPaperInf(g_PaperInf.c_str(), job, g_RcInfo);
    QVFUZZ_CHECK(nResult == 0 || nResult == 6 || nResult == 7);
    if (nResult == 0) {
      // The entry that matched is in the file: the name and a colon.
      std::string text(reinterpret_cast<const char*>(pData), nSize);
      QVFUZZ_CHECK(text.find(name + ":") != std::string::npos);
    } else {
      QVFUZZ_CHECK(job.nImageWidth == 0 && job.nImageHeight == 0);
    }
    return 0;
  }

  int nResult = ReadPaperDimension(g_PaperInf.c_str(), job, g_RcInfo);
  if (kFuzzedTable == kImagingArea) {
    // PaperDimension is well-formed: it gives the size whenever it lists it.
    QVFUZZ_CHECK(nResult == 0 || nResult == 7 || nResult == 13);
    if (bListed && nResult == 0) QVFUZZ_CHECK(job.nPaperWidthPt == 595 && job.nPaperHeightPt == 842);
    if (bListed) QVFUZZ_CHECK(nResult != 7);
  } else {
    // ImagingArea is well-formed: with its entry the size is never unknown.
    QVFUZZ_CHECK(nResult == 0 || nResult == 7 || nResult == 14);
    if (bListed) QVFUZZ_CHECK(nResult != 7);
    if (!bListed && nResult == 0) {
      std::string text(reinterpret_cast<const char*>(pData), nSize);
      QVFUZZ_CHECK(text.find(name + ":") != std::string::npos);
    }
  }
  return 0;
}
