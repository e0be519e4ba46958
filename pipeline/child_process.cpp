// Starts programs with posix_spawnp: an argument vector and an environment
// vector go to the program as they are; nothing is parsed by a shell.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Pointers into a vector of texts, ended by a null pointer.
std::vector<char*> PointerList(const std::vector<std::string>& texts) {
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (const std::string& text : texts) list.push_back(const_cast<char*>(text.c_str()));
  list.push_back(nullptr);
  return list;
}

// Frees the spawn attributes and file actions on every return.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

pid_t StartChild(const ChildCommand& command, std::string& error) {
  if (command.argv.empty()) {
    error = "no program given";
    return -1;
  }
  SpawnSetup setup;
  const int anFds[3] = {command.nStdin, command.nStdout, command.nStderr};
  for (int nTarget = 0; nTarget < 3; ++nTarget) {
    if (anFds[nTarget] >= 0) posix_spawn_file_actions_adddup2(&setup.actions, anFds[nTarget], nTarget);
  }
  // The child starts with the default action for the signals the wrapper
  // handles or that the spooler may have ignored (SIGXCPU: a CPU time limit
  // must end the child), and with no blocked signal.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGXCPU);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &noMask);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv = PointerList(command.argv);
  std::vector<char*> env = PointerList(command.env);
  pid_t pid = -1;
  const int nError = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), env.data());
  if (nError != 0) {
    error = std::string("cannot start ") + command.argv[0] + ": " + std::strerror(nError);
    return -1;
  }
  // posix_spawn sets no limits: they are set on the running child.  A CPU
  // time limit counts the little time it used before.
  for (const ChildLimit& limit : command.limits) {
    const rlimit value = {limit.soft, limit.hard};
    if (prlimit(pid, static_cast<decltype(RLIMIT_CPU)>(limit.nResource), &value, nullptr) != 0 && errno != ESRCH) {
      error = std::string("cannot limit ") + command.argv[0] + ": " + std::strerror(errno);
      kill(pid, SIGKILL);
      WaitChild(pid);
      return -1;
    }
  }
  return pid;
}

std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  std::vector<std::string> env;
  for (char** ppszEntry = environ; ppszEntry != nullptr && *ppszEntry != nullptr; ++ppszEntry) {
    const std::string entry = *ppszEntry;
    bool bChanged = false;
    for (const auto& change : changes) {
      if (entry.compare(0, change.first.size() + 1, change.first + "=") == 0) bChanged = true;
    }
    if (!bChanged) env.push_back(entry);
  }
  for (const auto& change : changes) {
    if (change.second) env.push_back(change.first + "=" + *change.second);
  }
  return env;
}

int ExitStatusOf(int nWaitStatus) {
  if (WIFEXITED(nWaitStatus)) return WEXITSTATUS(nWaitStatus);
  if (WIFSIGNALED(nWaitStatus)) return 128 + WTERMSIG(nWaitStatus);
  return -1;
}

std::string ExitStatusText(int nStatus) {
  if (nStatus < 128) return "status " + std::to_string(nStatus);
  const int nSignal = nStatus - 128;
  if (nSignal == SIGXCPU) return "stopped at its CPU time limit (signal " + std::to_string(nSignal) + ")";
  const char* pszName = strsignal(nSignal);
  return "killed by signal " + std::to_string(nSignal) + (pszName != nullptr ? std::string(" (") + pszName + ")" : "");
}

int WaitChild(pid_t pid) {
  int nStatus = 0;
  for (;;) {
    if (waitpid(pid, &nStatus, 0) == pid) return ExitStatusOf(nStatus);
    if (errno != EINTR) return -1;
  }
}

bool OpenNullInput(qvposix::UniqueFd& fd, std::string& error) {
  fd.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (fd.IsOpen()) return true;
  error = std::string("cannot open /dev/null: ") + std::strerror(errno);
  return false;
}
