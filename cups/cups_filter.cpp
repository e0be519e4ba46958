// One print job of the wrapper filter, step by step.
#include "cups_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cancel_signal.h"
#include "child_process.h"
#include "cups_options.h"
#include "job_files.h"
#include "job_options.h"
#include "message_relay.h"
#include "paper_tables.h"
#include "ppd_defaults.h"
#include "print_pipeline.h"
#include "qvfiletool.h"
#include "unique_fd.h"

namespace {

// Resolution of the page images; the paper tables are made for it.
constexpr int kResolutionDpi = 300;

// Value of an environment variable, or nullptr when unset.
const char* Env(const char* pszName) { return std::getenv(pszName); }

// A value for a child's environment: nullopt (unset) when empty.
std::optional<std::string> NonEmpty(const char* pszValue) {
  if (pszValue == nullptr || *pszValue == '\0') return std::nullopt;
  return std::string(pszValue);
}

// Runs the configuration tool on the job's rc copy and relays what it says.
// Returns its exit status, or -1 when it could not be run.
int RunConfigTool(const std::string& tool, const std::string& rcPath,
                  const std::vector<std::string>& pairs, const std::string& jobDir) {
  qvposix::Pipe output;
  if (qvposix::OpenPipe(output) != 0) {
    WriteMessage("ERROR:", std::string("cannot create a pipe: ") + std::strerror(errno));
    return -1;
  }
  qvposix::UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null.IsOpen()) {
    WriteMessage("ERROR:", std::string("cannot open /dev/null: ") + std::strerror(errno));
    return -1;
  }
  ChildCommand command;
  command.argv = {tool, "-rcfile", rcPath};
  command.argv.insert(command.argv.end(), pairs.begin(), pairs.end());
  command.env = ChildEnvironment({{"TMPDIR", jobDir}});
  command.nStdin = null.Get();
  command.nStdout = output.writeEnd.Get();
  command.nStderr = output.writeEnd.Get();
  std::string error;
  const pid_t pid = StartChild(command, error);
  null.Reset();
  output.writeEnd.Reset();  // the tool holds the only write end now
  if (pid < 0) {
    WriteMessage("ERROR:", error);
    return -1;
  }
  MessageRelay relay(RelaySource::kConfigTool);
  char buffer[1024];
  for (;;) {
    const ssize_t nRead = read(output.readEnd.Get(), buffer, sizeof buffer);
    if (nRead > 0) {
      relay.Feed(buffer, static_cast<size_t>(nRead));
    } else if (nRead == 0 || errno != EINTR) {
      break;
    }
  }
  relay.Flush();
  return WaitChild(pid);
}

// Page image size of the rc file's PageSize, from the paperinf file, by the
// print filter's own reader.  Returns 0, or 1 after a message.
int ReadPageImageSize(const std::string& rcPath, const std::string& paperInf, int& nWidth,
                      int& nHeight) {
  if (LoadRcFile(rcPath.c_str(), &g_RcInfo) != 0) {
    WriteMessage("ERROR:", "the job's settings cannot be read");
    return 1;
  }
  JobSettings jobSettings{};
  if (ReadPaperInf(paperInf.c_str(), jobSettings, g_RcInfo) != 0) {
    WriteMessage("ERROR:", "the paper table has no page size for this job");
    return 1;
  }
  nWidth = jobSettings.nImageWidth;
  nHeight = jobSettings.nImageHeight;
  if (nWidth <= 0 || nHeight <= 0) {
    WriteMessage("ERROR:", "the paper table gives no page image size for this job");
    return 1;
  }
  return 0;
}

// Ghostscript's command line: PPM pages of exactly nWidth x nHeight pixels
// at 300 dpi, the document scaled to fit, pages on standard output and
// everything the document prints on standard error.
std::vector<std::string> RenderCommand(const char* pszGhostscript, int nWidth, int nHeight,
                                       const std::string& input) {
  return {pszGhostscript,
          "-q",
          "-dSAFER",
          "-dBATCH",
          "-dNOPAUSE",
          "-sDEVICE=ppmraw",
          "-r" + std::to_string(kResolutionDpi),
          "-g" + std::to_string(nWidth) + "x" + std::to_string(nHeight),
          "-dFIXEDMEDIA",
          "-dFitPage",
          "-sOutputFile=-",
          "-sstdout=%stderr",
          "-f",
          input};
}

}  // namespace

int RunCupsFilter(int nArgc, char** ppszArgv, const FilterConfig& config) {
  if (nArgc < 6 || nArgc > 7) {
    WriteMessage("ERROR:", std::string("usage: ") + (nArgc > 0 ? ppszArgv[0] : "filter") +
                               " job-id user title copies options [file]");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  if (InstallCancelHandler() != 0) {
    WriteMessage("ERROR:", std::string("cannot handle cancel requests: ") + std::strerror(errno));
    return 1;
  }

  JobDirectory jobDir;
  if (jobDir.Create(Env("TMPDIR")) != 0) {
    WriteMessage("ERROR:", std::string("cannot create the job directory: ") + std::strerror(errno));
    return 1;
  }

  // The document: Ghostscript needs a file it can seek in.
  std::string error;
  std::string input;
  if (nArgc == 7) {
    input = ppszArgv[6];
    if (access(input.c_str(), R_OK) != 0) {
      WriteMessage("ERROR:", "cannot read the document " + input + ": " + std::strerror(errno));
      return 1;
    }
    if (input[0] != '/') input = "./" + input;
  } else {
    input = jobDir / "document";
    if (SpoolStandardInput(input, error) != 0) {
      WriteMessage(IsCancelRequested() ? "INFO:" : "ERROR:", error);
      return 1;
    }
  }

  // The job's settings: a copy of the model's rc file, changed by the
  // configuration tool with the job's options.
  const std::string modelDir = std::string(config.pszRootDir) + "/" + config.pszModel + "/bin/inf";
  const std::string rcPath = jobDir / "rc";
  if (CopyFileTo(modelDir + "/qv" + config.pszModel + "rc", rcPath, error) != 0) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  const CupsOptions jobOptions = CupsOptions::Parse(ppszArgv[5]);
  const CupsOptions queueDefaults = ReadPpdDefaults(Env("PPD"), ToolOptionKeywords());
  std::vector<std::string> pairs;
  if (BuildToolArguments(queueDefaults, jobOptions, pairs, error) != 0) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  const std::string tool = std::string(config.pszBinDir) + "/qvprintconf_" + config.pszModel;
  const int nToolStatus = RunConfigTool(tool, rcPath, pairs, jobDir.Path());
  if (nToolStatus != 0) {
    WriteMessage("ERROR:", "the job's options were refused (status " + std::to_string(nToolStatus) + ")");
    return 1;
  }

  const std::string paperInf = modelDir + "/paperinfij2";
  int nWidth = 0, nHeight = 0;
  if (ReadPageImageSize(rcPath, paperInf, nWidth, nHeight) != 0) return 1;
  WriteMessage("DEBUG:", "Job settings: " + DescribeSettings(g_RcInfo));

  ChildCommand renderer;
  renderer.argv = RenderCommand(config.pszGhostscript, nWidth, nHeight, input);
  renderer.env = ChildEnvironment({{"TMPDIR", jobDir.Path()}});
  ChildCommand printFilter;
  printFilter.argv = {std::string(config.pszBinDir) + "/pwgfilter", "-pi", paperInf, "-rc", rcPath};
  printFilter.env = ChildEnvironment({{"OWNER", NonEmpty(ppszArgv[2])},
                                      {"TITLE", NonEmpty(ppszArgv[3])},
                                      {"PASSWORD", NonEmpty(jobOptions.Get("job-password"))},
                                      {"TMPDIR", jobDir.Path()}});
  if (IsCancelRequested()) return 1;

  PipelineResult result;
  if (RunPrintPipeline(renderer, printFilter, result, error) != 0) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  if (result.bCanceled) {
    WriteMessage("INFO:", "Job canceled");
    return 1;
  }
  if (result.nRenderStatus != 0) {
    WriteMessage("ERROR:", "Ghostscript could not render the document (status " +
                               std::to_string(result.nRenderStatus) + ")");
    return 1;
  }
  if (result.nFilterStatus != 0) {
    WriteMessage("ERROR:", "pwgfilter failed (status " + std::to_string(result.nFilterStatus) + ")");
    return 1;
  }
  return result.nFilterErrors == 0 ? 0 : 1;
}
