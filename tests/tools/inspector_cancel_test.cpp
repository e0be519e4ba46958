// The inspector on jobs that the filter cancelled: everything sent before
// the cancel, 5768 zero bytes, the trailer.  Such a job is reported as
// cancelled at the page the zero bytes cut off (exit status 4), not as
// truncated; a job that only looks like it stays malformed.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "inspector_fixture.h"
#include "process_session.h"

namespace qvtest {
namespace {

const std::string kZeros(5768, '\0');

// A two-page A3 job (pages sent upright) from the filter, and where its
// pages and trailer begin.
struct FilterJob {
  std::string data;
  size_t nPage1 = 0, nPage2 = 0, nTrailer = 0;
};

FilterJob MakeJob(bool bTitle) {
  SmallModel model;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  if (bTitle) env.push_back({"TITLE", "Cut short"});
  RunResult filter = model.Print(SmallModel::Document(), "PageSize=A3\n", env);
  EXPECT_EQ(filter.nExit, 0) << filter.err;
  FilterJob job{filter.out};
  job.nPage1 = FindRasterStart(job.data) + 4;
  job.nPage2 = job.data.find("PwgRaster", job.nPage1 + 9);
  job.nTrailer = job.data.rfind(kUelText, job.data.rfind(kUelText) - 1);
  if (!bTitle) job.nTrailer = job.data.size() - 2 * kUelText.size();
  return job;
}

// The job as the filter ends it when a cancel comes after nCut bytes.
std::string CancelledAt(const FilterJob& job, size_t nCut) {
  return job.data.substr(0, nCut) + kZeros + job.data.substr(job.nTrailer);
}

TEST(InspectorCancel, ACancelledJobIsReportedAtThePageItCutOff) {
  for (bool bTitle : {true, false}) {
    const FilterJob job = MakeJob(bTitle);
    ASSERT_NE(job.nPage2, std::string::npos);
    ASSERT_LT(job.nPage2 + 1796 + 100, job.nTrailer);
    struct Case {
      const char* pszName;
      size_t nCut;
      std::string ending;  // the report's last line
      std::string detail;  // a line the report holds ("" for none)
    };
    const size_t nMiddle = (job.nPage2 + 1796 + job.nTrailer) / 2;
    const std::vector<Case> cases = {
        {"before the first page", job.nPage1, "0 pages complete; the job was cancelled before page 1.", ""},
        {"in the first page's header", job.nPage1 + 100, "0 pages complete; the job was cancelled during page 1.",
         "Page 1 (header at offset " + std::to_string(job.nPage1) + "): cut off after 100 of 1796 header bytes"},
        {"between the pages", job.nPage2, "1 page complete; the job was cancelled before page 2.", ""},
        {"in the second page's lines", nMiddle, "1 page complete; the job was cancelled during page 2.",
         "  Raster        cut off after "},
        {"after the second page's first byte", job.nPage2 + 1797,
         "1 page complete; the job was cancelled during page 2.", "  Raster        cut off after 0 of 211 lines"},
        {"after the last page", job.nTrailer, "2 pages complete; the job was cancelled before page 3.", ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pszName) + (bTitle ? ", with a title" : ""));
      TempDir dir;
      const RunResult result = Inspect(CancelledAt(job, c.nCut), {"-f", "pnm", "-o", dir.path()});
      EXPECT_EQ(result.nExit, 4) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(result.out.ends_with("\n" + c.ending + "\n")) << result.out;
      EXPECT_NE(result.out.find("\nCancel sequence at offset " + std::to_string(c.nCut) + ": 5768 zero bytes\n"),
                std::string::npos)
          << result.out;
      EXPECT_NE(result.out.find("\nPJL job trailer\n  "), std::string::npos);
      if (!c.detail.empty()) {
        EXPECT_NE(result.out.find(c.detail), std::string::npos) << result.out;
      }
      // Only the pages that came whole are written as images.
      const size_t nWhole = c.ending[0] - '0';
      EXPECT_EQ(dir.List().size(), nWhole);
    }
    // A cut inside the lines names how many came.
    std::smatch match;
    const std::string report = Inspect(CancelledAt(job, nMiddle)).out;
    ASSERT_TRUE(std::regex_search(report, match, std::regex("cut off after ([0-9]+) of 211 lines, ([0-9]+) bytes")));
    EXPECT_GT(std::stoi(match[1]), 0);
    EXPECT_LT(std::stoi(match[1]), 211);
    EXPECT_EQ(std::stoul(match[2]), nMiddle - job.nPage2 - 1796);
  }
}

// Near misses of the cancel sequence are faults, as before: a zero tail
// one byte short, something after the trailer, no trailer at all.
TEST(InspectorCancel, OnlyTheExactSequenceCounts) {
  const FilterJob job = MakeJob(true);
  const size_t nCut = (job.nPage2 + 1796 + job.nTrailer) / 2;
  const std::string prefix = job.data.substr(0, nCut);
  const std::string trailer = job.data.substr(job.nTrailer);
  for (const std::string& data : {prefix + kZeros.substr(1) + trailer, prefix + kZeros + trailer + "x", prefix + kZeros,
                                  prefix + kZeros + kUelText + "@PJL EOJ"}) {
    const RunResult result = Inspect(data);
    EXPECT_EQ(result.nExit, 1) << result.out;
    EXPECT_NE(result.err, "");
    EXPECT_EQ(result.out.find("cancelled"), std::string::npos) << result.out;
  }
  // The complete job stays complete.
  EXPECT_EQ(Inspect(job.data).nExit, 0);
}

// The filter itself cancelled by SIGTERM while it reads the second page: it
// sends a page once it has read all of it, so the cancel sequence follows
// the first page.
TEST(InspectorCancel, AJobTheFilterCancelledIsReportedAsCancelled) {
  TempDir dir;
  WriteFile(dir / "paperinfij2", "PaperInf test 18dpi pixels\nA3: 149 211\n");
  for (const char* pszTable : {"ImagingArea", "PaperDimension"}) {
    WriteFile(dir / pszTable, ReadFile(SourceDir() + "/model/sample/" + pszTable));
  }
  WriteFile(dir / "qvsamplerc", "[sample]\nPageSize=A3\n");
  SessionOptions options;
  options.env = {{"TMPDIR", dir.path()}};
  ProcessSession filter(PWGFILTER_PATH, {"-pi", dir / "paperinfij2", "-rc", dir / "qvsamplerc"}, options);
  const std::vector<Image>& pages = SmallModel::Document();
  const std::string second = PpmBytes(pages[1]);
  filter.Write(PpmBytes(pages[0]) + second.substr(0, second.size() / 2));
  ASSERT_TRUE(filter.WaitSleeping(TermDisposition::kCaught));
  filter.Signal(SIGTERM);
  const RunResult run = filter.Finish();
  ASSERT_EQ(run.nExit, 0) << run.err;
  ASSERT_TRUE(run.out.ends_with(kZeros + kUelText + kUelText));

  const RunResult result = Inspect(run.out);
  EXPECT_EQ(result.nExit, 4) << result.err;
  EXPECT_TRUE(result.out.ends_with("\n1 page complete; the job was cancelled before page 2.\n")) << result.out;
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace qvtest
