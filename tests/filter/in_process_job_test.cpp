// The filter's core run inside the test process on a descriptor given to
// it, as a program embedding it would: a file and a pipe get the same
// bytes as the program writes to its standard output, job after job in
// one process (nothing of one job may leak into the next), and a pipe
// whose reader has gone is reported as a failed job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "filter_test_support.h"
#include "job_driver.h"
#include "job_settings.h"
#include "qvfiletool.h"

namespace filtertest {
namespace {

class InProcessJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TITLE");
    unsetenv("OWNER");
    unsetenv("PASSWORD");
  }

  // Runs the core on input with the settings and paper tables of files,
  // writing the printer job to fdOut.  Returns PrintJob's status.
  int16_t RunCore(const FilterJob& files, const std::string& input, int fdOut) {
    const std::string inputPath = m_tmp / "input.ppm";
    qvtest::WriteFile(inputPath, input);
    ResetRcInfo();
    Job job;
    const std::string paperInf = files.PaperInfPath();
    job.settings.pszPaperInfPath = paperInf.c_str();
    job.settings.fpInput = std::fopen(inputPath.c_str(), "rb");
    EXPECT_NE(job.settings.fpInput, nullptr);
    if (job.settings.fpInput == nullptr) return -1;
    const std::string rcPath = files.RcPath();
    job.settings.pszRcPath = rcPath.c_str();
    EXPECT_EQ(LoadFilterSettings(job.settings), 0);
    // The job's temporary files go to the spool directory.
    job.settings.pszTmpDir = m_spool.path().c_str();
    int16_t nStatus = PrintJob(job, fdOut);
    std::fclose(job.settings.fpInput);
    std::remove(inputPath.c_str());
    return nStatus;
  }

  qvtest::TempDir m_tmp;    // input and output files
  qvtest::TempDir m_spool;  // TMPDIR of the jobs: their temporary raster files
};

// Three pages (the last one cut short) that cross chunk boundaries.
std::string ThreePages(int nWidth, int nHeight) {
  std::string last = Ppm(PatternImage(nWidth, nHeight, 3));
  return Ppm(PatternImage(nWidth, nHeight, 1)) + Ppm(SolidImage(nWidth, nHeight, Rgb(255, 255, 255))) +
         last.substr(0, last.size() - size_t(nWidth) * 7);
}

TEST_F(InProcessJobTest, FileGetsTheProgramsBytesJobAfterJob) {
  struct Case {
    const char* pszName;
    const char* pszPaper;  // A4 is turned a quarter, A3 is sent upright
    std::map<std::string, std::string> rc;
  } cases[] = {
      {"turned, copies, duplex", "A4", {{"Copies", "2"}, {"Collate", "OFF"}, {"QVDuplex", "DuplexNoTumble"}}},
      {"upright, sent while read, gray", "A3", {{"QVMonoColor", "Mono"}}},
      {"blank pages dropped, copies", "A3", {{"QVSkipBlank", "ON"}, {"Copies", "3"}, {"Collate", "OFF"}}},
  };
  const std::string input = ThreePages(300, 700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    FilterJob files;
    files.SetPaper(c.pszPaper, 300, 700);
    files.SetRc(c.rc);
    qvtest::RunResult program = files.Run(input);
    ASSERT_EQ(program.nExit, 0) << program.err;

    for (int nRun = 0; nRun < 2; ++nRun) {
      const std::string outPath = m_tmp / "job.prn";
      int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(RunCore(files, input, fd), 0);
      close(fd);
      EXPECT_TRUE(qvtest::ReadFile(outPath) == program.out) << "run " << nRun + 1;
      std::remove(outPath.c_str());
      EXPECT_TRUE(m_spool.List().empty());
    }
  }
}

TEST_F(InProcessJobTest, PipeOutput) {
  FilterJob files;
  files.SetPaper("A4", 400, 500);
  files.SetRc({{"Copies", "2"}, {"Collate", "OFF"}});
  const std::string input = ThreePages(400, 500);
  qvtest::RunResult program = files.Run(input);
  ASSERT_EQ(program.nExit, 0) << program.err;

  // A reader drains the pipe while the core writes far more than it holds.
  int afd[2];
  ASSERT_EQ(pipe2(afd, O_CLOEXEC), 0);
  std::string out;
  std::thread reader([&] {
    char aBuffer[65536];
    for (ssize_t n; (n = read(afd[0], aBuffer, sizeof aBuffer)) > 0;) out.append(aBuffer, size_t(n));
  });
  int16_t nStatus = RunCore(files, input, afd[1]);
  close(afd[1]);
  reader.join();
  close(afd[0]);
  EXPECT_EQ(nStatus, 0);
  EXPECT_TRUE(out == program.out) << out.size() << " bytes, the program wrote " << program.out.size();

  // The reader is gone: the job fails with status 1 and leaves no file.
  ASSERT_EQ(pipe2(afd, O_CLOEXEC), 0);
  close(afd[0]);
  EXPECT_EQ(RunCore(files, input, afd[1]), 1);
  close(afd[1]);
  EXPECT_TRUE(m_spool.List().empty());
}

}  // namespace
}  // namespace filtertest
