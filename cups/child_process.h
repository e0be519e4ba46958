// Starting the programs of a job: always from an argument vector, never
// through a shell, with an explicit environment and standard streams.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "unique_fd.h"

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is the program (PATH is searched without "/")
  std::vector<std::string> env;   // complete environment, "NAME=value"
  int nStdin = -1;                // descriptors for the child's 0, 1, 2;
  int nStdout = -1;               // -1 keeps the wrapper's own
  int nStderr = -1;
};

// Starts the child.  Returns its process id, or -1 after setting error.
pid_t StartChild(const ChildCommand& command, std::string& error);

// The wrapper's environment with the named variables replaced: a value sets
// the variable, nullopt removes it.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes);

// Opens /dev/null for reading, close-on-exec: the standard input of a child
// that must read nothing.  False with error set.
bool OpenNullInput(qvposix::UniqueFd& fd, std::string& error);

// Waits for the child (retrying after signals).  Returns its exit status, or
// 128 + the signal that ended it, or -1 when it cannot be waited for.
int WaitChild(pid_t pid);

// Exit status of a wait status as WaitChild reports it.
int ExitStatusOf(int nWaitStatus);
