// The job-password of a job (held printing: the printer prints the job once
// the password is typed at its panel).
//
// The password is a secret of the job's owner.  PAPPL keeps what a client
// sends in the job group as job attributes, which every user reads with
// Get-Job-Attributes and which it saves in its spool, and ignores the
// operation group, where IPP puts job-password.  The request guard takes
// the password out of the request before PAPPL sees it (from either
// group) and leaves a mark in its place, kQvPasswordMark; the password
// itself is kept here, in memory only, for the job PAPPL then creates.
// A marked job whose password is gone (the server was restarted) is not
// printed without it.
#pragma once

#include <pappl/pappl.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

// The job attribute that marks a job submitted with a password.
inline constexpr const char* kQvPasswordMark = "qv-job-password-given";

// The text of a job-password attribute: octetString, as IPP defines it,
// or a text or name value, as some clients send it.
std::string JobPasswordText(ipp_attribute_t* pAttr);

class JobPasswords {
 public:
  // Keeps password for the next job this thread's request creates (the
  // request guard and PAPPL's job creation run in the client's thread).
  // An empty password forgets what an earlier request of the thread left.
  static void SetForThisRequest(std::string password);

  // Event callback (papplSystemSetEventCallback); data is the JobPasswords.
  // A job created in this thread takes the password set for the request;
  // a completed job's password is forgotten.
  static void EventCallback(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event,
                            void* pData);

  // The job's password into password (empty: the job has none).  False
  // with error when the job was submitted with a password that is no
  // longer known.  A job submitted over the local socket may carry its
  // password as a job attribute, which is used then.
  bool ForJob(pappl_job_t* job, std::string& password, std::string& error) const;

 private:
  using Key = std::pair<int, int>;  // printer id, job id
  mutable std::mutex m_mutex;
  std::map<Key, std::string> m_passwords;
};
