/*
 * Runs a child program to its end while one thread feeds its input and drains both of its outputs,
 * and offers scratch directories and whole-file helpers to the tests. RunProgram builds the
 * argument and environment arrays before it forks, the child rewires its descriptors and calls
 * execve, and the parent polls the pipes until both outputs end before it reaps the child. Failed
 * pipes or a failed fork throw, whereas a failed execve appears to the caller as exit status 127.
 */
#include "run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "unique_fd.h"

extern char** environ;

namespace qvtest {

namespace {

// The current flags are read first, so that O_NONBLOCK is added to them and does not replace them.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** p = environ; *p; ++p) env.emplace_back(*p);
  for (const auto& [name, value] : changes) {
    std::string prefix = name + "=";
    // The old entry goes first, so a name never appears twice and the later of two changes wins.
    // The "=" in the prefix keeps a change to HOME from touching HOMEDIR=/x.
    std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    if (value) env.push_back(prefix + *value);
  }
  return env;
}

RunResult RunProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  qvposix::Pipe in, out, err;
  if (qvposix::OpenPipe(in) || qvposix::OpenPipe(out) || qvposix::OpenPipe(err))
    throw std::runtime_error("pipe failed");

  std::vector<std::string> env = ChildEnvironment(options.env);
  std::vector<char*> envp;
  // These pointers refer to the strings inside env, so env must not change between here and
  // execve.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings;
  argStrings.push_back(options.argv0.value_or(path));
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The pipes are closed at exec; dup2 gives the child its own copies.
    umask(options.umaskValue);
    if (options.bCloseStdin) {
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull < 0 || dup2(devnull, 0) < 0) _exit(127);
    } else {
      dup2(in.readEnd.Get(), 0);
    }
    dup2(out.writeEnd.Get(), 1);
    dup2(err.writeEnd.Get(), 2);
    // An ignored signal stays ignored across execve, so the default is restored for the program
    // under test.
    signal(SIGPIPE, SIG_DFL);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must give up its copies of the child's ends. While it held a write end, the reads
  // below would never see end of file.
  in.readEnd.Reset();
  out.writeEnd.Reset();
  err.writeEnd.Reset();

  RunResult result;
  qvposix::UniqueFd& inFd = in.writeEnd;
  size_t inDone = 0;
  if (options.bCloseStdin || options.stdinData.empty()) {
    inFd.Reset();
  } else {
    // With a blocking write of a large input, parent and child could each wait for the other to
    // empty a full pipe.
    SetNonBlocking(inFd.Get());
  }
  qvposix::UniqueFd& outFd = out.readEnd;
  qvposix::UniqueFd& errFd = err.readEnd;
  char buf[65536];
  // The child may stop reading early; a write to a closed pipe must not kill us.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  // The two outputs alone decide when the loop ends; input still unwritten by then is dropped.
  while (outFd.IsOpen() || errFd.IsOpen()) {
    pollfd fds[3];
    int n = 0;
    if (outFd.IsOpen()) fds[n++] = {outFd.Get(), POLLIN, 0};
    if (errFd.IsOpen()) fds[n++] = {errFd.Get(), POLLIN, 0};
    if (inFd.IsOpen()) fds[n++] = {inFd.Get(), POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == inFd.Get()) {
        ssize_t w = write(fd, options.stdinData.data() + inDone, options.stdinData.size() - inDone);
        if (w > 0) inDone += static_cast<size_t>(w);
        // On a lasting error such as EPIPE the rest of the input counts as written, which closes
        // the pipe below.
        if (w < 0 && errno != EAGAIN && errno != EINTR) inDone = options.stdinData.size();
        if (inDone == options.stdinData.size()) inFd.Reset();
        continue;
      }
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) {
        (fd == outFd.Get() ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        (fd == outFd.Get() ? outFd : errFd).Reset();
      }
    }
  }
  inFd.Reset();
  sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit status 3 gives nExit 3 and nSignal 0; death by SIGTERM leaves nExit at -1 and sets
  // nSignal to 15.
  if (WIFEXITED(status)) result.nExit = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.nSignal = WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvtest.XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission first, so that tests of unwritable
  // directories leave nothing behind.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
  }
  chmod(m_path.c_str(), 0700);
  // The error_code overload reports a failure through ec, so a failed removal does not throw out
  // of the destructor.
  std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace qvtest
