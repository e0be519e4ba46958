#include "job_settings.h"

#include <cstdlib>
#include <cstring>

#include "paper_tables.h"

int LoadFilterSettings(JobSettings& jobSettings) {
  int nResult = LoadRcFile(jobSettings.pszRcPath, &g_RcInfo);
  if (nResult != 0) return nResult;
  nResult = SetupJobSettings(g_RcInfo, jobSettings);
  if (nResult != 0) return nResult;
  ReadJobEnvironment(jobSettings);
  return 0;
}

void ReadJobEnvironment(JobSettings& jobSettings) {
  // An empty value counts as absent, but for TMPDIR, which names the
  // current directory then.
  auto value = [](const char* pszName) -> const char* {
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr && *pszValue != '\0' ? pszValue : nullptr;
  };
  jobSettings.pszPassword = value("PASSWORD");
  jobSettings.pszOwner = value("OWNER");
  jobSettings.pszTitle = value("TITLE");
  jobSettings.pszTmpDir = std::getenv("TMPDIR");
}

// Takes the printer name, inner values and numbers that the job acts on out
// of the settings set, then the geometry of the selected paper size.
int SetupJobSettings(const RcInfo& rcInfo, JobSettings& jobSettings) {
  // The library's queries take a mutable set but only read it.
  RcInfo* pRcInfo = const_cast<RcInfo*>(&rcInfo);
  auto inner = [pRcInfo](int nRow) { return static_cast<int16_t>(GetPjpInnerValue(nRow, pRcInfo)); };
  auto number = [&rcInfo](int nRow) { return rcInfo.pParams[nRow].nValue; };

  std::memcpy(jobSettings.szPrinterName, rcInfo.szPrinterName, sizeof jobSettings.szPrinterName);
  jobSettings.szPrinterName[sizeof jobSettings.szPrinterName - 1] = '\0';

  jobSettings.nMediaType = inner(kRowMediaType);
  jobSettings.nResolution = inner(kRowResolution);
  jobSettings.nPaperCode = inner(kRowPageSize);
  jobSettings.nInputSlot = inner(kRowInputSlot);
  jobSettings.nCopies = number(kRowCopies);
  jobSettings.nColorMode = inner(kRowMonoColor);
  jobSettings.nCollate = inner(kRowCollate);
  jobSettings.nColorMatching = inner(kRowColorMatching);
  jobSettings.nEnhanceBlack = inner(kRowEnhanceBlack);
  jobSettings.nImproveOutput = inner(kRowImproveOutput);
  jobSettings.nBrightness = number(kRowBrightness);
  jobSettings.nContrast = number(kRowContrast);
  jobSettings.nRedKey = number(kRowRedKey);
  jobSettings.nGreenKey = number(kRowGreenKey);
  jobSettings.nBlueKey = number(kRowBlueKey);
  jobSettings.nSaturation = number(kRowSaturation);
  jobSettings.nDuplex = inner(kRowDuplex);
  jobSettings.nTonerSave = inner(kRowTonerSave);
  jobSettings.nGray = inner(kRowGray);
  jobSettings.nReverse = inner(kRowReverse);
  jobSettings.nSkipBlank = inner(kRowSkipBlank);
  jobSettings.pszPageSize = GetParamValueByName("PageSize", pRcInfo);
  jobSettings.pszSkipBlank = GetParamValueByName("QVSkipBlank", pRcInfo);

  // A paperinf path whose sibling tables cannot be named is refused before
  // any table is read.
  int nResult = CheckPaperTablePaths(jobSettings.pszPaperInfPath);
  if (nResult != 0) return nResult;
  nResult = ReadPaperInf(jobSettings.pszPaperInfPath, jobSettings, rcInfo);
  if (nResult != 0) return nResult;
  nResult = ReadPaperDimension(jobSettings.pszPaperInfPath, jobSettings, rcInfo);
  if (nResult != 0) return nResult;

  jobSettings.nBytesPerLine = static_cast<uint64_t>(static_cast<int64_t>(jobSettings.nImageWidth) * 3);
  return 0;
}
