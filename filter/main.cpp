// pwgfilter: turns a job's PPM pages into a PJL-framed PWG raster job for
// the printer.  Started by the print spooler once per job.
#include <unistd.h>

#include <cstdio>

#include "filter_args.h"
#include "job_driver.h"
#include "job_settings.h"

int main(int argc, char** argv) {
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  Job job;
  int nStatus = ParseFilterArgs(argc, argv, job.settings);
  if (nStatus != 0) return nStatus;
  nStatus = LoadFilterSettings(job.settings);
  if (nStatus != 0) return nStatus;
  return PrintJob(job, STDOUT_FILENO);
}
