// Job passwords kept out of PAPPL's job attributes.
#include "job_passwords.h"

namespace {

// The password the guard took from the request this thread handles.
thread_local std::string t_requestPassword;

}  // namespace

std::string JobPasswordText(ipp_attribute_t* pAttr) {
  if (ippGetValueTag(pAttr) == IPP_TAG_STRING) {
    int nLength = 0;
    const void* pData = ippGetOctetString(pAttr, 0, &nLength);
    // An octetString carries its own length and need not end in a zero byte, so the length bounds
    // the copy.
    return pData != nullptr && nLength > 0 ? std::string(static_cast<const char*>(pData), static_cast<size_t>(nLength))
                                           : std::string();
  }
  const char* pszText = ippGetString(pAttr, 0, nullptr);
  return pszText != nullptr ? pszText : "";
}

// The variable is thread-local, so no lock is needed; an empty argument overwrites a leftover that
// the next job would otherwise take.
void JobPasswords::SetForThisRequest(std::string password) { t_requestPassword = std::move(password); }

void JobPasswords::EventCallback(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                                 pappl_event_t event, void* pData) {
  (void)system;
  if (job == nullptr || printer == nullptr) return;
  JobPasswords& passwords = *static_cast<JobPasswords*>(pData);
  const Key key{papplPrinterGetID(printer), papplJobGetID(job)};
  if (event == PAPPL_EVENT_JOB_CREATED && !t_requestPassword.empty()) {
    const std::lock_guard<std::mutex> lock(passwords.m_mutex);
    passwords.m_passwords[key] = std::move(t_requestPassword);
    // A moved-from string has no specified content; clearing it keeps a second job created by this
    // thread from taking a password too.
    t_requestPassword.clear();
  } else if (event == PAPPL_EVENT_JOB_COMPLETED) {
    const std::lock_guard<std::mutex> lock(passwords.m_mutex);
    passwords.m_passwords.erase(key);
  }
}

bool JobPasswords::ForJob(pappl_job_t* job, std::string& password, std::string& error) const {
  password.clear();
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_passwords.find({papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)});
    if (it != m_passwords.end()) {
      password = it->second;
      return true;
    }
  }
  // Reached only when the map holds no password for the job: the mark then proves one was given,
  // so the call fails instead of reporting a job without one.
  if (papplJobGetAttribute(job, kQvPasswordMark) != nullptr) {
    error = "the job's password was lost when the server restarted; the job is not printed without it";
    return false;
  }
  // Without this attribute the password stays empty, which still counts as success.
  if (ipp_attribute_t* pAttr = papplJobGetAttribute(job, "job-password")) password = JobPasswordText(pAttr);
  return true;
}
