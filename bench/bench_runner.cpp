// Runs one command with a file fed to its standard input through a pipe
// and its standard output drained through a pipe and discarded; prints the
// wall time in milliseconds, the peak resident memory in KiB and the bytes
// the command wrote:  "<ms> <maxrss_kib> <out_bytes>".
//
//   bench_runner INPUT -- COMMAND [ARGS...]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[2], "--") != 0) {
    fprintf(stderr, "usage: %s INPUT -- COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  int inFile = open(argv[1], O_RDONLY);
  struct stat st;
  if (inFile < 0 || fstat(inFile, &st) != 0) {
    perror(argv[1]);
    return 2;
  }
  size_t nInput = static_cast<size_t>(st.st_size);
  // Map the input and touch it, so that the disk plays no part in the timing.
  const char* pInput =
      nInput ? static_cast<const char*>(mmap(nullptr, nInput, PROT_READ, MAP_PRIVATE | MAP_POPULATE, inFile, 0)) : "";
  if (pInput == MAP_FAILED) {
    perror("mmap");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  int inPipe[2], outPipe[2];
  if (pipe(inPipe) || pipe(outPipe)) return 2;
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    if (!getenv("BENCH_STDERR")) {  // keep the table readable
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
    }
    close(inPipe[0]);
    close(inPipe[1]);
    close(outPipe[0]);
    close(outPipe[1]);
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  int inFd = inPipe[1], outFd = outPipe[0];
  size_t nDone = 0;
  unsigned long long nOut = 0;
  constexpr size_t kBlock = 1 << 20;
  auto buf = std::make_unique<char[]>(kBlock);
  if (nInput == 0) {
    close(inFd);
    inFd = -1;
  }
  while (outFd >= 0) {
    pollfd fds[2];
    int n = 0;
    fds[n++] = {outFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    if (fds[0].revents) {
      ssize_t r = read(outFd, buf.get(), kBlock);
      if (r > 0)
        nOut += static_cast<unsigned long long>(r);
      else if (r == 0 || errno != EINTR) {
        close(outFd);
        outFd = -1;
      }
    }
    if (inFd >= 0 && n > 1 && fds[1].revents) {
      ssize_t w = write(inFd, pInput + nDone, nInput - nDone);
      if (w > 0) nDone += static_cast<size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || nDone == nInput) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double ms = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
  printf("%.3f %ld %llu\n", ms, usage.ru_maxrss, nOut);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bench_runner: command failed (status %d)\n", status);
    return 1;
  }
  return 0;
}
