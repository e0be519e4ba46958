// The per-job files of both front ends: a private directory (mode 0700)
// under a temporary directory that holds the job's rc file copy, a spooled
// input and the print filter's own temporary files.  It is removed with
// everything in it when the job ends.
#pragma once

#include <string>

#include "fd_io.h"

class JobDirectory {
 public:
  JobDirectory() = default;
  ~JobDirectory() { Remove(); }
  JobDirectory(const JobDirectory&) = delete;
  JobDirectory& operator=(const JobDirectory&) = delete;

  // Creates the directory under pszTmpDir (or "/tmp" when absent or empty).
  // False with error set ("cannot create the job directory: ...").
  bool Create(const char* pszTmpDir, std::string& error);
  // Removes every file in the directory and the directory itself.
  void Remove();

  const std::string& Path() const { return m_path; }
  std::string operator/(const char* pszName) const { return m_path + "/" + pszName; }

 private:
  std::string m_path;
};

// Copies the file at src to a new file dst (mode 0600).  False with error
// set; when pfnStop (may be nullptr) says stop between reads, the copy ends
// with the error "job canceled".
bool CopyFileTo(const std::string& src, const std::string& dst, qvposix::StopCheck pfnStop, std::string& error);

// Copies standard input to a new file dst (mode 0600).  Same results.
bool SpoolStandardInput(const std::string& dst, qvposix::StopCheck pfnStop, std::string& error);
