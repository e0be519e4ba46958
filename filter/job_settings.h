// The filter's per-job settings and page geometry, filled once from the rc
// file and the paper tables before the job starts, read-only afterwards.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvfiletool.h"

struct JobSettings {
  FILE* fpInput;                  // stream the pages are read from
  const char* pszPaperInfPath;    // value of "-pi"
  const char* pszRcPath;          // value of "-rc"
  char szPrinterName[kNameSize];  // section name of the rc file
  int16_t nMediaType;             // inner value of MediaType
  int16_t nResolution;            // inner value of QVResolution
  int16_t nPaperCode;             // inner value of PageSize
  int16_t nPaperWidthPt;          // sheet width in points (PaperDimension)
  int16_t nPaperHeightPt;         // sheet height in points (PaperDimension)
  int16_t nImageWidth;            // page image width in pixels (paperinf)
  int16_t nImageHeight;           // page image height in pixels (paperinf)
  uint64_t nBytesPerLine;         // nImageWidth * 3
  int16_t nInputSlot;             // inner value of InputSlot
  int16_t nCopies;                // current value of Copies
  int16_t nColorMode;             // inner value of QVMonoColor (0: gray)
  int16_t nCollate;               // inner value of Collate (0 OFF, 1 ON)
  int16_t nColorMatching;         // inner value of QVColorMatching
  int16_t nEnhanceBlack;          // inner value of QVEnhanceBlkPrt
  int16_t nImproveOutput;         // inner value of QVImproveOutput
  int16_t nBrightness;            // current value of Brightness
  int16_t nContrast;              // current value of Contrast
  int16_t nRedKey;                // current value of RedKey
  int16_t nGreenKey;              // current value of GreenKey
  int16_t nBlueKey;               // current value of BlueKey
  int16_t nSaturation;            // current value of Saturation
  int16_t nDuplex;                // inner value of QVDuplex
  int16_t nTonerSave;             // inner value of TonerSaveMode
  int16_t nGray;                  // inner value of QVGray
  int16_t nReverse;               // inner value of QVReverse
  int16_t nSkipBlank;             // inner value of QVSkipBlank
  // The texts the operations act on, so that they read neither the
  // settings set nor the environment themselves.  Value names point into
  // the settings table; nullptr when the row has no current value.
  const char* pszPageSize;   // value name of PageSize (borderless test)
  const char* pszSkipBlank;  // value name of QVSkipBlank (blank test)
  // The job's values from the environment; nullptr when unset or empty
  // (TMPDIR: only when unset).
  const char* pszPassword;  // PASSWORD: held printing
  const char* pszOwner;     // OWNER: the job's user
  const char* pszTitle;     // TITLE: the job's name
  const char* pszTmpDir;    // TMPDIR: where the temporary raster file goes
};

// Loads the rc file into the filter's settings set and fills the rest of
// pJobSettings, the job's values from the environment included.  Returns 0
// or the reported error code (1, 2, 5, 6, 7, 13, 14).
int LoadFilterSettings(JobSettings& jobSettings);

// Takes PASSWORD, OWNER, TITLE and TMPDIR from the environment.
void ReadJobEnvironment(JobSettings& jobSettings);

// Copies the settings the job needs out of rcInfo and reads the paper
// geometry.  Returns 0, 1, 2, 6, 7, 13 or 14.
int SetupJobSettings(const RcInfo& rcInfo, JobSettings& jobSettings);
