// pwgfilter: turns a job's PPM pages into a PJL-framed PWG raster job for
// the printer.  Started by the print spooler once per job.
#include <cstdio>

#include "filter_args.h"
#include "job_driver.h"
#include "job_settings.h"

int main(int argc, char** argv) {
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  JobSettings jobSettings{};
  int nStatus = ParseFilterArgs(argc, argv, jobSettings);
  if (nStatus != 0) return nStatus;
  nStatus = LoadFilterSettings(jobSettings);
  if (nStatus != 0) return nStatus;
  return PrintJob(jobSettings);
}
