// file: devices: the allowed folder and the names of the jobs' files.
#include "file_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "control_characters.h"

namespace {

// PAPPL keeps 255 bytes of a device URI's path (and of its options).
constexpr size_t kMaxResource = 255;
// The longest job name part of a file name: with "job-<id>-" and the
// extension the name stays far below the 143 bytes of the tightest file
// systems in use (eCryptfs).
constexpr size_t kMaxNamePart = 100;

// Options PAPPL's file device reads: "ext=" followed by the extension of
// the files it makes in a folder.
bool SafeOptions(const std::string& options) {
  if (options.empty()) return true;
  if (options.compare(0, 4, "ext=") != 0 || options.size() == 4 || options.size() > 4 + 8) return false;
  for (size_t k = 4; k < options.size(); ++k) {
    if (!std::isalnum(static_cast<unsigned char>(options[k]))) return false;
  }
  return true;
}

// The canonical form of path: of the path itself when it exists, else of
// its folder with the last name added.  Empty when neither resolves.
std::string CanonicalPath(const std::string& path) {
  if (char* pszReal = realpath(path.c_str(), nullptr)) {
    std::string canonical = pszReal;
    std::free(pszReal);
    return canonical;
  }
  const size_t nSlash = path.find_last_of('/');
  if (nSlash == std::string::npos) return "";
  const std::string name = path.substr(nSlash + 1);
  if (name.empty() || name == "." || name == "..") return "";
  const std::string parent = nSlash == 0 ? "/" : path.substr(0, nSlash);
  char* pszParent = realpath(parent.c_str(), nullptr);
  if (pszParent == nullptr) return "";
  std::string canonical = pszParent;
  std::free(pszParent);
  return (canonical == "/" ? "" : canonical) + "/" + name;
}

// Appends name cut to safe bytes and to kMaxNamePart of them.
void AppendSafeName(std::string& out, std::string_view name) {
  for (size_t k = 0; k < name.size() && k < kMaxNamePart; ++k) {
    const unsigned char c = static_cast<unsigned char>(name[k]);
    out += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c) : '_';
  }
}

bool IsExtension(std::string_view ext) {
  if (ext.empty() || ext.size() > 8) return false;
  for (const char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool Inside(const std::string& path, const std::string& dir) {
  if (dir == "/") return !path.empty() && path[0] == '/';
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// Who other than the server's user may put a name into the folder: its
// group or every user by its mode, or its owner when that is another user
// (root aside).  Empty when no one.
std::string OtherWriters(const struct stat& info) {
  if ((info.st_mode & S_IWOTH) != 0) return "every user";
  if ((info.st_mode & S_IWGRP) != 0) return "its group";
  if (info.st_uid != geteuid() && info.st_uid != 0) return "its owner, another user";
  return "";
}

// The sentence for a folder that others may write into.  PAPPL's file
// device opens "<folder>/<job name>.<ext>" following links and emptying
// what it finds (see JobNameSafeForDevice), so a link planted there by
// another user would lead that open to any file the server may write.
std::string OtherWritersError(const std::string& folder, const std::string& writers) {
  return "the folder " + folder + " may be written by " + writers +
         ": a link put there would lead a job's file elsewhere; file devices write only into folders no other "
         "user may write (chmod go-w, owned by the server's user)";
}

// Every folder from the one the device's files go into up to dir, which
// holds it: none may be written by others.  False with error.
bool FoldersPrivate(const std::string& canonical, const std::string& dir, std::string& error) {
  struct stat info;
  std::string folder = canonical;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    const size_t nSlash = folder.find_last_of('/');
    folder = nSlash == 0 ? "/" : folder.substr(0, nSlash);
  }
  while (Inside(folder, dir)) {
    if (stat(folder.c_str(), &info) == 0) {
      const std::string writers = OtherWriters(info);
      if (!writers.empty()) {
        error = OtherWritersError(folder, writers);
        return false;
      }
    }
    if (folder == dir) break;
    const size_t nSlash = folder.find_last_of('/');
    folder = nSlash == 0 ? "/" : folder.substr(0, nSlash);
  }
  return true;
}

// The name of the file PAPPL's file device opens in a folder for a job:
// "<name>.<ext>" with control characters, bytes above 0x7f and '/' of the
// name made '_'.
std::string PapplJobFileName(const std::string& jobName, const std::string& options) {
  std::string name = jobName + "." + (options.size() > 4 ? options.substr(4) : "prn");
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f || (c & 0x80) != 0 || c == '/') c = '_';
  }
  return name;
}

// Removes the empty file PAPPL made for the job when it opened the folder
// device with the job's plain name (PapplJobFileName).
void RemovePapplJobFile(const char* pszUri, const char* pszJobName, const std::string& ownName) {
  std::string path, options, error;
  if (!SplitFileUri(pszUri, path, options, error)) return;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (ownName == pszJobName) return;
  std::string file = path + "/" + PapplJobFileName(pszJobName, options);
  if (file.size() > 1023) file.resize(1023);  // PAPPL's buffer holds 1023 bytes
  if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) unlink(file.c_str());
}

}  // namespace

bool SplitFileUri(const char* pszUri, std::string& path, std::string& options, std::string& error) {
  char szScheme[32], szUserPass[256], szHost[256], szResource[4096];
  int nPort = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, pszUri, szScheme, sizeof szScheme, szUserPass, sizeof szUserPass, szHost,
                      sizeof szHost, &nPort, szResource, sizeof szResource) < HTTP_URI_STATUS_OK) {
    error = std::string("the device URI ") + pszUri + " is not a valid URI";
    return false;
  }
  if (szHost[0] != '\0' && std::strcmp(szHost, "localhost") != 0) {
    error = std::string("the device URI ") + pszUri + " names a host; a file: device writes on this machine";
    return false;
  }
  path = szResource;
  const size_t nQuery = path.find('?');
  if (nQuery != std::string::npos) {
    options = path.substr(nQuery + 1);
    path.resize(nQuery);
  }
  if (std::strlen(szResource) > kMaxResource) {
    error = std::string("the path of the device URI ") + pszUri + " is longer than " + std::to_string(kMaxResource) +
            " bytes";
    return false;
  }
  if (HasControlCharacter(szResource)) {
    error = std::string("the path of the device URI ") + pszUri + " holds a control character";
    return false;
  }
  return true;
}

bool ResolveFileDeviceDirectory(const char* pszOption, std::string& dir, std::string& error) {
  dir.clear();
  if (pszOption == nullptr) return true;
  if (pszOption[0] != '/') {
    error = std::string("file-device-directory \"") + pszOption + "\" is not an absolute path";
    return false;
  }
  char* pszReal = realpath(pszOption, nullptr);
  if (pszReal == nullptr) {
    error = std::string("file-device-directory \"") + pszOption + "\": " + std::strerror(errno);
    return false;
  }
  dir = pszReal;
  std::free(pszReal);
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = std::string("file-device-directory \"") + pszOption + "\" is not a directory";
    return false;
  }
  const std::string writers = OtherWriters(info);
  if (!writers.empty()) {
    error = "file-device-directory: " + OtherWritersError(dir, writers);
    return false;
  }
  return true;
}

bool FileDeviceAllowed(const std::string& dir, const char* pszUri, std::string& error) {
  if (pszUri == nullptr) {
    error = "the printer has no device URI";
    return false;
  }
  if (HasControlCharacter(pszUri)) {
    error = "the device URI holds a control character";
    return false;
  }
  if (std::strncmp(pszUri, "file:", 5) != 0) return true;
  if (dir.empty()) {
    error = std::string("file devices are off: the server was started without -o file-device-directory=DIR, so ") +
            pszUri + " is refused";
    return false;
  }
  std::string path, options;
  if (!SplitFileUri(pszUri, path, options, error)) return false;
  if (!SafeOptions(options)) {
    error = std::string("the device URI ") + pszUri + " has options other than ext= with up to 8 letters and digits";
    return false;
  }
  const std::string canonical = path.empty() || path[0] != '/' ? std::string() : CanonicalPath(path);
  if (canonical.empty() || !Inside(canonical, dir)) {
    error = std::string("the device URI ") + pszUri + " writes outside " + dir +
            ", the only folder file devices may write into (file-device-directory)";
    return false;
  }
  if (!FoldersPrivate(canonical, dir, error)) {
    error = std::string("the device URI ") + pszUri + " is refused: " + error;
    return false;
  }
  return true;
}

std::string DeviceFileName(int nJobId, const char* pszJobName) {
  std::string name = "job-" + std::to_string(nJobId) + "-";
  const size_t nStart = name.size();
  AppendSafeName(name, pszJobName != nullptr ? pszJobName : "");
  if (name.size() == nStart) name += "untitled";
  return name;
}

std::string FileUriJobName(const std::string& fileName, int nJobId, std::string& ext) {
  std::string_view stem = fileName;
  const size_t nDot = stem.rfind('.');
  if (nDot != std::string_view::npos && nDot > 0 && IsExtension(stem.substr(nDot + 1))) {
    ext = stem.substr(nDot + 1);
    stem = stem.substr(0, nDot);
  }
  std::string name;
  AppendSafeName(name, stem);
  return name + "-" + std::to_string(nJobId);
}

pappl_device_t* OpenJobFileDevice(pappl_job_t* job, const char* pszUri, std::string& ownFile) {
  ownFile.clear();
  pappl_system_t* system = papplPrinterGetSystem(papplJobGetPrinter(job));
  const char* pszJobName = papplJobGetName(job);
  std::string path, options, error;
  if (!SplitFileUri(pszUri, path, options, error)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s.", error.c_str());
    return nullptr;
  }
  std::string ext = options.size() > 4 ? options.substr(4) : "prn";
  std::string folder, name;
  struct stat info;
  const bool bExists = stat(path.c_str(), &info) == 0;
  if (bExists && S_ISDIR(info.st_mode)) {
    folder = path;
    name = DeviceFileName(papplJobGetID(job), pszJobName);
  } else if (!bExists || S_ISREG(info.st_mode)) {
    const size_t nSlash = path.find_last_of('/');
    if (nSlash == std::string::npos || nSlash + 1 == path.size()) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The device URI %s names no file.", pszUri);
      return nullptr;
    }
    folder = nSlash == 0 ? "/" : path.substr(0, nSlash);
    name = FileUriJobName(path.substr(nSlash + 1), papplJobGetID(job), ext);
  } else {
    // A character device takes each job as the printer would.
    return papplDeviceOpen(pszUri, pszJobName != nullptr ? pszJobName : "job", papplLogDevice, system);
  }

  // The job's file is made here, new (O_EXCL, no link followed): PAPPL's
  // file device would empty a file of the name.  PAPPL then opens it by
  // the folder's URI.
  std::string own = name, file;
  int fd = -1, nError = 0;
  for (int nTry = 2; fd < 0 && nTry <= 100; ++nTry) {
    file = folder + "/" + own + "." + ext;
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    nError = errno;
    if (fd < 0 && nError != EEXIST) break;
    if (fd < 0) own = name + "-" + std::to_string(nTry);
  }
  if (fd < 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Cannot make the job's file %s: %s.", file.c_str(),
                nError == EEXIST ? "the names up to -99 are taken" : std::strerror(nError));
    return nullptr;
  }
  close(fd);
  char szFolderUri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, szFolderUri, sizeof szFolderUri, "file", nullptr, "", 0, "%s?ext=%s",
                   folder.c_str(), ext.c_str());
  pappl_device_t* device = papplDeviceOpen(szFolderUri, own.c_str(), papplLogDevice, system);
  if (device == nullptr) {
    unlink(file.c_str());
    return nullptr;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The job writes to %s.", file.c_str());
  if (folder == path && pszJobName != nullptr) RemovePapplJobFile(pszUri, pszJobName, own);
  ownFile = file;
  return device;
}

void TidyJobFiles(pappl_job_t* job, const std::string& ownFile) {
  struct stat info;
  if (!ownFile.empty()) {
    if (lstat(ownFile.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) unlink(ownFile.c_str());
    return;
  }
  const char* pszUri = papplPrinterGetDeviceURI(papplJobGetPrinter(job));
  const char* pszJobName = papplJobGetName(job);
  if (pszUri == nullptr || std::strncmp(pszUri, "file:", 5) != 0 || pszJobName == nullptr) return;
  RemovePapplJobFile(pszUri, pszJobName, "");
}

bool MakeNamedDeviceFile(const char* pszUri, std::string& error) {
  std::string path, options;
  if (pszUri == nullptr || std::strncmp(pszUri, "file:", 5) != 0) return true;
  if (!SplitFileUri(pszUri, path, options, error)) return false;
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) return true;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno != EEXIST) {
    error = std::string("cannot make ") + path + " for the device URI " + pszUri + ": " + std::strerror(errno);
    return false;
  }
  if (fd >= 0) close(fd);
  return true;
}

bool JobNameSafeForDevice(const char* pszUri, const char* pszJobName, std::string& reason) {
  std::string path, options;
  if (pszUri == nullptr || std::strncmp(pszUri, "file:", 5) != 0 || !SplitFileUri(pszUri, path, options, reason)) {
    return true;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  const std::string jobName = pszJobName != nullptr ? pszJobName : "Untitled";
  const std::string name = PapplJobFileName(jobName, options);
  const std::string file = path + "/" + name;
  const bool bOwnPattern =
      name.compare(0, 4, "job-") == 0 && name.size() > 5 && std::isdigit(static_cast<unsigned char>(name[4]));
  const bool bTaken = lstat(file.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > 0);
  if (!bOwnPattern && !bTaken) return true;
  reason = "the job name \"" + jobName + "\" would empty " + file +
           (bOwnPattern ? ", a name kept for the files of jobs" : ", a file there") +
           " as the job starts; give the job another name";
  return false;
}

void PauseDisallowedFilePrinters(pappl_system_t* system, const std::string& dir) {
  struct Data {
    const std::string* pDir;
  } data{&dir};
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pData) {
        std::string error;
        if (FileDeviceAllowed(*static_cast<Data*>(pData)->pDir, papplPrinterGetDeviceURI(printer), error)) return;
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR,
                        "%s; the printer is paused and prints nothing until it is "
                        "deleted and added again with an allowed device.",
                        error.c_str());
        papplPrinterPause(printer);
      },
      &data);
}
