// file: devices: the allowed folder and the names of the jobs' files.
#include "file_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "control_characters.h"

namespace {

// PAPPL keeps 255 bytes of a device URI's path (and of its options).
constexpr size_t kMaxResource = 255;
// The longest job name part of a file name: with "job-<id>-" and the
// extension the name stays far below the 143 bytes of the tightest file
// systems in use (eCryptfs).
constexpr size_t kMaxNamePart = 100;

// The path and options of a file: URI, decoded as PAPPL's file device
// decodes them.  False with error.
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

bool Inside(const std::string& path, const std::string& dir) {
  if (dir == "/") return !path.empty() && path[0] == '/';
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// Removes the empty file PAPPL made for the job when it opened the folder
// device with the job's plain name: "<folder>/<name>.<ext>" with control
// characters, bytes above 0x7f and '/' of the name made '_', as its file
// device names it.
void RemovePapplJobFile(const char* pszUri, const char* pszJobName, const std::string& ownName) {
  std::string path, options, error;
  if (!SplitFileUri(pszUri, path, options, error)) return;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  const std::string ext = options.size() > 4 ? options.substr(4) : "prn";
  if (ownName == pszJobName) return;
  std::string name = std::string(pszJobName) + "." + ext;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f || (c & 0x80) != 0 || c == '/') c = '_';
  }
  std::string file = path + "/" + name;
  if (file.size() > 1023) file.resize(1023);  // PAPPL's buffer holds 1023 bytes
  if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) unlink(file.c_str());
}

}  // namespace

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
  if ((info.st_mode & S_IWOTH) != 0) {
    error = std::string("file-device-directory \"") + pszOption +
            "\" is writable by every user: a link put there would lead a job's file elsewhere";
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
  return true;
}

std::string DeviceFileName(int nJobId, const char* pszJobName) {
  std::string name = "job-" + std::to_string(nJobId) + "-";
  const size_t nStart = name.size();
  for (const char* p = pszJobName != nullptr ? pszJobName : ""; *p != '\0' && name.size() - nStart < kMaxNamePart;
       ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    name += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c) : '_';
  }
  if (name.size() == nStart) name += "untitled";
  return name;
}

pappl_device_t* OpenJobFileDevice(pappl_job_t* job, const char* pszUri) {
  const char* pszJobName = papplJobGetName(job);
  const std::string name = DeviceFileName(papplJobGetID(job), pszJobName);
  pappl_device_t* device =
      papplDeviceOpen(pszUri, name.c_str(), papplLogDevice, papplPrinterGetSystem(papplJobGetPrinter(job)));
  if (device != nullptr && pszJobName != nullptr) RemovePapplJobFile(pszUri, pszJobName, name);
  return device;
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
