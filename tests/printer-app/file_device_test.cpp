// file: devices as a server's jobs meet them: every job writes a new file
// of its own, named with its id, whether the device URI names a folder or
// a file (which need not exist yet); no job writes into, empties or
// replaces the file of another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

class FileDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ("", cupstest::MakePdf(cupstest::SamplePostScript(1), m_docs / "page.pdf"));
    qvtest::WriteFile(m_docs / "bad.pdf", "%PDF-1.4\nthis is no PDF\n");
    std::string error;
    ASSERT_TRUE(m_app.Start(error)) << error;
  }

  // Prints the document and waits for the job's end; the job's id, or 0
  // (with the refusal in refusal).
  int PrintAndWait(const std::string& printer, const std::string& document, const std::string& jobName,
                   JobStatus& status, std::string& refusal) {
    const int nJob = m_app.Print(printer, m_docs / document, "application/pdf", "alice", jobName, {}, refusal);
    if (nJob != 0) status = m_app.WaitJobEnd(printer, nJob);
    return nJob;
  }

  // The file holds one whole printer job of one page.
  static void ExpectWholeJob(const std::string& file) {
    const cupstest::DecodedJob job = cupstest::DecodeJob(qvtest::ReadFile(file));
    EXPECT_TRUE(job.ok) << file << ": " << job.error;
    EXPECT_EQ(1u, job.pages.size()) << file;
  }

  qvtest::TempDir m_docs;
  AppSession m_app;
};

// A folder: two jobs of the same name get two files, each with its id and
// each decoding alone; a file already there under the next job's name (an
// earlier state's job of that id) is kept, the job's file gets "-2".
TEST_F(FileDeviceTest, FolderGivesEveryJobANewFile) {
  std::string error;
  ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  const std::string dir = m_app.DeviceDir("qv");
  JobStatus first, second;
  const int nFirst = PrintAndWait("qv", "page.pdf", "Untitled", first, error);
  ASSERT_NE(0, nFirst) << error;
  ASSERT_EQ(IPP_JSTATE_COMPLETED, first.nState) << first.message;
  const std::string earlier = dir + "/job-" + std::to_string(nFirst + 1) + "-Untitled.prn";
  qvtest::WriteFile(earlier, "an earlier job");
  const int nSecond = PrintAndWait("qv", "page.pdf", "Untitled", second, error);
  ASSERT_EQ(nFirst + 1, nSecond) << error;
  ASSERT_EQ(IPP_JSTATE_COMPLETED, second.nState) << second.message;

  const std::string firstFile = dir + "/job-" + std::to_string(nFirst) + "-Untitled.prn";
  const std::string secondFile = dir + "/job-" + std::to_string(nSecond) + "-Untitled-2.prn";
  EXPECT_EQ(std::vector<std::string>({firstFile, secondFile, earlier}), m_app.DeviceFiles("qv"));
  EXPECT_EQ("an earlier job", qvtest::ReadFile(earlier));
  ExpectWholeJob(firstFile);
  ExpectWholeJob(secondFile);
}

// A URI naming a file that does not exist yet is taken; each job writes
// "<stem>-<id>.<ext>" next to it, never into it, and each file decodes
// alone.  A file: URI naming a file outside the allowed folder is still
// refused, with the reason, and nothing is made there.
TEST_F(FileDeviceTest, NamedFileGivesEveryJobANewFileNextToIt) {
  const std::string dir = m_app.DeviceDir("named");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  std::string error;
  ASSERT_TRUE(m_app.AddPrinter("named", error, "file://" + dir + "/job.prn")) << error;
  std::vector<std::string> expected = {dir + "/job.prn"};
  for (int k = 0; k < 2; ++k) {
    JobStatus status;
    const int nJob = PrintAndWait("named", "page.pdf", "Untitled", status, error);
    ASSERT_NE(0, nJob) << error;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, status.nState) << status.message;
    expected.push_back(dir + "/job-" + std::to_string(nJob) + ".prn");
  }
  std::vector<std::string> files = m_app.DeviceFiles("named");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, files);
  EXPECT_EQ("", qvtest::ReadFile(dir + "/job.prn"));
  for (const std::string& file : files) {
    if (file != dir + "/job.prn") ExpectWholeJob(file);
  }

  qvtest::TempDir outside;
  EXPECT_FALSE(m_app.AddPrinter("outside", error, "file://" + outside.path() + "/job.prn"));
  EXPECT_NE(std::string::npos, error.find("file-device-directory")) << error;
  struct stat info;
  EXPECT_NE(0, stat((outside / "job.prn").c_str(), &info));
}

// An aborted job leaves every earlier file as it was, on a folder and on a
// named file.  A job whose name would make PAPPL's own opening of a folder
// device empty a file (another job's, or one already there) is refused,
// and that file is kept.
TEST_F(FileDeviceTest, NoJobEmptiesAnEarlierFile) {
  std::string error;
  ASSERT_TRUE(m_app.AddPrinter("qv", error)) << error;
  const std::string named = m_app.DeviceDir("named");
  ASSERT_EQ(0, mkdir(named.c_str(), 0700));
  ASSERT_TRUE(m_app.AddPrinter("named", error, "file://" + named + "/out.pwg")) << error;
  const std::string notes = m_app.DeviceDir("qv") + "/notes.prn";
  qvtest::WriteFile(notes, "the administrator's notes");

  int nQvDone = 0;
  for (const std::string printer : {"qv", "named"}) {
    SCOPED_TRACE(printer);
    JobStatus done, aborted;
    const int nDone = PrintAndWait(printer, "page.pdf", "report", done, error);
    ASSERT_NE(0, nDone) << error;
    ASSERT_EQ(IPP_JSTATE_COMPLETED, done.nState) << done.message;
    if (nQvDone == 0) nQvDone = nDone;
    const std::vector<std::string> files = m_app.DeviceFiles(printer);
    std::vector<std::string> contents;
    for (const std::string& file : files) contents.push_back(qvtest::ReadFile(file));

    ASSERT_NE(0, PrintAndWait(printer, "bad.pdf", "report", aborted, error)) << error;
    EXPECT_EQ(IPP_JSTATE_ABORTED, aborted.nState) << aborted.message;
    for (size_t k = 0; k < files.size(); ++k) EXPECT_EQ(contents[k], qvtest::ReadFile(files[k])) << files[k];
    // Beside them at most the aborted job's own file.
    EXPECT_LE(m_app.DeviceFiles(printer).size(), files.size() + 1);
  }
  const std::string doneName = "job-" + std::to_string(nQvDone) + "-report";
  const std::string doneFile = m_app.DeviceDir("qv") + "/" + doneName + ".prn";
  const std::string kept = qvtest::ReadFile(doneFile);
  ASSERT_NE("", kept);
  for (const std::string& name : {doneName, std::string("notes"), std::string("job-99-later")}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> before = m_app.DeviceFiles("qv");
    JobStatus status;
    EXPECT_EQ(0, PrintAndWait("qv", "page.pdf", name, status, error));
    EXPECT_NE(std::string::npos, error.find("would empty")) << error;
    EXPECT_EQ(before, m_app.DeviceFiles("qv"));
  }
  EXPECT_EQ(kept, qvtest::ReadFile(doneFile));
  EXPECT_EQ("the administrator's notes", qvtest::ReadFile(notes));
}

}  // namespace
}  // namespace apptest
