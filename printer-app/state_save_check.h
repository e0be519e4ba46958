// A save of the state that failed is seen, and the last good state kept.
//
// PAPPL 1.3.1's papplSystemSaveState checks none of its writes nor the
// closing of the file: on a full disk it writes the state file empty or cut
// short and still returns true, without a word in the log.  Saved over the
// last state, this loses every printer and job at the next start (and the
// recovery then removes their documents as those of no job).  It also
// writes each waiting job's attributes file ("p…j…-….ipp" in the spool) in
// place, so that a full disk empties the attributes of every waiting job,
// and it leaves out the job line of a job whose attributes file it cannot
// create.  (All so up to PAPPL 1.4.11; no PAPPL issue covers them.)
//
// The application therefore checks what PAPPL wrote before it replaces the
// state file (state_file.h): the text must end where a whole state ends,
// name every printer that existed through the save and hold a job line for
// every job of each.  The attributes files are moved aside before PAPPL
// writes and put back unless the save succeeded and PAPPL's new file reads
// whole.
#pragma once

#include <pappl/pappl.h>

#include <map>
#include <string>
#include <vector>

// The printers and their numbers of jobs, at one moment.
using StateObjects = std::map<int, int>;  // printer id -> jobs

// The printers and job counts of the system (takes each printer's lock
// briefly; call with no lock of PAPPL's held).
StateObjects StateObjectsOf(pappl_system_t* system);

// Whether text, as papplSystemSaveState wrote it between the two looks
// before and after, is a whole state: it ends after a printer's section or
// after the system's lines, it names every printer of both looks, and each
// such printer's section has at least as many job lines as the fewer of the
// two looks counted.  False with error set (a sentence for the log).
bool StateTextWhole(const std::string& text, const StateObjects& before, const StateObjects& after, std::string& error);

// The jobs' attributes files of the spool, moved aside ("….ipp.kept") for
// the time of a save.
class KeptJobAttributes {
 public:
  // Moves every attributes file of spoolDir aside.
  explicit KeptJobAttributes(std::string spoolDir);
  // Puts back each file moved aside unless bSaved and PAPPL wrote a whole
  // new one, or bSaved and PAPPL wrote none (the job has ended).
  void Settle(bool bSaved);
  ~KeptJobAttributes() { Settle(false); }
  KeptJobAttributes(const KeptJobAttributes&) = delete;
  KeptJobAttributes& operator=(const KeptJobAttributes&) = delete;

 private:
  std::string m_spoolDir;
  std::vector<std::string> m_names;  // the attributes files moved aside
};

// At start, before the state loads: an attributes file left aside by a
// server that died while it saved is put back where its job's file is
// missing or not whole, and removed otherwise.
void RestoreKeptJobAttributes(const std::string& spoolDir);
