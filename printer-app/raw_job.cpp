// A job in the driver's own format, start to end.
#include "raw_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app_context.h"
#include "document_job.h"
#include "job_runner.h"
#include "unique_fd.h"

namespace {

// Sends a job's file to the printer unchanged, once for each copy. The print callback opens the
// file, has a JobRunner take its turn and start the pass-through, and SendCopies then feeds it
// block by block. Once the file is open, Finish is called even when one of those steps failed.
constexpr size_t kBlock = 64 * 1024;

// Sends the file nCopies times, looking for a cancel request between
// blocks.  True when it was all sent or the job was canceled.
bool SendCopies(pappl_job_t* job, JobRunner& runner, int nFd, int nCopies, std::string& error) {
  std::vector<char> buffer(kBlock);
  for (int nCopy = 0; nCopy < nCopies; ++nCopy) {
    // The copy before left the offset at the file's end; without this rewind a second copy would
    // read 0 bytes and send nothing.
    if (lseek(nFd, 0, SEEK_SET) != 0) {
      error = std::string("cannot read the job's document: ") + std::strerror(errno);
      return false;
    }
    for (;;) {
      if (papplJobIsCanceled(job)) return true;
      const ssize_t nRead = read(nFd, buffer.data(), buffer.size());
      if (nRead < 0 && errno == EINTR) continue;
      if (nRead < 0) {
        error = std::string("cannot read the job's document: ") + std::strerror(errno);
        return false;
      }
      if (nRead == 0) break;
      // True leaves the caller's bOk set, so that the reason Finish gives is taken; error is still
      // empty here.
      if (!runner.Write(buffer.data(), static_cast<size_t>(nRead))) return true;  // Finish tells why
    }
  }
  return true;
}

}  // namespace

bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  const ModelInfo* pModel = JobModel(job);
  std::string error;
  bool bOk = false;
  if (pModel == nullptr || pModel->pContext == nullptr) {
    error = "the printer has no model";
  } else {
    const char* pszFile = papplJobGetFilename(job);
    const qvposix::UniqueFd file(pszFile != nullptr ? open(pszFile, O_RDONLY | O_CLOEXEC) : -1);
    JobRunner runner(job, device);
    if (!file.IsOpen()) {
      error = std::string("cannot open the job's document: ") + std::strerror(pszFile != nullptr ? errno : ENOENT);
    } else {
      // Null options or a count of 0 still print one copy.
      const int nCopies = options != nullptr && options->copies > 1 ? options->copies : 1;
      bOk = runner.TakeTurn(*pModel->pContext, error) && runner.StartPassThrough(error) &&
            SendCopies(job, runner, file.Get(), nCopies, error);
      std::string finishError;
      // The reason from Finish counts only while bOk holds, so it cannot replace the one an
      // earlier step gave.
      if (!runner.Finish(finishError) && bOk) {
        bOk = false;
        error = finishError;
      }
    }
  }
  if (!bOk) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    papplJobSetMessage(job, "%s", error.c_str());
  }
  return bOk;
}
