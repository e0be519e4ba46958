// The thread of a raster job's second start, kept from ending the job.
#include "raster_second_start.h"

#include <chrono>
#include <thread>

namespace {

constexpr auto kStreamCheck = std::chrono::milliseconds(100);

}  // namespace

bool HoldSecondStart(pappl_job_t* job, pappl_device_t* device, void* pContext) {
  (void)device;
  (void)pContext;
  if (papplJobGetFilename(job) != nullptr) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Raster documents print as they stream; a spooled one cannot.");
    papplJobSetMessage(job, "raster documents print only as IPP clients send them");
    return false;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_WARN,
              "PAPPL started this streamed job a second time; the second start waits and does nothing.");
  // The stream sets the completion time when it ends the job; after that
  // the job may be freed, so it is not looked at again.  A second start
  // that came only after the stream had ended the job is let go: holding it
  // would keep the printer busy with a finished job for good.
  if (papplJobGetTimeCompleted(job) != 0) return true;
  while (papplJobGetTimeCompleted(job) == 0) std::this_thread::sleep_for(kStreamCheck);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
