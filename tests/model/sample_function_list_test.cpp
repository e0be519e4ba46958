// The sample model's function list and rc file, read by the configuration
// tool: every value offered, sensible ranges, an rc file in the tool's own
// format.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "pwg_test_support.h"
#include "qvfiletool.h"
#include "run_program.h"

namespace qvtest {
namespace {

// A scratch directory with the sample model's func and rc files below the
// tool's relative root "qvroot".
class SampleTool {
 public:
  // Works on copies, because the tool writes to the rc file and the source tree must stay
  // unchanged.
  SampleTool() {
    std::filesystem::create_directories(m_dir / "qvroot/sample/bin/inf");
    for (const char* pszFile : {"qvsamplefunc", "qvsamplerc"}) {
      WriteFile(InfPath(pszFile), ReadFile(SourceDir() + "/model/sample/" + pszFile));
    }
  }
  std::string InfPath(const std::string& file) const { return m_dir / ("qvroot/sample/bin/inf/" + file); }
  // Starts the tool under the name qvprintconf_sample and inside the scratch directory, where its
  // relative root leads to the copies made by the constructor. Changes to the rc file last from
  // one call to the next on the same object.
  RunResult Run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.argv0 = "qvprintconf_sample";
    options.cwd = m_dir.path();
    return RunProgram(QVPRINTCONF_MODELROOT_PATH, args, options);
  }

 private:
  TempDir m_dir;
};

TEST(SampleFunctionList, UsageNamesTheModelFiles) {
  SampleTool tool;
  RunResult result = tool.Run({});
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_TRUE(
      result.out.starts_with("function list : qvroot/sample/bin/inf/qvsamplefunc\n"
                             "resource file : qvroot/sample/bin/inf/qvsamplerc\n"
                             "\nUsage on sample:\n"))
      << result.out;
}

TEST(SampleFunctionList, EveryValueOfEverySelectionIsOffered) {
  SampleTool tool;
  for (int nRow = 0; nRow < kParamCount; ++nRow) {
    // kRowSkipBlank is let through by name, in addition to the rows of kFuncListSelectionRows.
    if (!IsRowIn(kFuncListSelectionRows, nRow) && nRow != kRowSkipBlank) continue;
    // The tool tests every pair, so one run checks all values of a row.
    const RcParam& row = g_RcInfo.pParams[nRow];
    std::vector<std::string> args;
    for (int i = 0; i < row.nCount; ++i) {
      args.push_back(row.pszOption);
      args.push_back(row.ppszValue[i]);
    }
    RunResult result = tool.Run(args);
    EXPECT_EQ(result.nExit, 0) << row.pszName << ": " << result.err;
    // The same option is repeated with each value in turn, so the last value of the row is the one
    // that must remain in the file.
    std::string last = std::string("\n") + row.pszName + "=" + row.ppszValue[row.nCount - 1] + "\n";
    EXPECT_NE(ReadFile(tool.InfPath("qvsamplerc")).find(last), std::string::npos) << last;
  }
}

TEST(SampleFunctionList, NumericRangesAreCopiesTo999AndColoursAroundZero) {
  struct Range {
    const char* pszOption;
    int nMin, nMax;
  };
  // One tool serves all ranges. Accepted values pile up in its rc file, which does no harm, as
  // just the exit status and the message are checked.
  SampleTool tool;
  for (const Range& range :
       {Range{"-copies", 1, 999}, Range{"-brit", -50, 50}, Range{"-cont", -50, 50}, Range{"-red", -50, 50},
        Range{"-green", -50, 50}, Range{"-blue", -50, 50}, Range{"-satu", -50, 50}}) {
    for (int n : {range.nMin, range.nMax}) {
      EXPECT_EQ(tool.Run({range.pszOption, std::to_string(n)}).nExit, 0) << range.pszOption << " " << n;
    }
    // One step beyond each end must be refused: 0 and 1000 for -copies, -51 and 51 for the others.
    for (int n : {range.nMin - 1, range.nMax + 1}) {
      RunResult result = tool.Run({range.pszOption, std::to_string(n)});
      // The exit status is the error code itself: 12 is the one reported as "out of setting
      // range", with the option and its value as the detail.
      EXPECT_EQ(result.nExit, 12) << range.pszOption << " " << n;
      EXPECT_EQ(result.err,
                std::string("Error: ") + range.pszOption + " " + std::to_string(n) + " :out of setting range !!\n");
    }
  }
}

TEST(SampleFunctionList, TheRcFileIsWhatTheToolWrites) {
  SampleTool tool;
  std::string shipped = ReadFile(tool.InfPath("qvsamplerc"));
  EXPECT_TRUE(shipped.starts_with("[sample]\n"));
  // No setting is given, so the file must come out byte for byte as shipped.
  RunResult result = tool.Run({"-rcfile", tool.InfPath("qvsamplerc")});
  ASSERT_EQ(result.nExit, 0) << result.err;
  EXPECT_EQ(ReadFile(tool.InfPath("qvsamplerc")), shipped);
}

}  // namespace
}  // namespace qvtest
