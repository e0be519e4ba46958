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
// an absolute path, owned by the server's user or root, that neither its
// group nor other users may write into.  PAPPL 1.3.1 opens a job's file
// in a folder device following links and emptying what it finds (up to
// 1.4.11 and on master, no PAPPL issue filed), so a link another user
// planted there would lead that open to any file the server may write.
// False with error.
bool ResolveFileDeviceDirectory(const char* pszOption, std::string& dir, std::string& error);

// Whether a printer may have the device URI: a URI of another scheme
// always; a file: URI only when dir is set and the URI's path, resolved
// canonically, is dir or lies inside it, and its options are at most a
// short "ext=" of letters and digits, and no folder from the one the
// job's files go into up to dir may be written by others (as for dir).
// False with error, a sentence for the administrator that names the URI
// and the folder.
bool FileDeviceAllowed(const std::string& dir, const char* pszUri, std::string& error);

// Where a file: device puts each job's output, so that no job writes into
// or over the file of another:
//   - a folder (file:///out/): "job-<id>-<name>.<ext>" in it, <ext> from
//     the URI's "ext=" option or "prn";
//   - a file, existing or not (file:///out/job.prn): "<stem>-<id>.<ext>"
//     next to it (job-<id>.prn), <ext> the file's own extension, else the
//     "ext=" option or "prn"; the file the URI names is never written;
//   - a character device (file:///dev/...): the device itself.
// A job's file is always new: when the name is taken (jobs of an earlier
// state with the same ids), "-2", "-3"... is added before the extension.

// The name of a job's file in a folder device, without the extension:
// "job-<id>-<name>", the job's name cut to letters, digits, '.', '-' and
// '_' (any other byte becomes '_') and to a length that fits every file
// system's limit for a name.
std::string DeviceFileName(int nJobId, const char* pszJobName);

// The name of a job's file for a device that names a file, without the
// extension: "<stem>-<id>", the stem (the file's name up to its last '.'
// when an extension of 1 to 8 letters and digits follows) cut like a job
// name; ext is set to that extension, or left as it is.
std::string FileUriJobName(const std::string& fileName, int nJobId, std::string& ext);

// Opens the job's own new file on the printer's file: device, as above;
// file is set to its path (left empty for a character device).  nullptr
// when it cannot be made or opened (logged for the job).
pappl_device_t* OpenJobFileDevice(pappl_job_t* job, const char* pszUri, std::string& file);

// The end of a job on a file: device, after its device is closed: its own
// file is removed when nothing was written into it (a job that failed or
// was canceled before its first byte), and for a job that never opened
// its own file (ended before its turn) the empty file PAPPL made with the
// job's plain name (see JobNameSafeForDevice) is removed.  ownFile: what
// OpenJobFileDevice set, or empty.
void TidyJobFiles(pappl_job_t* job, const std::string& ownFile);

// PAPPL 1.3.1 takes a file: device URI in Create-Printer only when the file
// or folder it names exists and is writable (papplDeviceIsSupported runs
// access(W_OK) before any application code; so up to 1.4.11 and on master,
// no PAPPL issue filed), so a URI naming the file jobs' files go next to
// was refused until that file existed.  For a URI that FileDeviceAllowed
// allows and whose file does not exist, this makes it, empty, in the
// allowed folder (PAPPL opens it, without writing to it, at the start of
// every job anyway).  False with error when it cannot be made.
bool MakeNamedDeviceFile(const char* pszUri, std::string& error);

// The path and options of a file: URI, decoded as PAPPL's file device
// decodes them.  False with error.
bool SplitFileUri(const char* pszUri, std::string& path, std::string& options, std::string& error);

// PAPPL 1.3.1 opens a printer's file: device for every job before the
// application's code runs; for a folder it opens "<folder>/<job name>.<ext>"
// emptying a file of that name (the job's name with control characters,
// bytes above 0x7f and '/' made '_'; so up to 1.4.11 and on master, no
// PAPPL issue filed).  The job's own file is made after that and the empty
// one removed, but a job named like a file already in the folder, or like
// the file of another job ("job-<id>-..."), would empty it.  False with
// reason for such a job name (nullptr: PAPPL's "Untitled") on a printer of
// this device URI; true for any other device.
bool JobNameSafeForDevice(const char* pszUri, const char* pszJobName, std::string& reason);

// Printers loaded from the state file whose file: device the folder does
// not allow (made by an older version, or the server started with another
// folder) are paused, with the reason in the log, so that no job writes
// there until the administrator changes them.
void PauseDisallowedFilePrinters(pappl_system_t* system, const std::string& dir);
