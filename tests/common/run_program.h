// Helpers for black-box tests: run a built program with given arguments,
// input and environment, and capture what it writes; scratch directories
// that clean up after themselves; whole-file reads and writes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Environment changes: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// This process's environment with the changes applied, as NAME=VALUE texts.
std::vector<std::string> ChildEnvironment(const EnvChanges& changes);

struct RunOptions {
  std::string stdinData;             // bytes fed to standard input
  bool bCloseStdin = false;          // start with standard input closed (/dev/null)
  std::optional<std::string> argv0;  // program name as passed (default: the path)
  EnvChanges env;                    // environment changes
  std::string cwd;                   // working directory (default: inherited)
  mode_t umaskValue = 022;
};

struct RunResult {
  int nExit = -1;   // exit status, or -1 when ended by a signal
  int nSignal = 0;  // signal that ended the process, or 0
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs pszPath with args (argv[1..]) and waits for it.
RunResult RunProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  // Names of the entries in the directory, sorted.
  std::vector<std::string> List() const;

 private:
  std::string m_path;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);

}  // namespace qvtest
