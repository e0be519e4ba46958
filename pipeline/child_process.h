// Starting the programs of a job: always from an argument vector, never
// through a shell, with an explicit environment and standard streams.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "unique_fd.h"

// A resource limit of a child (setrlimit's resource and values).
struct ChildLimit {
  int nResource = 0;  // RLIMIT_...
  rlim_t soft = 0;
  rlim_t hard = 0;
};

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is the program (PATH is searched without "/")
  std::vector<std::string> env;   // complete environment, "NAME=value"
  int nStdin = -1;                // descriptors for the child's 0, 1, 2;
  int nStdout = -1;               // -1 keeps the wrapper's own
  int nStderr = -1;
  std::vector<ChildLimit> limits;  // applied to the child as it starts
};

// Starts the child.  Returns its process id, or -1 after setting error.
// The limits are set on the child (prlimit) before it is let run its
// program; a limit that cannot be set fails the start, and the child is
// killed.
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

// How a child ended, from its exit status as above, for messages: "status
// 3", "killed by signal 9 (Killed)", and for SIGXCPU "stopped at its CPU
// time limit (signal 24)".
std::string ExitStatusText(int nStatus);
