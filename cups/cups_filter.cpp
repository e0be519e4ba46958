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
#include "child_supervisor.h"
#include "cups_log.h"
#include "cups_options.h"
#include "job_files.h"
#include "job_options.h"
#include "job_programs.h"
#include "message_lines.h"
#include "page_report.h"
#include "ppd_defaults.h"

namespace {

// Value of an environment variable, or nullptr when unset.
const char* Env(const char* pszName) { return std::getenv(pszName); }

// Runs the configuration tool on the job's rc copy and relays what it says.
// Returns its exit status, or -1 when it could not be run.
int RunConfigTool(JobContext& context, const std::string& tool, const std::string& rcPath,
                  const std::vector<std::string>& pairs, const std::string& jobDir) {
  std::string output, error;
  const int nStatus = RunConfigToolCapture(tool, rcPath, pairs, jobDir, output, error);
  if (nStatus < 0) {
    WriteMessage("ERROR:", error);
    return -1;
  }
  LineSplitter splitter;
  std::vector<std::string> lines;
  splitter.Feed(output.data(), output.size(), lines);
  splitter.Flush(lines);
  for (const std::string& line : lines) {
    const MessageLine message = ClassifyLine(MessageSource::kConfigTool, line);
    context.log(message.level, message.text);
  }
  return nStatus;
}

// How the print programs ended, as the spooler hears it.
struct PipelineResult {
  int nRenderStatus = -1;   // Ghostscript's exit status (128 + signal when killed)
  int nFilterStatus = -1;   // pwgfilter's exit status
  int nFilterErrors = 0;    // error lines pwgfilter wrote
  bool bCanceled = false;   // a cancel request was forwarded
  std::string outputError;  // why the printer job could not go on; empty when it could
};

// Runs Ghostscript into pwgfilter, whose printer job the wrapper carries to
// standard output where the spooler reads it (reporting its pages to
// output), and waits for both.  False with error set when they could not
// be started.
bool RunPrintPipeline(JobContext& context, const ChildCommand& renderer, ChildCommand printFilter,
                      SpoolerOutput& output, PipelineResult& result, std::string& error) {
  qvposix::Pipe job;
  if (qvposix::OpenPipe(job) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  ChildSupervisor supervisor(context);
  PrintPrograms programs;
  if (!StartPrintPrograms(supervisor, &renderer, std::move(printFilter), job.writeEnd.Get(), "gs", "", nullptr,
                          programs, error)) {
    return false;
  }
  job.writeEnd.Reset();
  supervisor.CarryOutput(std::move(job.readEnd), output);
  supervisor.Supervise();
  result.outputError = supervisor.OutputError();
  result.nRenderStatus = supervisor.Outcome(programs.nRenderer).nStatus;
  result.nFilterStatus = supervisor.Outcome(programs.nFilter).nStatus;
  result.nFilterErrors = supervisor.Outcome(programs.nFilter).nErrorLines;
  result.bCanceled = supervisor.Canceled();
  return true;
}

}  // namespace

int RunCupsFilter(int nArgc, char** ppszArgv, const FilterConfig& config) {
  if (nArgc < 6 || nArgc > 7) {
    WriteMessage("ERROR:", std::string("usage: ") + (nArgc > 0 ? ppszArgv[0] : "filter") +
                               " job-id user title copies options [file]");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  if (!InstallCancelHandler(error)) {
    WriteMessage("ERROR:", error);
    return 1;
  }

  CupsJobContext context;
  JobDirectory jobDir;
  if (!jobDir.Create(Env("TMPDIR"), error)) {
    WriteMessage("ERROR:", error);
    return 1;
  }

  // The document: Ghostscript needs a file it can seek in.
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
    if (!SpoolStandardInput(input, IsCancelRequested, error)) {
      WriteMessage(IsCancelRequested() ? "INFO:" : "ERROR:", error);
      return 1;
    }
  }

  // The job's settings: a copy of the model's rc file, changed by the
  // configuration tool with the job's options.
  const std::string modelDir = std::string(config.pszRootDir) + "/" + config.pszModel + "/bin/inf";
  const std::string rcPath = jobDir / "rc";
  if (!CopyFileTo(modelDir + "/qv" + config.pszModel + "rc", rcPath, IsCancelRequested, error)) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  const CupsOptions jobOptions = CupsOptions::Parse(ppszArgv[5]);
  const CupsOptions queueDefaults = ReadPpdDefaults(Env("PPD"), ToolOptionKeywords());
  std::vector<std::string> pairs;
  if (!BuildToolArguments(queueDefaults, jobOptions, pairs, error)) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  const std::string tool = std::string(config.pszBinDir) + "/qvprintconf_" + config.pszModel;
  const int nToolStatus = RunConfigTool(context, tool, rcPath, pairs, jobDir.Path());
  if (nToolStatus != 0) {
    WriteMessage("ERROR:", "the job's options were refused (status " + std::to_string(nToolStatus) + ")");
    return 1;
  }

  const std::string paperInf = modelDir + "/paperinfij2";
  int nWidth = 0, nHeight = 0;
  std::string settings;
  if (!ReadJobPageImageSize(rcPath, paperInf, nWidth, nHeight, error, &settings)) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  WriteMessage("DEBUG:", "Job settings: " + settings);

  ChildCommand renderer;
  renderer.argv = GhostscriptCommand(config.pszGhostscript, nWidth, nHeight, input);
  renderer.env = GhostscriptEnvironment(jobDir.Path());
  const char* pszPassword = jobOptions.Get("job-password");
  ChildCommand printFilter = PrintFilterCommand(config.pszBinDir, paperInf, rcPath, ppszArgv[2], ppszArgv[3],
                                                pszPassword ? pszPassword : "", jobDir.Path());
  if (IsCancelRequested()) return 1;

  SpoolerOutput output;
  PipelineResult result;
  if (!RunPrintPipeline(context, renderer, printFilter, output, result, error)) {
    WriteMessage("ERROR:", error);
    return 1;
  }
  if (result.bCanceled) {
    WriteMessage("INFO:", "Job canceled");
    return 1;
  }
  if (result.nRenderStatus != 0) {
    WriteMessage("ERROR:",
                 "Ghostscript could not render the document (status " + std::to_string(result.nRenderStatus) + ")");
    return 1;
  }
  if (result.nFilterStatus != 0) {
    WriteMessage("ERROR:", "pwgfilter failed (status " + std::to_string(result.nFilterStatus) + ")");
    return 1;
  }
  if (!result.outputError.empty()) {
    WriteMessage("ERROR:", result.outputError);
    return 1;
  }
  if (result.nFilterErrors != 0) return 1;
  output.ReportLastPage();
  return 0;
}
