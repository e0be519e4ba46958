// Shared pieces of the fault tests: a scratch model directory (tiny paper
// tables, an rc file, an empty TMPDIR for the filter's temporary files),
// PPM pages, running the filter, and the two outcomes a cancelled job may
// have.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace faulttest {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

extern const std::string kFilterBin;
extern const std::string kUel;
extern const std::string kPlainTrailer;  // the job trailer without TITLE
extern const std::string kInfo;          // the "INFO: " line of a finished job
inline constexpr size_t kNulTailSize = 5768;

// A scratch directory holding paper tables with one A3 entry of the given
// page size, an rc file "[QV]" with the given settings (PageSize A3 unless
// named), and an empty directory "tmp" that is the filter's TMPDIR.
class JobFiles {
 public:
  JobFiles(int nWidth, int nHeight, const std::map<std::string, std::string>& settings);
  void SetRc(const std::map<std::string, std::string>& settings) const;
  std::vector<std::string> Args() const;
  std::string RcPath() const { return m_dir / "rc"; }
  std::string TmpDir() const { return m_dir / "tmp"; }
  std::string Path(const std::string& name) const { return m_dir / name; }
  // Entries left in the filter's TMPDIR.
  std::vector<std::string> TmpEntries() const;
  // Environment of a job: TMPDIR set, PASSWORD, OWNER and TITLE absent.
  Env JobEnv(Env extra = {}) const;
  // Runs the filter on input given on standard input.
  qvtest::RunResult Run(const std::string& input, Env extra = {}) const;

 private:
  qvtest::TempDir m_dir;
};

// A "P6" page whose pixels all differ from their neighbours.
std::string PpmHeader(int nWidth, int nHeight);
std::string PatternPixels(int nWidth, int nHeight, int nSeed);
std::string PatternPpm(int nWidth, int nHeight, int nSeed);

// The PJL job header of out: everything up to and including "RaS2".
std::string PjlHeaderOf(const std::string& out);

// Whether out is the cancelled form of the job full: a prefix of full, then
// 5768 zero bytes and the trailer.  Sets nPrefix to the prefix length.
bool IsCancelledForm(const std::string& out, const std::string& full, const std::string& trailer, size_t& nPrefix);

}  // namespace faulttest
