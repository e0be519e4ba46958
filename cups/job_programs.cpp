// The programs of one print job and the settings they are started with.
#include "job_programs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "paper_tables.h"
#include "qvfiletool.h"

namespace {

// Turns an empty string into no value at all, so that ChildEnvironment is handed the difference.
std::optional<std::string> NonEmpty(const std::string& value) {
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Returns what WaitChild gives, or -1 with error set when the pipe or the start fails. The tool's
// text is appended to output, which is not cleared first.
int RunConfigToolCapture(const std::string& tool, const std::string& rcPath,
                         const std::vector<std::string>& pairs, const std::string& tmpDir,
                         std::string& output, std::string& error) {
  int anOutput[2];
  if (MakePipe(anOutput) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return -1;
  }
  ChildCommand command;
  command.argv = {tool, "-rcfile", rcPath};
  command.argv.insert(command.argv.end(), pairs.begin(), pairs.end());
  command.env = ChildEnvironment({{"TMPDIR", tmpDir}});
  // With /dev/null as its input the tool meets end of file at once and cannot consume the job's
  // data from the wrapper's standard input.
  command.nStdin = open("/dev/null", O_RDONLY | O_CLOEXEC);
  command.nStdout = anOutput[1];
  command.nStderr = anOutput[1];
  const pid_t pid = StartChild(command, error);
  if (command.nStdin >= 0) close(command.nStdin);
  // The parent's write end must be closed before the read loop: while it is open the pipe still
  // has a writer, and read would wait instead of returning 0.
  close(anOutput[1]);
  if (pid < 0) {
    close(anOutput[0]);
    return -1;
  }
  char buffer[1024];
  for (;;) {
    const ssize_t nRead = read(anOutput[0], buffer, sizeof buffer);
    if (nRead > 0) {
      output.append(buffer, static_cast<size_t>(nRead));
    } else if (nRead == 0 || errno != EINTR) {
      break;
    }
  }
  close(anOutput[0]);
  // Waiting comes after reading to the end; the other way round, a tool that filled the pipe would
  // block while the parent waited for it.
  return WaitChild(pid);
}

int ReadJobPageImageSize(const std::string& rcPath, const std::string& paperInf, int& nWidth,
                         int& nHeight, std::string& error) {
  // A settings set of this call's own: the table's rows with the built-in
  // values, filled from the job's rc copy.
  RcParam aRows[kParamCount];
  std::copy(g_RcInfo.pParams, g_RcInfo.pParams + kParamCount, aRows);
  // Copying RcInfo copies only the pointer to the rows, so it is redirected to aRows; otherwise
  // loading would change the shared table.
  RcInfo rcInfo = g_RcInfo;
  rcInfo.pParams = aRows;
  if (LoadRcFile(rcPath.c_str(), &rcInfo) != 0) {
    error = "the job's settings cannot be read";
    return 1;
  }
  // Zeroed, so a size that ReadPaperInf leaves unset fails the check below.
  JobSettings jobSettings{};
  if (ReadPaperInf(paperInf.c_str(), jobSettings, rcInfo) != 0) {
    error = "the paper table has no page size for this job";
    return 1;
  }
  nWidth = jobSettings.nImageWidth;
  nHeight = jobSettings.nImageHeight;
  if (nWidth <= 0 || nHeight <= 0) {
    error = "the paper table gives no page image size for this job";
    return 1;
  }
  return 0;
}

std::vector<std::string> GhostscriptCommand(const char* pszGhostscript, int nWidth, int nHeight,
                                            const std::string& input) {
  // The page image goes to standard output, so Ghostscript's own messages are sent to standard
  // error, where they cannot mix with the pixels. A width of 600 and height of 800 give
  // "-g600x800".
  return {pszGhostscript,
          "-q",
          "-dSAFER",
          "-dBATCH",
          "-dNOPAUSE",
          "-sDEVICE=ppmraw",
          "-r" + std::to_string(kPageImageDpi),
          "-g" + std::to_string(nWidth) + "x" + std::to_string(nHeight),
          "-dFIXEDMEDIA",
          "-dFitPage",
          "-sOutputFile=-",
          "-sstdout=%stderr",
          "-f",
          input};
}

ChildCommand PrintFilterCommand(const std::string& binDir, const std::string& paperInf,
                                const std::string& rcPath, const std::string& owner,
                                const std::string& title, const std::string& password,
                                const std::string& tmpDir) {
  ChildCommand command;
  command.argv = {binDir + "/pwgfilter", "-pi", paperInf, "-rc", rcPath};
  // These values travel in the environment because arguments show up in process listings.
  command.env = ChildEnvironment({{"OWNER", NonEmpty(owner)},
                                  {"TITLE", NonEmpty(title)},
                                  {"PASSWORD", NonEmpty(password)},
                                  {"TMPDIR", tmpDir}});
  return command;
}
