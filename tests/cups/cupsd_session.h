// A cupsd of the test's own: its configuration, spool, log and state
// directories in a scratch directory, listening on a free loopback port
// only, with our ServerBin, and started and stopped by the test.
#pragma once

#include <cups/ipp.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "cups_test_support.h"
#include "run_program.h"

namespace cupstest {

class CupsdSession {
 public:
  explicit CupsdSession(const ServerBin& serverBin);
  ~CupsdSession();
  CupsdSession(const CupsdSession&) = delete;
  CupsdSession& operator=(const CupsdSession&) = delete;

  // True once cupsd accepts connections; otherwise error() says why.
  bool Running() const { return m_pid > 0 && m_bReady; }
  const std::string& Error() const { return m_error; }

  // Runs a CUPS client program (lp, lpadmin, cancel, lpstat) against this
  // server.
  qvtest::RunResult Client(const std::string& program, const std::vector<std::string>& args) const;
  // Submits a job with lp; returns its id, or 0.
  int Submit(const std::string& queue, const std::vector<std::string>& lpArgs) const;
  // The job's state (IPP job-state: 3 pending ... 7 canceled, 8 aborted,
  // 9 completed), or 0 when it cannot be asked.
  int JobState(int nJobId) const;
  // The job's job-impressions-completed, as the scheduler counted the
  // filters' pages; -1 when it cannot be asked.
  int ImpressionsCompleted(int nJobId) const;
  // Waits until the job's state satisfies the predicate; false on timeout.
  bool WaitJobState(int nJobId, bool (*pfnDone)(int), int nTimeoutMs) const;

  std::string DevicePath(const std::string& name) const { return m_root / ("out/" + name); }
  std::string SpoolTmp() const { return m_root / "spool/tmp"; }
  std::string ErrorLog() const;
  std::string PageLog() const;

 private:
  // An integer attribute of the job, or nMissing when it cannot be asked.
  int JobInteger(int nJobId, const char* pszName, ipp_tag_t tag, int nMissing) const;

  qvtest::TempDir m_root;
  int m_nPort = 0;
  pid_t m_pid = -1;
  bool m_bReady = false;
  std::string m_error;
};

}  // namespace cupstest
