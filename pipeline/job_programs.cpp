// The programs of one print job and the settings they are started with.
#include "job_programs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "fd_io.h"
#include "page_stage_command.h"
#include "paper_tables.h"
#include "qvfiletool.h"
#include "unique_fd.h"

namespace {

// Prepares the programs of one job around two files, the job's rc copy and the paper table. Only
// the configuration tool is run here, to its end; for Ghostscript and the print filter the code
// builds arguments and environment and leaves the start to the caller. The rc copy must hold its
// final settings before the page size is read from it, because that size goes into Ghostscript's
// command line while the print filter is handed the same rc file. Steps that can fail return an
// error text for the caller.
std::optional<std::string> NonEmpty(const std::string& value) {
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

int RunConfigToolCapture(const std::string& tool, const std::string& rcPath, const std::vector<std::string>& pairs,
                         const std::string& tmpDir, std::string& output, std::string& error) {
  // One pipe takes both output streams, so the tool's messages arrive in the order it writes them.
  qvposix::Pipe pipe;
  if (qvposix::OpenPipe(pipe) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return -1;
  }
  qvposix::UniqueFd null;
  if (!OpenNullInput(null, error)) return -1;
  ChildCommand command;
  command.argv = {tool, "-rcfile", rcPath};
  command.argv.insert(command.argv.end(), pairs.begin(), pairs.end());
  command.env = ChildEnvironment({{"TMPDIR", tmpDir}});
  command.nStdin = null.Get();
  command.nStdout = pipe.writeEnd.Get();
  command.nStderr = pipe.writeEnd.Get();
  const pid_t pid = StartChild(command, error);
  null.Reset();
  // While this process keeps a write end open, ReadAll would never see the end of the output and
  // would block for good.
  pipe.writeEnd.Reset();  // the tool holds the only write end now
  if (pid < 0) return -1;
  // Read before waiting: a tool that fills the pipe blocks until someone reads, and waiting for
  // its exit first would then never end.
  qvposix::ReadAll(pipe.readEnd.Get(), output);
  return WaitChild(pid);
}

bool ReadJobPageImageSize(const std::string& rcPath, const std::string& paperInf, int& nWidth, int& nHeight,
                          std::string& error, std::string* pSettings) {
  // A settings set of this call's own: the table's rows with the built-in
  // values, filled from the job's rc copy.
  RcParam aRows[kParamCount];
  std::copy(g_RcInfo.pParams, g_RcInfo.pParams + kParamCount, aRows);
  // The copied RcInfo still points at the shared rows, so pParams must be redirected before
  // LoadRcFile fills them. Both live on this stack frame; nothing may keep a pointer to them after
  // the return.
  RcInfo rcInfo = g_RcInfo;
  rcInfo.pParams = aRows;
  if (LoadRcFile(rcPath.c_str(), &rcInfo) != 0) {
    error = "the job's settings cannot be read";
    return false;
  }
  // Set before the paper lookup, so the caller can log the settings even when no page size is
  // found for them.
  if (pSettings != nullptr) *pSettings = DescribeSettings(rcInfo);
  JobSettings jobSettings{};
  if (ReadPaperInf(paperInf.c_str(), jobSettings, rcInfo) != 0) {
    error = "the paper table has no page size for this job";
    return false;
  }
  nWidth = jobSettings.nImageWidth;
  nHeight = jobSettings.nImageHeight;
  if (nWidth <= 0 || nHeight <= 0) {
    error = "the paper table gives no page image size for this job";
    return false;
  }
  return true;
}

std::vector<std::string> GhostscriptCommand(const char* pszGhostscript, int nWidth, int nHeight,
                                            const std::string& input, bool bFitPage) {
  std::vector<std::string> argv = {pszGhostscript,
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-sDEVICE=ppmraw",
                                   "-r" + std::to_string(kPageImageDpi),
                                   "-g" + std::to_string(nWidth) + "x" + std::to_string(nHeight),
                                   "-dFIXEDMEDIA",
                                   "-sOutputFile=-",
                                   "-sstdout=%stderr",
                                   "-f",
                                   input};
  // Index 9 is "-sOutputFile=-", so the option lands right after "-dFIXEDMEDIA". The index counts
  // the list above and must follow any change there; "-f" and the input stay last.
  if (bFitPage) argv.insert(argv.begin() + 9, "-dFitPage");
  return argv;
}

std::vector<std::string> GhostscriptEnvironment(const std::string& tmpDir) {
  const char* pszLibrary = QV_STDBUF_LIBRARY;
  // Without a readable library only TMPDIR is set, and Ghostscript runs with its usual buffering.
  if (*pszLibrary == '\0' || access(pszLibrary, R_OK) != 0) return ChildEnvironment({{"TMPDIR", tmpDir}});
  // A library the caller already preloads stays preloaded.
  std::string preload = pszLibrary;
  if (const char* pszPreload = getenv("LD_PRELOAD"); pszPreload != nullptr && *pszPreload != '\0') {
    preload = std::string(pszPreload) + ":" + preload;
  }
  // The library takes its buffer size as decimal text, here 256 * 1024 = "262144".
  return ChildEnvironment(
      {{"TMPDIR", tmpDir}, {"LD_PRELOAD", preload}, {"_STDBUF_O", std::to_string(kGhostscriptWriteSize)}});
}

ChildCommand PrintFilterCommand(const std::string& binDir, const std::string& paperInf, const std::string& rcPath,
                                const std::string& owner, const std::string& title, const std::string& password,
                                const std::string& tmpDir, int nSheetCopies) {
  ChildCommand command;
  command.argv = {binDir + "/pwgfilter", "-pi", paperInf, "-rc", rcPath};
  // Comes after the plain pwgfilter command is complete, since the page stage, when needed, is
  // built around that argument list.
  AddPageStage(command.argv, binDir, paperInf, rcPath, nSheetCopies);
  command.env = ChildEnvironment(
      {{"OWNER", NonEmpty(owner)}, {"TITLE", NonEmpty(title)}, {"PASSWORD", NonEmpty(password)}, {"TMPDIR", tmpDir}});
  return command;
}

// A row with nCount 0 holds a plain number, taken from nValue. The others pick one of nCount texts
// by nIndex; an index outside 0 to nCount - 1 reads no text and gives "Name=".
std::string DescribeSettings(const RcInfo& rcInfo) {
  std::string text;
  for (int nRow = 0; nRow < rcInfo.nParamCount; ++nRow) {
    const RcParam& param = rcInfo.pParams[nRow];
    std::string value;
    if (param.nCount == 0) {
      value = std::to_string(param.nValue);
    } else if (param.nIndex >= 0 && param.nIndex < param.nCount) {
      value = param.ppszValue[param.nIndex];
    }
    if (!text.empty()) text += ' ';
    text.append(param.pszName).append("=").append(value);
  }
  return text;
}
