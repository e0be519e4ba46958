// The page stage: PPM pages in, adjusted (and with reverse order, reordered)
// pages out to the program it started.
#include "page_stage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fd_io.h"
#include "job_settings.h"
#include "page_order.h"
#include "page_settings.h"
#include "paper_tables.h"
#include "pipe_size.h"
#include "ppm_stream_adjust.h"
#include "printconf.h"
#include "unique_fd.h"

namespace {

// Bytes read from the standard input at a time.
constexpr size_t kChunkSize = 256 * 1024;
// The most copies of a sheet (IPP's copies-supported of the printers).
constexpr long kMaxSheetCopies = 9999;

// The started program, for the signal handler, and whether a cancel came.
// (A handler sees only what is static.)
volatile sig_atomic_t g_nProgramPid = 0;
volatile sig_atomic_t g_bCanceled = 0;

void PassOnCancel(int nSignal) {
  if (g_nProgramPid > 0) kill(g_nProgramPid, nSignal);
  g_bCanceled = 1;
}

bool Canceled() { return g_bCanceled != 0; }

// One run of the stage.
struct StageRun {
  const char* pszPaperInf = nullptr;
  const char* pszRcPath = nullptr;
  const char* pszFuncPath = nullptr;
  char** ppszProgram = nullptr;  // PROGRAM ARG..., ended by nullptr
  int nSheetCopies = 1;          // each sheet this many times in a row (-sheet-copies)
  PageAdjust adjust;
  PageOrder order;
  int nWidth = 0, nHeight = 0;
  pid_t program = -1;
  qvposix::UniqueFd feed;     // the program's standard input
  bool bProgramGone = false;  // the program no longer reads its input
};

void Message(const std::string& text) {
  const std::string line = "ERROR: " + text + "\n";
  qvposix::WriteAll(STDERR_FILENO, line);
}

bool ParseArguments(int nArgc, char** ppszArgv, StageRun& run) {
  for (int k = 1; k < nArgc; ++k) {
    const std::string_view arg = ppszArgv[k];
    if (arg == "--") {
      if (k + 1 < nArgc) run.ppszProgram = ppszArgv + k + 1;
      break;
    }
    if (k + 1 >= nArgc) return false;
    if (arg == "-pi") {
      run.pszPaperInf = ppszArgv[++k];
    } else if (arg == "-rc") {
      run.pszRcPath = ppszArgv[++k];
    } else if (arg == "-func") {
      run.pszFuncPath = ppszArgv[++k];
    } else if (arg == "-sheet-copies") {
      char* pszEnd = nullptr;
      const long nCopies = std::strtol(ppszArgv[++k], &pszEnd, 10);
      if (*pszEnd != '\0' || nCopies < 1 || nCopies > kMaxSheetCopies) return false;
      run.nSheetCopies = static_cast<int>(nCopies);
    } else {
      return false;
    }
  }
  return run.pszPaperInf != nullptr && run.pszRcPath != nullptr && run.pszFuncPath != nullptr &&
         run.ppszProgram != nullptr;
}

// The settings and the page image size, read by the filter's and the
// tool's own readers (which report their failures themselves).
bool LoadJob(StageRun& run) {
  if (LoadFunctionList(run.pszFuncPath) != 0) return false;
  if (LoadRcFile(run.pszRcPath, &g_RcInfo) != 0) return false;
  JobSettings jobSettings{};
  if (ReadPaperInf(run.pszPaperInf, jobSettings, g_RcInfo) != 0) return false;
  run.nWidth = jobSettings.nImageWidth;
  run.nHeight = jobSettings.nImageHeight;
  if (run.nWidth <= 0 || run.nHeight <= 0) {
    Message("the paper table gives no page image size for this job");
    return false;
  }
  run.adjust = MakePageAdjust(ReadAdjustSettings(g_RcInfo));
  run.order = ReadPageOrder(g_RcInfo);
  return true;
}

bool StartProgram(StageRun& run) {
  qvposix::Pipe input;
  if (qvposix::OpenPipe(input) != 0) {
    Message(std::string("cannot create a pipe: ") + std::strerror(errno));
    return false;
  }
  // A cancel that comes while the program starts waits until the stage
  // knows the program (and the program has its own signal actions again),
  // so that it is never lost.
  sigset_t cancels, previous;
  sigemptyset(&cancels);
  for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&cancels, nSignal);
  sigprocmask(SIG_BLOCK, &cancels, &previous);
  const pid_t parent = getpid();
  run.program = fork();
  if (run.program == 0) {
    // The program ends with the stage, and starts with the signals as the
    // stage was given them.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(nSignal, SIG_DFL);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (dup2(input.readEnd.Get(), STDIN_FILENO) < 0) _exit(127);
    execv(run.ppszProgram[0], run.ppszProgram);
    Message(std::string("cannot run ") + run.ppszProgram[0] + ": " + std::strerror(errno));
    _exit(127);
  }
  if (run.program > 0) g_nProgramPid = run.program;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (run.program < 0) {
    Message(std::string("cannot start ") + run.ppszProgram[0] + ": " + std::strerror(errno));
    return false;
  }
  run.feed = std::move(input.writeEnd);
  return true;
}

// Sends bytes to the program; once it stops reading, the rest is dropped.
void Send(StageRun& run, const uint8_t* pData, size_t nLength) {
  if (run.bProgramGone || nLength == 0) return;
  if (!qvposix::WriteAll(run.feed.Get(), pData, nLength, Canceled)) run.bProgramGone = true;
}

// Reads the standard input in pieces, adjusts them and hands each to sink.
// False after a message when reading fails.
template <typename Sink>
bool ReadPages(StageRun& run, PpmStreamAdjust& stream, Sink sink) {
  std::vector<uint8_t> buffer(kChunkSize + 2);
  size_t nCarry = 0;  // bytes of a pixel cut by the end of the last piece
  while (!Canceled() && !run.bProgramGone) {
    const ssize_t nRead = read(STDIN_FILENO, buffer.data() + nCarry, kChunkSize);
    if (nRead < 0) {
      if (errno == EINTR) continue;
      Message(std::string("cannot read the pages: ") + std::strerror(errno));
      return false;
    }
    if (nRead == 0) break;
    const size_t nHave = nCarry + static_cast<size_t>(nRead);
    const size_t nDone = stream.Process(buffer.data(), nHave);
    if (!sink(buffer.data(), nDone)) return false;
    nCarry = nHave - nDone;
    std::memmove(buffer.data(), buffer.data() + nDone, nCarry);
  }
  return sink(buffer.data(), nCarry);
}

// Whether the pixels of the page ending at nEnd in the file are all white,
// as pwgfilter's blank test finds them.
bool IsWhitePage(int nFd, uint64_t nEnd, uint64_t nPixelBytes, std::vector<uint8_t>& buffer) {
  for (uint64_t nPos = nEnd - nPixelBytes; nPos < nEnd;) {
    const size_t nWant = static_cast<size_t>(std::min<uint64_t>(buffer.size(), nEnd - nPos));
    const ssize_t nRead = pread(nFd, buffer.data(), nWant, static_cast<off_t>(nPos));
    if (nRead <= 0) return false;
    if (std::any_of(buffer.begin(), buffer.begin() + nRead, [](uint8_t c) { return c != 0xFF; })) return false;
    nPos += static_cast<uint64_t>(nRead);
  }
  return true;
}

// Sends bytes nBegin to nEnd of the file.  False after a message when
// reading the file fails.
bool SendFromFile(StageRun& run, int nFd, uint64_t nBegin, uint64_t nEnd, std::vector<uint8_t>& buffer) {
  while (nBegin < nEnd && !run.bProgramGone && !Canceled()) {
    const size_t nWant = static_cast<size_t>(std::min<uint64_t>(buffer.size(), nEnd - nBegin));
    const ssize_t nRead = pread(nFd, buffer.data(), nWant, static_cast<off_t>(nBegin));
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead <= 0) {
      Message(std::string("cannot read the kept pages: ") + (nRead < 0 ? std::strerror(errno) : "file cut short"));
      return false;
    }
    Send(run, buffer.data(), static_cast<size_t>(nRead));
    nBegin += static_cast<uint64_t>(nRead);
  }
  return true;
}

// A white page to fill the back of a sheet.  When pwgfilter drops white
// pages, one byte is 254 so that the page stays (and prints nothing a
// reader sees).
void SendPadPage(StageRun& run, std::vector<uint8_t>& buffer) {
  const std::string header = "P6\n" + std::to_string(run.nWidth) + " " + std::to_string(run.nHeight) + "\n255\n";
  Send(run, reinterpret_cast<const uint8_t*>(header.data()), header.size());
  uint64_t nLeft = static_cast<uint64_t>(run.nWidth) * static_cast<uint64_t>(run.nHeight) * 3;
  std::fill(buffer.begin(), buffer.end(), 0xFF);
  bool bFirst = true;
  while (nLeft > 0 && !run.bProgramGone && !Canceled()) {
    const size_t nPart = static_cast<size_t>(std::min<uint64_t>(buffer.size(), nLeft));
    buffer[0] = bFirst && run.order.bSkipBlank ? 0xFE : 0xFF;
    bFirst = false;
    Send(run, buffer.data(), nPart);
    nLeft -= nPart;
  }
}

// Pages in the order read, adjusted as they pass.
bool StreamPages(StageRun& run) {
  PpmStreamAdjust stream(run.adjust, run.nWidth, run.nHeight);
  return ReadPages(run, stream, [&run](const uint8_t* pData, size_t nLength) {
    Send(run, pData, nLength);
    return true;
  });
}

// Every page kept, then sent last to first (reverse order) and each sheet
// as many times as asked; what follows the last whole page (a page cut
// short, or what pwgfilter would refuse) goes last, as it came.
bool ReorderPages(StageRun& run) {
  const char* pszTmpDir = std::getenv("TMPDIR");
  std::string path = std::string(pszTmpDir != nullptr && *pszTmpDir != '\0' ? pszTmpDir : "/tmp") + "/qvpagesXXXXXX";
  qvposix::UniqueFd file(mkostemp(path.data(), O_CLOEXEC));
  if (!file.IsOpen()) {
    Message(std::string("cannot create a file for the pages: ") + std::strerror(errno));
    return false;
  }
  unlink(path.c_str());

  std::vector<uint64_t> pageEnds;
  uint64_t nTotal = 0;
  PpmStreamAdjust stream(run.adjust, run.nWidth, run.nHeight);
  stream.RecordPageEnds(&pageEnds);
  const bool bRead = ReadPages(run, stream, [&](const uint8_t* pData, size_t nLength) {
    if (!qvposix::WriteAll(file.Get(), pData, nLength)) {
      Message(std::string("cannot keep the pages: ") + std::strerror(errno));
      return false;
    }
    nTotal += nLength;
    return true;
  });
  if (!bRead || Canceled()) return bRead;

  // Two-sided, the sheets are counted as pwgfilter will print them: the
  // white pages it drops are dropped here first.  (One-sided, a white page
  // repeated is dropped each time.)
  std::vector<uint8_t> buffer(kChunkSize);
  const uint64_t nPixelBytes = static_cast<uint64_t>(run.nWidth) * static_cast<uint64_t>(run.nHeight) * 3;
  std::vector<int> pages;
  for (size_t k = 0; k < pageEnds.size(); ++k) {
    if (run.order.bTwoSided && run.order.bSkipBlank && IsWhitePage(file.Get(), pageEnds[k], nPixelBytes, buffer)) {
      continue;
    }
    pages.push_back(static_cast<int>(k));
  }
  std::vector<int> order = run.order.bReverse ? ReversedPageOrder(pages, run.order.bTwoSided) : pages;
  if (run.nSheetCopies > 1) order = RepeatedSheets(order, run.order.bTwoSided, run.nSheetCopies);
  for (int nPage : order) {
    if (nPage == kPadPage) {
      SendPadPage(run, buffer);
      continue;
    }
    const uint64_t nBegin = nPage == 0 ? 0 : pageEnds[static_cast<size_t>(nPage) - 1];
    if (!SendFromFile(run, file.Get(), nBegin, pageEnds[static_cast<size_t>(nPage)], buffer)) return false;
  }
  return SendFromFile(run, file.Get(), pageEnds.empty() ? 0 : pageEnds.back(), nTotal, buffer);
}

int WaitProgram(pid_t pid) {
  for (;;) {
    int nStatus = 0;
    if (waitpid(pid, &nStatus, 0) == pid) {
      if (WIFEXITED(nStatus)) return WEXITSTATUS(nStatus);
      if (WIFSIGNALED(nStatus)) return 128 + WTERMSIG(nStatus);
      return 1;
    }
    if (errno != EINTR) return 1;
  }
}

}  // namespace

int RunPageStage(int nArgc, char** ppszArgv) {
  StageRun run;
  if (!ParseArguments(nArgc, ppszArgv, run)) {
    Message("usage: qvpagestage -pi paperinf -rc rcfile -func funclist [-sheet-copies n] -- program [argument...]");
    return 1;
  }
  if (!LoadJob(run)) return 1;

  struct sigaction action {};
  action.sa_handler = PassOnCancel;
  sigemptyset(&action.sa_mask);
  for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) sigaction(nSignal, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  EnlargePipe(STDIN_FILENO);  // pwgfilter enlarges the pipe it reads itself
  if (!StartProgram(run)) return 1;

  const bool bFed = run.order.bReverse || run.nSheetCopies > 1 ? ReorderPages(run) : StreamPages(run);
  run.feed.Reset();
  const int nStatus = WaitProgram(run.program);
  return bFed ? nStatus : 1;
}
