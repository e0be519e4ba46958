/*
 * Sets up a scratch model directory, runs the filter against it and takes its output apart. The
 * constructor lays down the tables, the tmp directory and the rc file; Args and JobEnv hand those
 * paths to a run, so a test may call SetRc between runs. The page builders keep no state: equal
 * sizes and seed give equal bytes, so whole outputs can be compared.
 */
#include "fault_support.h"

#include <dirent.h>
#include <sys/stat.h>

#include <stdexcept>

namespace faulttest {

const std::string kFilterBin = PWGFILTER_PATH;
const std::string kUel = "\033%-12345X";
// Must stay below kUel, since constants of one source file are initialised in the order they are
// written.
const std::string kPlainTrailer = kUel + kUel;
const std::string kInfo = "INFO: The printer is ready to print.\n";

JobFiles::JobFiles(int nWidth, int nHeight, const std::map<std::string, std::string>& settings) {
  std::string size = std::to_string(nWidth) + " " + std::to_string(nHeight);
  qvtest::WriteFile(m_dir / "paperinfij2", "PaperInf fault 300dpi pixels\nA3: " + size + "\n");
  qvtest::WriteFile(m_dir / "ImagingArea", "A3:\t9\t9\t833\t1182\n");
  qvtest::WriteFile(m_dir / "PaperDimension", "A3:\t842\t1191\n");
  if (mkdir(TmpDir().c_str(), 0700) != 0) throw std::runtime_error("mkdir tmp");
  SetRc(settings);
}

void JobFiles::SetRc(const std::map<std::string, std::string>& settings) const {
  std::string rc = "[QV]\n";
  // The default is added just when the caller names no PageSize, so the key is written once. The
  // map sorts the rest: Collate comes before Copies.
  if (!settings.count("PageSize")) rc += "PageSize=A3\n";
  for (const auto& [name, value] : settings) rc += name + "=" + value + "\n";
  qvtest::WriteFile(RcPath(), rc);
}

std::vector<std::string> JobFiles::Args() const { return {"-pi", m_dir / "paperinfij2", "-rc", RcPath()}; }

std::vector<std::string> JobFiles::TmpEntries() const {
  std::vector<std::string> entries;
  if (DIR* pDir = opendir(TmpDir().c_str())) {
    while (dirent* pEntry = readdir(pDir)) {
      std::string name = pEntry->d_name;
      if (name != "." && name != "..") entries.push_back(name);
    }
    closedir(pDir);
  }
  return entries;
}

Env JobFiles::JobEnv(Env extra) const {
  Env env = {{"PASSWORD", std::nullopt}, {"OWNER", std::nullopt}, {"TITLE", std::nullopt}, {"TMPDIR", TmpDir()}};
  // Extra entries go last, so a TITLE given by a test follows the entry that removes it.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

qvtest::RunResult JobFiles::Run(const std::string& input, Env extra) const {
  qvtest::RunOptions options;
  options.stdinData = input;
  options.bCloseStdin = input.empty();
  options.env = JobEnv(std::move(extra));
  return qvtest::RunProgram(kFilterBin, Args(), options);
}

std::string PpmHeader(int nWidth, int nHeight) {
  return "P6\n" + std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n255\n";
}

std::string PatternPixels(int nWidth, int nHeight, int nSeed) {
  std::string pixels;
  for (int y = 0; y < nHeight; ++y)
    for (int x = 0; x < nWidth; ++x) {
      // The third byte stays within 1 to 200, so no pixel is pure white. With x 1, y 0 and seed 1
      // the bytes are 38, 2 and 3.
      pixels.push_back(static_cast<char>(x * 7 + nSeed * 31));
      pixels.push_back(static_cast<char>(y * 13 + x + nSeed));
      pixels.push_back(static_cast<char>(1 + ((x + y + nSeed) % 200)));
    }
  return pixels;
}

std::string PatternPpm(int nWidth, int nHeight, int nSeed) {
  return PpmHeader(nWidth, nHeight) + PatternPixels(nWidth, nHeight, nSeed);
}

std::string PjlHeaderOf(const std::string& out) {
  size_t nSync = out.find("RaS2");
  return nSync == std::string::npos ? std::string() : out.substr(0, nSync + 4);
}

bool IsCancelledForm(const std::string& out, const std::string& full, const std::string& trailer, size_t& nPrefix) {
  const std::string tail = std::string(kNulTailSize, '\0') + trailer;
  // The size test comes first because the subtraction is unsigned. With the 18-byte plain trailer
  // the tail is 5786 bytes, so 5886 bytes of output leave a prefix of 100.
  if (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0) return false;
  nPrefix = out.size() - tail.size();
  return nPrefix <= full.size() && full.compare(0, nPrefix, out, 0, nPrefix) == 0;
}

}  // namespace faulttest
