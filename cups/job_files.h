// The per-job files of the wrapper filter: a private directory (mode 0700)
// under TMPDIR that holds the job's rc file copy, the spooled input and the
// print filter's own temporary files.  It is removed with everything in it
// when the job ends.
#pragma once

#include <string>

class JobDirectory {
 public:
  JobDirectory() = default;
  ~JobDirectory() { Remove(); }
  JobDirectory(const JobDirectory&) = delete;
  JobDirectory& operator=(const JobDirectory&) = delete;

  // Creates the directory under pszTmpDir (or "/tmp" when absent or empty).
  // Returns 0, or -1 with errno set.
  int Create(const char* pszTmpDir);
  // Removes every file in the directory and the directory itself.
  void Remove();

  const std::string& Path() const { return m_path; }
  std::string operator/(const char* pszName) const { return m_path + "/" + pszName; }

 private:
  std::string m_path;
};

// Copies the file at src to a new file dst (mode 0600).  Returns 0, or -1
// after setting error.  A read interrupted by a cancel request ends the copy
// with -1.
int CopyFileTo(const std::string& src, const std::string& dst, std::string& error);

// Copies standard input to a new file dst (mode 0600).  Same results.
int SpoolStandardInput(const std::string& dst, std::string& error);
