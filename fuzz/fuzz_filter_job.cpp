// Fuzz target: the whole print filter on random job input with random
// settings.  The settings (paper size and its geometry, copies, collate,
// colour, duplex, blank-page skipping, the PJL environment) are written
// as an rc file and paper tables and loaded as the filter loads them; the
// job input is either raw bytes or pages built from the fuzzed bytes with
// headers that are mostly right.  Whatever the input:
//   - the job ends with status 0 or 1, and status 1 writes nothing;
//   - status 0 writes a complete job that the job inspector reads from
//     its PJL header to its trailer without a fault;
//   - no temporary raster file is left behind.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "job_driver.h"
#include "job_settings.h"
#include "job_walker.h"

namespace {

const std::string g_Dir = qvfuzz::ScratchDir();
const std::string g_TmpDir = g_Dir + "/tmp";
const std::string g_RcPath = g_Dir + "/rc";
const std::string g_PaperInf = g_Dir + "/paperinfij2";
qvfuzz::CapturedStdout g_Stdout;
int g_InputFd = qvfuzz::MemoryFile("input");
FILE* g_DevNull = std::fopen("/dev/null", "w");

const char* const kPageSizes[] = {"A4", "A3", "Letter", "EnvChou3", "QvA4_B", "Executive", "EnvDL"};
const char* const kColorModes[] = {"Auto", "FullColor", "Mono"};
const char* const kDuplexModes[] = {"None", "DuplexTumble", "DuplexNoTumble"};
const char* const kOnOff[] = {"OFF", "ON"};

bool DirIsEmpty(const std::string& path) {
  DIR* pDir = opendir(path.c_str());
  if (pDir == nullptr) qvfuzz::Fail("opendir");
  int nEntries = 0;
  while (dirent* pEntry = readdir(pDir)) nEntries += pEntry->d_name[0] != '.';
  closedir(pDir);
  return nEntries == 0;
}

// An environment variable from the fuzzed bytes, or none.
void SetVariable(FuzzedDataProvider& fdp, const char* pszName) {
  if (fdp.ConsumeBool())
    setenv(pszName, fdp.ConsumeRandomLengthString(24).c_str(), 1);
  else
    unsetenv(pszName);
}

// Page dimensions: mostly small, now and then degenerate or wide.
void PickGeometry(FuzzedDataProvider& fdp, int& nWidth, int& nHeight) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      nWidth = fdp.ConsumeIntegralInRange<int>(-3, 0);
      nHeight = fdp.ConsumeIntegralInRange<int>(-3, 5);
      break;
    case 1:
      nWidth = fdp.ConsumeIntegralInRange<int>(1, 5);
      nHeight = fdp.ConsumeIntegralInRange<int>(-3, 0);
      break;
    case 2:
      nWidth = fdp.ConsumeIntegralInRange<int>(7000, 8000);
      nHeight = fdp.ConsumeIntegralInRange<int>(1, 2);
      break;
    default:
      nWidth = fdp.ConsumeIntegralInRange<int>(1, 40);
      nHeight = fdp.ConsumeIntegralInRange<int>(1, 40);
      break;
  }
}

// Pages built from the fuzzed bytes: a header (now and then damaged), then
// pixels from a small palette; the last page may be cut short.
std::string BuildPages(FuzzedDataProvider& fdp, int nWidth, int nHeight) {
  std::string input;
  int nPages = fdp.ConsumeIntegralInRange<int>(1, 3);
  size_t nPageBytes = nWidth > 0 && nHeight > 0 ? size_t(nWidth) * nHeight * 3 : 0;
  for (int p = 0; p < nPages; ++p) {
    std::string header = "P6\n" + std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n255\n";
    if (fdp.ConsumeIntegralInRange<int>(0, 7) == 0) header.insert(3, "# comment\n");
    if (fdp.ConsumeIntegralInRange<int>(0, 15) == 0)
      header[fdp.ConsumeIntegralInRange<size_t>(0, header.size() - 1)] = fdp.ConsumeIntegral<char>();
    input += header;
    uint8_t aPalette[2][3] = {{0xFF, 0xFF, 0xFF}, {0, 0, 0}};
    for (auto& color : aPalette)
      for (uint8_t& c : color) c = fdp.ConsumeIntegral<uint8_t>();
    if (fdp.ConsumeBool()) aPalette[0][0] = aPalette[0][1] = aPalette[0][2] = 0xFF;
    size_t nBytes = nPageBytes;
    if (p == nPages - 1 && fdp.ConsumeIntegralInRange<int>(0, 3) == 0)
      nBytes = fdp.ConsumeIntegralInRange<size_t>(0, nPageBytes);
    std::string pixels;
    while (pixels.size() < nBytes) {
      const uint8_t* pColor = aPalette[fdp.ConsumeBool() ? 1 : 0];
      size_t nRun = fdp.ConsumeIntegralInRange<size_t>(1, 64);
      for (size_t k = 0; k < nRun; ++k) pixels.append(reinterpret_cast<const char*>(pColor), 3);
    }
    pixels.resize(nBytes);
    input += pixels;
  }
  return input;
}

int Init() {
  mkdir(g_TmpDir.c_str(), 0700);
  setenv("TMPDIR", g_TmpDir.c_str(), 1);
  return 0;
}
const int g_Init = Init();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  FuzzedDataProvider fdp(pData, nSize);

  // Settings, written as the model's files.
  const char* pszPageSize = fdp.PickValueInArray(kPageSizes);
  int nWidth = 0, nHeight = 0;
  PickGeometry(fdp, nWidth, nHeight);
  std::string rc = "[fuzz]\nPageSize=" + std::string(pszPageSize) + "\n";
  rc += "Copies=" + std::to_string(fdp.ConsumeIntegralInRange<int>(-1, 4)) + "\n";
  rc += "Collate=" + std::string(fdp.PickValueInArray(kOnOff)) + "\n";
  rc += "QVMonoColor=" + std::string(fdp.PickValueInArray(kColorModes)) + "\n";
  rc += "QVDuplex=" + std::string(fdp.PickValueInArray(kDuplexModes)) + "\n";
  rc += "QVSkipBlank=" + std::string(fdp.PickValueInArray(kOnOff)) + "\n";
  qvfuzz::WriteWholeFile(g_RcPath, rc);
  const std::string entry = std::string(pszPageSize) + ":";
  qvfuzz::WriteWholeFile(g_PaperInf, "PaperInf fuzz 300dpi pixels\n" + entry + " " + std::to_string(nWidth) + " " +
                                         std::to_string(nHeight) + "\n");
  const bool bArea = fdp.ConsumeBool();
  const bool bDimension = !bArea || fdp.ConsumeBool();
  qvfuzz::WriteWholeFile(g_Dir + "/ImagingArea", bArea ? entry + "\t9\t9\t586\t833\n" : "");
  qvfuzz::WriteWholeFile(g_Dir + "/PaperDimension", bDimension ? entry + "\t595\t842\n" : "");
  SetVariable(fdp, "TITLE");
  SetVariable(fdp, "OWNER");
  SetVariable(fdp, "PASSWORD");

  std::string input = fdp.ConsumeBool() ? BuildPages(fdp, nWidth, nHeight) : fdp.ConsumeRemainingBytesAsString();
  qvfuzz::FillMemoryFile(g_InputFd, input.data(), input.size());

  ResetRcInfo();
  Job job;
  job.settings.fpInput = fdopen(dup(g_InputFd), "rb");
  job.settings.pszRcPath = g_RcPath.c_str();
  job.settings.pszPaperInfPath = g_PaperInf.c_str();
  if (job.settings.fpInput == nullptr) qvfuzz::Fail("fdopen");
  if (LoadFilterSettings(job.settings) != 0) qvfuzz::Fail("LoadFilterSettings");

  g_Stdout.Begin();
  int nStatus = PrintJob(job, STDOUT_FILENO);
  std::fclose(job.settings.fpInput);
  std::string out = g_Stdout.Output();

  QVFUZZ_CHECK(nStatus == 0 || nStatus == 1);
  QVFUZZ_CHECK(DirIsEmpty(g_TmpDir));
  if (nStatus == 1) {
    QVFUZZ_CHECK(out.empty());
    return 0;
  }
  const std::string kUel = "\033%-12345X";
  QVFUZZ_CHECK(out.rfind(kUel + "@PJL \n", 0) == 0);
  const char* pszTitle = getenv("TITLE");
  std::string trailer = kUel;
  if (pszTitle != nullptr && *pszTitle != '\0') {
    std::string title;
    for (const char* p = pszTitle; *p; ++p)
      if (static_cast<unsigned char>(*p) >= 0x20 && *p != '"') title += *p;
    trailer += "@PJL EOJ NAME=\"" + title + "\"\r\n";
  }
  trailer += kUel;
  QVFUZZ_CHECK(out.size() >= trailer.size() && out.compare(out.size() - trailer.size(), trailer.size(), trailer) == 0);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  QVFUZZ_CHECK(InspectJob(bytes, "job", InspectOptions{}, g_DevNull, g_DevNull) == kInspectComplete);
  return 0;
}
