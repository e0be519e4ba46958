// The page stage as the front ends run it: the built qvpagestage in front
// of a program (here cat, which shows exactly the bytes the stage feeds
// pwgfilter), on small pages of a test model; and the parts it is made of.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_order.h"
#include "page_settings.h"
#include "page_stage_command.h"
#include "ppm_stream_adjust.h"
#include "process_session.h"
#include "run_program.h"

namespace {

// Pages of 4 x 2 pixels: a paper table of one size and the sample model's
// function list, with an rc file of the given changes.
constexpr int kWidth = 4, kHeight = 2;
constexpr size_t kPixelBytes = kWidth * kHeight * 3;

class PageStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::WriteFile(m_dir / "paperinfij2", "PaperInf test 300dpi pixels\nA4: 4 2\n");
    qvtest::WriteFile(m_dir / "qvsamplefunc", qvtest::ReadFile(std::string(QV_MODEL_SOURCE_DIR) + "/qvsamplefunc"));
  }

  // The rc file with each "Name=value" line given in place of the model's.
  std::string Rc(const std::vector<std::string>& lines) {
    std::string rc = qvtest::ReadFile(std::string(QV_MODEL_SOURCE_DIR) + "/qvsamplerc");
    for (const std::string& line : lines) {
      const std::string key = "\n" + line.substr(0, line.find('=') + 1);
      const size_t nPos = rc.find(key);
      EXPECT_NE(std::string::npos, nPos) << line;
      if (nPos == std::string::npos) continue;
      rc.replace(nPos + 1, rc.find('\n', nPos + 1) - nPos - 1, line);
    }
    const std::string path = m_dir / "rc";
    qvtest::WriteFile(path, rc);
    return path;
  }

  std::vector<std::string> StageArgs(const std::string& rc, const std::string& program) {
    return {"-pi", m_dir / "paperinfij2", "-rc", rc, "-func", m_dir / "qvsamplefunc", "--", program};
  }

  qvtest::RunResult RunStage(const std::vector<std::string>& rcLines, const std::string& input,
                             const std::string& program = "/bin/cat") {
    qvtest::RunOptions options;
    options.stdinData = input;
    options.env = {{"TMPDIR", m_dir.path()}};
    return qvtest::RunProgram(QV_PAGE_STAGE, StageArgs(Rc(rcLines), program), options);
  }

  qvtest::TempDir m_dir;
};

// A page of one gray level, its header written as a program might.
std::string Page(uint8_t nLevel, const std::string& header = "P6\n4 2\n255\n") {
  return header + std::string(kPixelBytes, static_cast<char>(nLevel));
}

TEST_F(PageStageTest, AdjustsEveryPageAndPassesHeadersAndTailAsTheyAre) {
  const std::string input = Page(100, "P6 # made by a test\n4 2 255\n") + Page(200) + "P6\n4 2\n255\n\x01\x02";
  const qvtest::RunResult result = RunStage({"Brightness=50"}, input);
  ASSERT_EQ(0, result.nExit) << result.err;
  // x^0.5 over 255: 100 -> 160, 200 -> 226; the cut-short page passes.
  const std::string expected = "P6 # made by a test\n4 2 255\n" + std::string(kPixelBytes, char(160)) +
                               "P6\n4 2\n255\n" + std::string(kPixelBytes, char(226)) + "P6\n4 2\n255\n\x01\x02";
  EXPECT_EQ(expected, result.out);
}

// Reverse order: pages last to first, or two-sided, sheets last to first
// with their sides kept; what follows the last whole page stays last.
TEST_F(PageStageTest, ReverseOrderReversesPagesOrSheets) {
  struct Case {
    std::vector<std::string> rcLines;
    std::vector<int> levels;    // pages read
    std::vector<int> expected;  // pages fed, -1 a white pad page
  };
  const Case aCases[] = {
      {{"QVReverse=ON"}, {1, 2, 3}, {3, 2, 1}},
      {{"QVReverse=ON", "QVDuplex=DuplexNoTumble"}, {1, 2, 3, 4}, {3, 4, 1, 2}},
      {{"QVReverse=ON", "QVDuplex=DuplexTumble"}, {1, 2, 3, 4, 5}, {5, -1, 3, 4, 1, 2}},
      {{"QVReverse=OFF", "QVDuplex=DuplexTumble"}, {1, 2, 3}, {}},  // neutral: not started
  };
  for (const Case& test : aCases) {
    std::string input, expected;
    for (int nLevel : test.levels) input += Page(static_cast<uint8_t>(nLevel));
    for (int nLevel : test.expected) expected += Page(nLevel < 0 ? 255 : static_cast<uint8_t>(nLevel));
    if (test.expected.empty()) {
      std::vector<std::string> argv = {"pwgfilter"};
      AddPageStage(argv, "/bin", m_dir / "paperinfij2", Rc(test.rcLines));
      EXPECT_EQ(std::vector<std::string>{"pwgfilter"}, argv);
      continue;
    }
    const qvtest::RunResult result = RunStage(test.rcLines, input + "P6\n4");
    EXPECT_EQ(0, result.nExit) << result.err;
    EXPECT_EQ(expected + "P6\n4", result.out) << test.rcLines.back();
  }
}

// -sheet-copies: each sheet that many times in a row, after reverse order
// when both are asked; the command puts the stage there for it alone.
TEST_F(PageStageTest, SheetCopiesRepeatEachSheet) {
  struct Case {
    std::vector<std::string> rcLines;
    std::vector<int> expected;  // pages fed for pages 1, 2, 3 read; -1 a white pad page
  };
  const Case aCases[] = {
      {{"QVDuplex=None"}, {1, 1, 2, 2, 3, 3}},
      {{"QVDuplex=DuplexNoTumble"}, {1, 2, 1, 2, 3, -1, 3, -1}},
      {{"QVDuplex=DuplexNoTumble", "QVReverse=ON"}, {3, -1, 3, -1, 1, 2, 1, 2}},
  };
  for (const Case& test : aCases) {
    SCOPED_TRACE(test.rcLines.back());
    std::string expected;
    for (int nLevel : test.expected) expected += Page(nLevel < 0 ? 255 : static_cast<uint8_t>(nLevel));
    std::vector<std::string> args = StageArgs(Rc(test.rcLines), "/bin/cat");
    args.insert(args.end() - 2, {"-sheet-copies", "2"});
    qvtest::RunOptions options;
    options.stdinData = Page(1) + Page(2) + Page(3);
    options.env = {{"TMPDIR", m_dir.path()}};
    const qvtest::RunResult result = qvtest::RunProgram(QV_PAGE_STAGE, args, options);
    ASSERT_EQ(0, result.nExit) << result.err;
    EXPECT_EQ(expected, result.out);
  }
  std::vector<std::string> argv = {"/bin/pwgfilter"};
  AddPageStage(argv, "/bin", m_dir / "paperinfij2", Rc({"QVDuplex=DuplexNoTumble"}), 3);
  EXPECT_EQ((std::vector<std::string>{"/bin/qvpagestage", "-pi", m_dir / "paperinfij2", "-rc", m_dir / "rc", "-func",
                                      m_dir / "qvsamplefunc", "-sheet-copies", "3", "--", "/bin/pwgfilter"}),
            argv);
  for (const char* pszCopies : {"0", "x", "10000"}) {
    std::vector<std::string> args = StageArgs(Rc({}), "/bin/cat");
    args.insert(args.end() - 2, {"-sheet-copies", pszCopies});
    EXPECT_EQ(1, qvtest::RunProgram(QV_PAGE_STAGE, args).nExit) << pszCopies;
  }
}

// pwgfilter drops white pages when asked to; two-sided, the stage counts
// sheets without them, and a pad page keeps one byte off white so that it
// is not dropped.
TEST_F(PageStageTest, TwoSidedReverseCountsSheetsWithoutDroppedWhitePages) {
  const std::string input = Page(1) + Page(255) + Page(2) + Page(3);
  const qvtest::RunResult result = RunStage({"QVReverse=ON", "QVDuplex=DuplexTumble", "QVSkipBlank=ON"}, input);
  ASSERT_EQ(0, result.nExit) << result.err;
  std::string pad = Page(255);
  pad[pad.size() - kPixelBytes] = '\xFE';
  EXPECT_EQ(Page(3) + pad + Page(1) + Page(2), result.out);
}

TEST_F(PageStageTest, CommandStartsTheStageOnlyForSettingsThatChangeThePages) {
  for (const char* pszLine : {"Brightness=-1", "Saturation=20", "QVColorMatching=Vivid", "QVGray=ON",
                              "QVEnhanceBlkPrt=ON", "TonerSaveMode=ON", "QVReverse=ON"}) {
    std::vector<std::string> argv = {"/bin/pwgfilter", "-pi", "p"};
    AddPageStage(argv, "/bin", m_dir / "paperinfij2", Rc({pszLine}));
    ASSERT_EQ(11u, argv.size()) << pszLine;
    EXPECT_EQ((std::vector<std::string>{"/bin/qvpagestage", "-pi", m_dir / "paperinfij2", "-rc", m_dir / "rc", "-func",
                                        m_dir / "qvsamplefunc", "--", "/bin/pwgfilter"}),
              std::vector<std::string>(argv.begin(), argv.begin() + 9))
        << pszLine;
  }
  for (const char* pszLine : {"QVColorMatching=Normal", "QVColorMatching=None", "QVImproveOutput=QVFixIntensity",
                              "QVSkipBlank=ON", "Brightness=0"}) {
    std::vector<std::string> argv = {"/bin/pwgfilter"};
    AddPageStage(argv, "/bin", m_dir / "paperinfij2", Rc({pszLine}));
    EXPECT_EQ(1u, argv.size()) << pszLine;
  }
}

// The program's exit status comes back; a cancel reaches the program; a
// stage that cannot start says why.
TEST_F(PageStageTest, ProgramStatusCancelAndFailures) {
  const std::string program = m_dir / "ends-with-3";
  qvtest::WriteFile(program, "#!/bin/sh\ncat >/dev/null\nexit 3\n");
  ASSERT_EQ(0, chmod(program.c_str(), 0755));
  EXPECT_EQ(3, RunStage({"QVGray=ON"}, Page(9), program).nExit);
  const qvtest::RunResult missing = RunStage({"QVGray=ON"}, Page(9), m_dir / "no-such-program");
  EXPECT_NE(0, missing.nExit);
  EXPECT_NE(std::string::npos, missing.err.find("ERROR: cannot run")) << missing.err;
  const qvtest::RunResult usage = qvtest::RunProgram(QV_PAGE_STAGE, {"-rc", "x"});
  EXPECT_EQ(1, usage.nExit);
  EXPECT_NE(std::string::npos, usage.err.find("ERROR: usage")) << usage.err;

  qvtest::SessionOptions options;
  options.env = {{"TMPDIR", m_dir.path()}};
  qvtest::ProcessSession session(QV_PAGE_STAGE, StageArgs(Rc({"QVReverse=ON"}), "/bin/cat"), options);
  session.Write(Page(7));
  ASSERT_TRUE(session.WaitSleeping(qvtest::TermDisposition::kCaught));
  session.Signal(SIGTERM);
  const qvtest::RunResult canceled = session.Finish();
  EXPECT_EQ(128 + SIGTERM, canceled.nExit) << canceled.err;
  EXPECT_EQ("", canceled.out);
}

TEST(PageOrder, ReversedSheets) {
  EXPECT_EQ((std::vector<int>{}), ReversedPageOrder({}, true));
  EXPECT_EQ((std::vector<int>{0, kPadPage}), ReversedPageOrder({0}, true));
  EXPECT_EQ((std::vector<int>{4, 2, 0}), ReversedPageOrder({0, 2, 4}, false));
  EXPECT_EQ((std::vector<int>{6, kPadPage, 2, 4, 0, 1}), ReversedPageOrder({0, 1, 2, 4, 6}, true));
}

TEST(PageOrder, RepeatedSheets) {
  EXPECT_EQ((std::vector<int>{}), RepeatedSheets({}, true, 3));
  EXPECT_EQ((std::vector<int>{0, 0, 2, 2}), RepeatedSheets({0, 2}, false, 2));
  EXPECT_EQ((std::vector<int>{0, 1, 0, 1, 2, kPadPage, 2, kPadPage}), RepeatedSheets({0, 1, 2}, true, 2));
  // After reverse order the pad page is already in its sheet.
  EXPECT_EQ((std::vector<int>{2, kPadPage, 2, kPadPage, 0, 1, 0, 1}), RepeatedSheets({2, kPadPage, 0, 1}, true, 2));
}

TEST(PpmStreamAdjust, RecordsPageEndsAcrossPiecesOfAnySize) {
  const std::string stream = Page(1) + Page(2, "P6\n#c\n4 2\n255\n") + "junk";
  const PageAdjust adjust = MakePageAdjust(AdjustSettings{});
  for (size_t nPiece : {size_t{4}, size_t{5}, stream.size()}) {
    PpmStreamAdjust adjuster(adjust, kWidth, kHeight);
    std::vector<uint64_t> ends;
    adjuster.RecordPageEnds(&ends);
    std::string data = stream;
    size_t nFrom = 0;
    // What Process leaves (part of a pixel) comes again at the front of
    // the next piece.
    while (nFrom < data.size()) {
      const size_t nDone =
          adjuster.Process(reinterpret_cast<uint8_t*>(data.data() + nFrom), std::min(nPiece, data.size() - nFrom));
      ASSERT_NE(0u, nDone) << nPiece;
      nFrom += nDone;
    }
    EXPECT_EQ((std::vector<uint64_t>{Page(1).size(), Page(1).size() + Page(2, "P6\n#c\n4 2\n255\n").size()}), ends)
        << nPiece;
  }
}

}  // namespace
