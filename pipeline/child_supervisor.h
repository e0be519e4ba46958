// The one supervisor of a job's programs, for both front ends: it starts
// them from argument vectors, reads their messages (one classifier, the
// same clean lines for every front end, see message_lines.h) and, where the
// front end asks for it, the print filter's output; it stops them when the
// job is canceled (SIGTERM, then SIGKILL after a grace period) and reaps
// them, keeping how each ended.
//
// Supervise() runs in one thread, the front end's or one it made for it;
// Stop() may be called from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "job_context.h"
#include "message_lines.h"
#include "unique_fd.h"

// How long the programs get to end after a cancel before they are killed.
constexpr std::chrono::milliseconds kCancelGrace = std::chrono::seconds(10);

// Where the print filter's output goes when the supervisor carries it (the
// printer application's device).  Called from the supervising thread.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes the next bytes.  False with error set when they cannot go on.
  virtual bool Write(const char* pData, size_t nLength, std::string& error) = 0;
  // The output has ended.  False with error set.
  virtual bool Flush(std::string& error) = 0;
};

// How one program ended and what its messages said.
struct ChildOutcome {
  int nStatus = -1;       // exit status, 128 + signal when killed (ExitStatusText)
  long nCpuSeconds = 0;   // CPU time it used (user and system), whole seconds rounded up
  int nErrorLines = 0;    // error lines it wrote
  std::string lastError;  // the text of its last error line
  std::string damage;     // Ghostscript: its first report of a damaged document
  int nPages = -1;        // Ghostscript: the pages it put out, when it said (kPageCountLine)
};

class ChildSupervisor {
 public:
  explicit ChildSupervisor(JobContext& context, std::chrono::milliseconds grace = kCancelGrace)
      : m_context(context), m_grace(grace) {}
  // Kills what still runs and reaps it.
  ~ChildSupervisor();
  ChildSupervisor(const ChildSupervisor&) = delete;
  ChildSupervisor& operator=(const ChildSupervisor&) = delete;

  // Starts command with its standard error on a pipe the supervisor reads
  // (the command's nStderr is ignored).  Its lines are classified as from
  // source and logged with "label: " in front (nothing when the label is
  // empty).  Returns the program's index for Outcome(), or -1 with error
  // set; nothing is left open then.
  int Start(ChildCommand command, MessageSource source, const std::string& label, std::string& error);
  // Carries what arrives on output (the read end of the print filter's
  // standard output) to sink until it ends.  After a failed write the rest
  // is read and dropped, and the programs are stopped as for a cancel.
  void CarryOutput(qvposix::UniqueFd output, OutputSink& sink);

  // Runs until every program has ended and every pipe is at its end:
  // relays messages, carries output, stops the programs once the context
  // says the job is canceled, and reaps them.
  void Supervise();
  // Sends a signal to every program that still runs.
  void Stop(int nSignal);

  // How the program of that index ended (after Supervise).
  const ChildOutcome& Outcome(int nIndex) const { return m_children[static_cast<size_t>(nIndex)]->outcome; }
  // Whether the job's cancel reached the programs.
  bool Canceled() const { return m_bCanceled; }
  // Why the output could not go on; empty when it could.
  const std::string& OutputError() const { return m_outputError; }

 private:
  struct Child {
    std::atomic<pid_t> pid{-1};  // -1 once reaped
    MessageSource source = MessageSource::kPrintFilter;
    std::string label;
    qvposix::UniqueFd messages;  // closed at its end
    qvposix::UniqueFd pidFd;     // readable once the program ends; closed when reaped
    LineSplitter splitter;
    ChildOutcome outcome;
  };

  bool Running() const;
  void BeginStop();
  void ReadMessages(Child& child);
  void TakeLines(Child& child, const std::vector<std::string>& lines);
  void ReadOutput();
  void Reap(Child& child);

  JobContext& m_context;
  std::chrono::milliseconds m_grace;
  std::vector<std::unique_ptr<Child>> m_children;
  qvposix::UniqueFd m_output;
  OutputSink* m_pSink = nullptr;
  std::vector<char> m_buffer;
  std::string m_outputError;
  bool m_bStopping = false, m_bKilled = false;
  std::atomic<bool> m_bCanceled{false};
  std::chrono::steady_clock::time_point m_deadline;
};

// Starts the print filter and, for a document, Ghostscript rendering into
// it (pRenderer; nullptr for pages the front end writes itself):
// Ghostscript reads nothing on its standard input and writes PPM pages into
// the filter's; the filter writes the printer job to nFilterOutput (-1:
// the front end's own standard output).  For pages of the front end's,
// feed gets the end that writes into the filter.  The lines are labelled
// pszRenderLabel and pszFilterLabel.  Returns the indexes of the programs
// (renderer -1 when there is none), or false with error set; a program
// already started is then killed by the supervisor as it goes.
struct PrintPrograms {
  int nRenderer = -1;
  int nFilter = -1;
};
bool StartPrintPrograms(ChildSupervisor& supervisor, const ChildCommand* pRenderer, ChildCommand filter,
                        int nFilterOutput, const char* pszRenderLabel, const char* pszFilterLabel,
                        qvposix::UniqueFd* pFeed, PrintPrograms& programs, std::string& error);
