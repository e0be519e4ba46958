// The job driver: the job record, the page loop, copies through the
// temporary raster file, the end of the job and the cancel (SIGTERM)
// sequence.  It knows sheets, not pixels: the printer operations read each
// sheet's rows from the job's page source.
#pragma once

#include <cstdint>
#include <memory>

#include "band_buffer.h"
#include "input_stream.h"
#include "job_settings.h"
#include "output_writer.h"
#include "page_source.h"
#include "printer_ops.h"
#include "temp_raster_file.h"
#include "termination.h"

// Everything one run of the filter works with.  The entry creates it and
// fills settings; PrintJob connects the parts and runs the job.
struct Job {
  Job() = default;
  Job(const Job&) = delete;  // neither copied nor moved: the parts point at each other
  Job& operator=(const Job&) = delete;

  JobSettings settings{};
  CancelState cancel;                    // a SIGTERM during a sheet
  InputStream input;                     // the pages, from settings.fpInput
  OutputWriter output;                   // the printer job
  TempRasterFile temp;                   // the current page's pixels for later copies
  PageSource source;                     // the rows of the current copy
  BandBuffer band;                       // the sheet's pixels while the operations run
  std::unique_ptr<JobWorkRecord> pWork;  // the operations' working record
  JobState state{};                      // what the operations get
  const PrinterOps* pOps = nullptr;      // the family's operations; null between jobs
  int nCopyCount = 1;                    // times each page is printed
  int nCopyIndex = 0;                    // copy of the current page, from 0
};

// Prints the whole job, writing the printer job to nOutputFd.  Returns 0
// once a page was found (also after later failures and after a cancel), 1
// when the job did not start or the input held no page or writing the
// printer data failed.
int16_t PrintJob(Job& job, int nOutputFd);

// Selects the operations of the built printer family.  Returns 0, or 1
// when the family has none.
int SetFunctionTable(Job& job);

// Forgets the operation table.
void ClearFunctionTable(Job& job);

// Allocates the operations' working record and attaches it to the job
// state.  Returns 0 or 1.
int AllocJobBuffers(Job& job);

// One sheet (a copy of a page): start, pixels and raster, finish.
int16_t StartSheet(Job& job, int nSequence);
int16_t ProcessPage(Job& job);
int16_t FinishSheet(Job& job);

// Writes the 5768 zero bytes that close a cancelled page.
void WriteNulTail(OutputWriter& output);
