// Room on the spool's and the state's disks for new jobs.
#include "spool_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>

#include "app_context.h"
#include "submission_refusal.h"

namespace {

// Files that must still be creatable: the state file's new copy, a job's
// document and attributes file, a job directory and its files.
constexpr unsigned long kReserveFiles = 64;

std::string FolderOf(const std::string& path) {
  const size_t nSlash = path.rfind('/');
  if (nSlash == std::string::npos) return ".";
  return nSlash == 0 ? "/" : path.substr(0, nSlash);
}

// Whether the disk of dir has nNeeded bytes and the reserved files free.
// False with reason set.
bool DiskHasRoom(const std::string& dir, long long nNeeded, std::string& reason) {
  struct statvfs info;
  if (statvfs(dir.c_str(), &info) != 0) return true;  // nothing known: PAPPL's own writes will tell
  const long long nFree = static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
  if (nFree < nNeeded) {
    reason = "the disk of " + dir + " is nearly full (" + std::to_string(nFree / 1024) + " KiB free)";
    return false;
  }
  if (info.f_files > 0 && info.f_favail < kReserveFiles) {
    reason = "the disk of " + dir + " can take no more files";
    return false;
  }
  return true;
}

}  // namespace

bool SpoolHasRoom(const std::string& spoolDir, const std::string& stateFile, long long nLength, std::string& reason) {
  struct stat info;
  const long long nState = stat(stateFile.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  const long long nReserve = kSpoolReserveBytes + 2 * nState;
  return DiskHasRoom(spoolDir, nReserve + nLength, reason) && DiskHasRoom(FolderOf(stateFile), nReserve, reason);
}

http_status_t GuardSpoolSpace(pappl_client_t* client, const AppContext& context) {
  ipp_t* pRequest = papplClientGetRequest(client);
  if (pRequest == nullptr) return HTTP_STATUS_CONTINUE;
  const ipp_op_t op = ippGetOperation(pRequest);
  if (op != IPP_OP_PRINT_JOB && op != IPP_OP_CREATE_JOB && op != IPP_OP_SEND_DOCUMENT) return HTTP_STATUS_CONTINUE;
  const char* pszLength = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_CONTENT_LENGTH);
  const long long nLength = pszLength != nullptr ? std::atoll(pszLength) : 0;
  std::string reason;
  if (SpoolHasRoom(FolderOf(context.workDir), context.stateFile, nLength > 0 ? nLength : 0, reason)) {
    return HTTP_STATUS_CONTINUE;
  }
  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refusing the job: %s.", reason.c_str());
  return AnswerWithRefusal(client, IPP_STATUS_ERROR_BUSY, "The printer's spool is full; try again later.", nullptr);
}
