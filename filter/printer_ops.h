// What passes between the job driver and the printer operations: the job
// state and the operation table.  The driver runs sheets, copies, the
// temporary file and the cancel sequence; everything particular to a
// printer family (how a page is read into the band, whether it is sent
// while it is read, how it is turned and encoded) happens behind the
// operations, which get their rows from the job's page source.
#pragma once

#include <cstdint>

#include "job_settings.h"
#include "pwg_work.h"

struct BandBuffer;
struct OutputWriter;
struct PageSource;

// The operations' working record, allocated by the driver when the job
// starts and kept until it ends.
struct JobWorkRecord {
  uint64_t nPagesEmitted = 0;  // page headers written since the job header
  BandFill fill;               // how the current page is held in the band
  RasterWork raster;           // the line encoder's buffers
};

// Running state of one job as the operations see it: zeroed when the
// driver starts the job, the references filled with the job's parts.
struct JobState {
  int16_t nBandLines;     // rows per band; the job header sets nImageHeight
  bool bSkipPage;         // the page in the band buffer is blank and skipped
  JobWorkRecord* pWork;   // the working record
  PageSource* pSource;    // where the rows of the current copy come from
  BandBuffer* pBand;      // the band of the current sheet
  OutputWriter* pOutput;  // where the printer job goes
};

// The printer operations of one printer family.  Each returns 0 for
// success.  pfnStartPage reads the band from the page source; when that
// stops (see PageSource::eStop) its status is not looked at.
struct PrinterOps {
  int16_t (*pfnStartJob)(const JobSettings* pJobSettings, JobState* pJobState);
  int16_t (*pfnEndJob)(const JobSettings* pJobSettings, JobState* pJobState);
  int16_t (*pfnStartPage)(const JobSettings* pJobSettings, JobState* pJobState);
  int16_t (*pfnEndPage)(const JobSettings* pJobSettings, JobState* pJobState);
  int16_t (*pfnWriteRaster)(const JobSettings* pJobSettings, JobState* pJobState);
};

// The operations of the PWG raster family.
extern const PrinterOps g_PrinterOps;

// The operation table of printer family nFamily, or nullptr when it has
// none.  Families 3, 4 and 5 print PWG raster.
const PrinterOps* FindPrinterOps(int nFamily);
