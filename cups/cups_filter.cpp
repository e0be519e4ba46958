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
#include "job_programs.h"
#include "message_relay.h"
#include "paper_tables.h"
#include "ppd_defaults.h"
#include "print_pipeline.h"
#include "qvfiletool.h"
#include "unique_fd.h"

namespace {

// Value of an environment variable, or nullptr when unset.
const char* Env(const char* pszName) { return std::getenv(pszName); }

// Runs the configuration tool on the job's rc copy and relays what it says.
// Returns its exit status, or -1 when it could not be run.
int RunConfigTool(const std::string& tool, const std::string& rcPath,
                  const std::vector<std::string>& pairs, const std::string& jobDir) {
  std::string output, error;
  const int nStatus = RunConfigToolCapture(tool, rcPath, pairs, jobDir, output, error);
  if (nStatus < 0) {
    WriteMessage("ERROR:", error);
    return -1;
  }
  MessageRelay relay(RelaySource::kConfigTool);
  relay.Feed(output.data(), output.size());
  relay.Flush();
  return nStatus;
}

// Page image size of the rc file's PageSize.  Returns 0, or 1 after a
// message.
int ReadPageImageSize(const std::string& rcPath, const std::string& paperInf, int& nWidth,
                      int& nHeight, std::string& settings) {
  std::string error;
  if (ReadJobPageImageSize(rcPath, paperInf, nWidth, nHeight, error, &settings) == 0) return 0;
  WriteMessage("ERROR:", error);
  return 1;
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
  std::string settings;
  if (ReadPageImageSize(rcPath, paperInf, nWidth, nHeight, settings) != 0) return 1;
  WriteMessage("DEBUG:", "Job settings: " + settings);

  ChildCommand renderer;
  renderer.argv = GhostscriptCommand(config.pszGhostscript, nWidth, nHeight, input);
  renderer.env = GhostscriptEnvironment(jobDir.Path());
  const char* pszPassword = jobOptions.Get("job-password");
  ChildCommand printFilter = PrintFilterCommand(config.pszBinDir, paperInf, rcPath, ppszArgv[2],
                                                ppszArgv[3], pszPassword ? pszPassword : "",
                                                jobDir.Path());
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
