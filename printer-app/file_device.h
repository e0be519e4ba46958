// file: devices: the one folder they may write into, and the names of the
// files jobs write there.
//
// A file: device writes with the rights of the server's user, so a client
// that may add printers could otherwise write any file that user may
// write.  The administrator names the folder when starting the server
// (-o file-device-directory=DIR); without it no file: device is accepted.
// A file: URI is checked on its canonical path (no "..", no symbolic link
// leading out), the way the device will open it.
#pragma once

#include <pappl/pappl.h>

#include <string>

// The folder the option names, canonical: an existing directory, given as
// an absolute path, that not every user may write into (a link planted
// there would lead a job's file elsewhere).  False with error.
bool ResolveFileDeviceDirectory(const char* pszOption, std::string& dir, std::string& error);

// Whether a printer may have the device URI: a URI of another scheme
// always; a file: URI only when dir is set and the URI's path, resolved
// canonically, is dir or lies inside it, and its options are at most a
// short "ext=" of letters and digits.  False with error, a sentence for
// the administrator that names the URI and the folder.
bool FileDeviceAllowed(const std::string& dir, const char* pszUri, std::string& error);

// The name a job's file gets on a file: device that is a folder, without
// the extension the device adds: "job-<id>-<name>", the job's name cut to
// letters, digits, '.', '-' and '_' (any other byte becomes '_') and to a
// length that fits every file system's limit for a name.
std::string DeviceFileName(int nJobId, const char* pszJobName);

// Opens the job's own file on the printer's file: device (the file named
// by DeviceFileName when the device is a folder).  PAPPL has already
// opened the device for the job with the job's plain name, which makes an
// empty file of that name in a folder; it is removed.  nullptr when the
// file cannot be opened (the device logs why).
pappl_device_t* OpenJobFileDevice(pappl_job_t* job, const char* pszUri);

// Printers loaded from the state file whose file: device the folder does
// not allow (made by an older version, or the server started with another
// folder) are paused, with the reason in the log, so that no job writes
// there until the administrator changes them.
void PauseDisallowedFilePrinters(pappl_system_t* system, const std::string& dir);
