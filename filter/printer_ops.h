// What passes between the job driver and the printer operations: the job
// state, the operation table and access to the driver's band buffer.
#pragma once

#include <cstdint>
#include <span>

#include "job_settings.h"

// Working record of a job, allocated by the driver when the job starts.
struct JobWorkRecord {
  uint64_t nPagesEmitted;  // page headers written since the job header
};

// Running state of one job, zeroed when the driver starts it.
struct JobState {
  int16_t nBandLines;      // rows per band; the job header sets nImageHeight
  bool bSkipPage;          // the page in the band buffer is blank and skipped
  JobWorkRecord* pWork;    // holds nPagesEmitted; owned by the driver
};

// The printer operations of one printer family.  Each returns 0 for success.
struct PrinterOps {
  int16_t (*pfnStartJob)(const JobSettings* pJobSettings, JobState* pJobState);
  int16_t (*pfnEndJob)();
  int16_t (*pfnStartPage)(const JobSettings* pJobSettings, JobState* pJobState);
  int16_t (*pfnEndPage)(const JobSettings* pJobSettings, JobState* pJobState);
  int16_t (*pfnWriteRaster)(const JobSettings* pJobSettings, JobState* pJobState);
};

// The operation table of the process, filled by SetFunctionTable.
extern PrinterOps g_PrinterOps;

// The driver's band buffer: the current band's RGB rows, valid from the
// start of pfnStartPage to the end of pfnWriteRaster of the same band.
std::span<uint8_t> GetBandBuffer();
