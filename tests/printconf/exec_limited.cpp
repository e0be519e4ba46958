// Test helper: runs a program under conditions that a test cannot set up
// through the ordinary process runner.
//
//   exec_limited [--fsize BYTES] [--user UID] [--empty-argv] -- PATH [ARGV0 ARGS...]
//
// --fsize     limits the size of files the program may write (RLIMIT_FSIZE)
//             and ignores SIGXFSZ, so a write beyond the limit fails with
//             EFBIG instead of ending the process;
// --user      drops to the given user and group id (when started as root),
//             so that directory permissions apply;
// --empty-argv starts the program with no arguments at all, not even a
//             program name.
//
// Started without any arguments, it exits with 100 plus its argument count:
// a test starts it with --empty-argv to learn whether the kernel passes an
// empty argument vector through (100) or supplies a program name (101).
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc <= 1) return 100 + argc;

  long long nFsize = -1;
  long nUid = -1;
  bool bEmptyArgv = false;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--fsize") == 0 && i + 1 < argc) {
      nFsize = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc) {
      nUid = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--empty-argv") == 0) {
      bEmptyArgv = true;
    } else {
      std::fprintf(stderr, "exec_limited: unknown option %s\n", argv[i]);
      return 125;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "exec_limited: no program given\n");
    return 125;
  }
  const char* pszPath = argv[i + 1];
  if (!bEmptyArgv && i + 2 >= argc) {
    std::fprintf(stderr, "exec_limited: no program name given\n");
    return 125;
  }

  if (nFsize >= 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(nFsize), static_cast<rlim_t>(nFsize)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      std::perror("exec_limited: setrlimit");
      return 126;
    }
  }
  if (nUid >= 0) {
    gid_t nGid = static_cast<gid_t>(nUid);
    if (setgroups(1, &nGid) != 0 || setgid(nGid) != 0 || setuid(static_cast<uid_t>(nUid)) != 0) {
      std::perror("exec_limited: cannot change user");
      return 126;
    }
  }

  std::vector<char*> args;
  if (!bEmptyArgv) {
    for (int k = i + 2; k < argc; ++k) args.push_back(argv[k]);
  }
  args.push_back(nullptr);
  execv(pszPath, args.data());
  std::perror("exec_limited: exec");
  return 127;
}
