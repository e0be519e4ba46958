// The generated PPD: valid for cupstestppd, and equal to the model's own
// files (sizes, printable areas, defaults), with keywords the configuration
// tool accepts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cups_test_support.h"

namespace cupstest {
namespace {

// The settings that reach the tool by their rc file names, and the tool's
// option for each.
const std::map<std::string, std::string> kToolOptions = {
    {"PageSize", "-pt"},        {"MediaType", "-md"},    {"InputSlot", "-inslot"},   {"QVResolution", "-reso"},
    {"QVMonoColor", "-corm"},   {"QVDuplex", "-duplex"}, {"QVSkipBlank", "-sb"},     {"QVReverse", "-rev"},
    {"QVColorMatching", "-cm"}, {"QVGray", "-gray"},     {"QVEnhanceBlkPrt", "-bp"}, {"TonerSaveMode", "-ts"},
    {"Brightness", "-brit"},    {"Contrast", "-cont"},   {"RedKey", "-red"},         {"GreenKey", "-green"},
    {"BlueKey", "-blue"},       {"Saturation", "-satu"}};

// The PPD keyword of a setting: its rc file name, but the standard Duplex
// for the two-sided setting, which the spooler's own filters know.
std::string PpdKeyword(const std::string& rcName) { return rcName == "QVDuplex" ? "Duplex" : rcName; }

// Entries "name: numbers" of a paper table in the model's folder.
std::map<std::string, std::string> PaperTable(const std::string& file) {
  std::map<std::string, std::string> entries;
  std::istringstream in(qvtest::ReadFile(std::string(QV_MODEL_SOURCE_DIR) + "/" + file));
  std::string line;
  while (std::getline(in, line)) {
    const size_t nColon = line.find(':');
    if (line.empty() || line[0] == '#' || nColon == std::string::npos) continue;
    std::istringstream numbers(line.substr(nColon + 1));
    std::string number, joined;
    while (numbers >> number) joined += (joined.empty() ? "" : " ") + number;
    entries[line.substr(0, nColon)] = joined;
  }
  return entries;
}

// "*Keyword choice/Text: "value"" lines of the PPD: choice to value.
std::map<std::string, std::string> PpdEntries(const std::string& ppd, const std::string& keyword) {
  std::map<std::string, std::string> entries;
  std::istringstream in(ppd);
  std::string line;
  const std::string prefix = "*" + keyword + " ";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t nEnd = line.find_first_of("/:", prefix.size());
    const size_t nQuote = line.find('"');
    entries[line.substr(prefix.size(), nEnd - prefix.size())] =
        nQuote == std::string::npos ? "" : line.substr(nQuote + 1, line.rfind('"') - nQuote - 1);
  }
  return entries;
}

// The choices of an option in PPD order, as "name/text".
std::vector<std::string> PpdChoices(const std::string& ppd, const std::string& keyword) {
  std::vector<std::string> choices;
  std::istringstream in(ppd);
  std::string line;
  const std::string prefix = "*" + keyword + " ";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      choices.push_back(line.substr(prefix.size(), line.find(':') - prefix.size()));
    }
  }
  return choices;
}

// The value of "*Default<keyword>:".
std::string PpdDefault(const std::string& ppd, const std::string& keyword) {
  const std::string prefix = "\n*Default" + keyword + ": ";
  const size_t nPos = ppd.find(prefix);
  if (nPos == std::string::npos) return {};
  return ppd.substr(nPos + prefix.size(), ppd.find('\n', nPos + 1) - nPos - prefix.size());
}

// With the filter where the spooler looks for it (CUPS_SERVERBIN).
TEST(GeneratedPpd, PassesCupsTestPpd) {
  const ServerBin serverBin;
  ASSERT_EQ("", serverBin.Error());
  qvtest::RunOptions options;
  options.env = {{"CUPS_SERVERBIN", serverBin.Path()}};
  const qvtest::RunResult result = qvtest::RunProgram(FindProgram("cupstestppd"), {Stage::Ppd()}, options);
  EXPECT_EQ(0, result.nExit) << result.out << result.err;
  EXPECT_NE(std::string::npos, result.out.find(": PASS")) << result.out;
}

// A driver installed on the machine (here in a stand-in for the system's
// ServerBin) neither clashes with the staged filter nor takes its place;
// the system's other filters and backends are there.
TEST(PrivateServerBin, AnInstalledDriverTakesNoPart) {
  qvtest::TempDir system;
  for (const char* pszDir : {"filter", "backend", "daemon"}) mkdir((system / pszDir).c_str(), 0755);
  for (const char* pszFile : {"filter/pdftopdf", "filter/qvcupsfilter_sample", "filter/qvcupsfilter_other",
                              "filter/qvurfcheck", "backend/socket"}) {
    qvtest::WriteFile(system / pszFile, "#!/bin/sh\n");
  }
  const ServerBin serverBin(system.path());
  ASSERT_EQ("", serverBin.Error());
  char szTarget[4096] = {};
  auto target = [&](const std::string& link) {
    const ssize_t nLength = readlink((serverBin.Path() + "/" + link).c_str(), szTarget, sizeof szTarget - 1);
    return std::string(szTarget, nLength > 0 ? size_t(nLength) : 0);
  };
  EXPECT_EQ(Stage::Filter(), target("filter/qvcupsfilter_sample"));
  EXPECT_EQ(Stage::UrfCheck(), target("filter/qvurfcheck"));
  EXPECT_EQ(system / "filter/pdftopdf", target("filter/pdftopdf"));
  EXPECT_EQ("", target("filter/qvcupsfilter_other"));
  EXPECT_EQ(system / "backend/socket", target("backend/socket"));
  EXPECT_EQ(system / "daemon", target("daemon"));
}

TEST(GeneratedPpd, NamesTheInstalledFilter) {
  const std::string ppd = qvtest::ReadFile(Stage::Ppd());
  EXPECT_NE(std::string::npos,
            ppd.find("*cupsFilter2: \"application/vnd.cups-pdf application/vnd.cups-raw 0 qvcupsfilter_sample\""));
  EXPECT_TRUE(qvtest::FileExists(Stage::Filter()));
}

// Every size of the paper tables, with its sheet size and printable area.
TEST(GeneratedPpd, PageSizesAreThoseOfThePaperTables) {
  const std::string ppd = qvtest::ReadFile(Stage::Ppd());
  const std::map<std::string, std::string> dimensions = PaperTable("PaperDimension");
  const std::map<std::string, std::string> areas = PaperTable("ImagingArea");
  const std::map<std::string, std::string> pageSizes = PpdEntries(ppd, "PageSize");
  EXPECT_EQ(42u, pageSizes.size());
  EXPECT_EQ(dimensions.size(), pageSizes.size());
  EXPECT_EQ(pageSizes.size(), PpdEntries(ppd, "PageRegion").size());
  EXPECT_EQ(dimensions, PpdEntries(ppd, "PaperDimension"));
  EXPECT_EQ(areas, PpdEntries(ppd, "ImageableArea"));
  for (const auto& [name, size] : dimensions) {
    ASSERT_EQ(1u, pageSizes.count(name)) << name;
    EXPECT_EQ("<</PageSize[" + size + "]/ImagingBBox null>>setpagedevice", pageSizes.at(name)) << name;
  }
}

// The defaults are the rc file's current values.
TEST(GeneratedPpd, DefaultsAreTheRcFileValues) {
  const std::string ppd = qvtest::ReadFile(Stage::Ppd());
  std::istringstream rc(qvtest::ReadFile(std::string(QV_MODEL_SOURCE_DIR) + "/qvsamplerc"));
  std::string line;
  int nChecked = 0;
  while (std::getline(rc, line)) {
    const size_t nEqual = line.find('=');
    if (nEqual == std::string::npos || kToolOptions.count(line.substr(0, nEqual)) == 0) continue;
    EXPECT_EQ(line.substr(nEqual + 1), PpdDefault(ppd, PpdKeyword(line.substr(0, nEqual)))) << line;
    ++nChecked;
  }
  EXPECT_EQ(18, nChecked);
  EXPECT_EQ("A4", PpdDefault(ppd, "PageSize"));
  EXPECT_EQ("A4", PpdDefault(ppd, "PageRegion"));
}

// Every choice of every option is a value the tool accepts for the model.
TEST(GeneratedPpd, EveryChoiceIsAcceptedByTheTool) {
  const std::string ppd = qvtest::ReadFile(Stage::Ppd());
  qvtest::TempDir dir;
  const std::string rc = dir / "rc";
  int nChoices = 0;
  for (const auto& [keyword, toolOption] : kToolOptions) {
    const std::map<std::string, std::string> choices = PpdEntries(ppd, PpdKeyword(keyword));
    EXPECT_FALSE(choices.empty()) << keyword;
    for (const auto& choice : choices) {
      qvtest::WriteFile(rc, qvtest::ReadFile(Stage::ModelDir() + "/qvsamplerc"));
      const qvtest::RunResult result =
          qvtest::RunProgram(Stage::BinDir() + "/qvprintconf_sample", {"-rcfile", rc, toolOption, choice.first});
      EXPECT_EQ(0, result.nExit) << keyword << "=" << choice.first << ": " << result.err;
      EXPECT_NE(std::string::npos, qvtest::ReadFile(rc).find("\n" + keyword + "=" + choice.first + "\n"));
      ++nChoices;
    }
  }
  // 42 sizes, 19 media types, 5 slots, 3 qualities, 3 colour modes, 3 duplex modes, 2 colour
  // matchings, 2 each for skip, reverse, gray, black, toner; and 11 steps of each of the six
  // colour adjustments.
  EXPECT_EQ(153, nChoices);
  // Only settings that change the job are offered, each choice printing
  // differently: Normal and None print as Auto does, and the output
  // improvement changes nothing the printer receives.
  EXPECT_EQ((std::vector<std::string>{"Auto/Auto", "Vivid/Vivid"}), PpdChoices(ppd, "QVColorMatching"));
  EXPECT_TRUE(PpdEntries(ppd, "QVImproveOutput").empty());
  // The steps of a range of -50 to 50.
  EXPECT_EQ((std::vector<std::string>{"-50/-50", "-40/-40", "-30/-30", "-20/-20", "-10/-10", "0/0", "10/+10", "20/+20",
                                      "30/+30", "40/+40", "50/+50"}),
            PpdChoices(ppd, "Saturation"));
}

// Two-sided printing is the standard Duplex option with its standard
// choices, so that print dialogs show it as such and the spooler's filters
// put copies and sets on sheets of their own; its labels read right in
// dialogs (the tool's own text for DuplexTumble is "Shot-edged binding").
TEST(GeneratedPpd, TwoSidedPrintingIsTheStandardDuplexOption) {
  const std::string ppd = qvtest::ReadFile(Stage::Ppd());
  EXPECT_NE(std::string::npos, ppd.find("\n*OpenUI *Duplex/2-Sided Printing: PickOne\n"));
  EXPECT_EQ(
      (std::vector<std::string>{"None/Off", "DuplexTumble/Short-edged binding", "DuplexNoTumble/Long-edged binding"}),
      PpdChoices(ppd, "Duplex"));
  EXPECT_EQ("None", PpdDefault(ppd, "Duplex"));
  EXPECT_EQ(std::string::npos, ppd.find("QVDuplex"));
  EXPECT_EQ(std::string::npos, ppd.find("Shot-edged"));
}

// Another model's files: the steps follow its ranges and rc values, a
// setting it lets no one change is not offered, and an rc value outside
// its range stops the generator.
TEST(GeneratedPpd, OptionsFollowTheModelsFunctionListAndRcFile) {
  qvtest::TempDir dir;
  auto put = [&](const std::string& file, const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string text = qvtest::ReadFile(std::string(QV_MODEL_SOURCE_DIR) + "/" + file);
    for (const auto& [from, to] : changes) {
      const size_t nPos = text.find(from);
      ASSERT_NE(std::string::npos, nPos) << from;
      text.replace(nPos, from.size(), to);
    }
    qvtest::WriteFile(dir / file, text);
  };
  for (const char* pszFile : {"paperinfij2", "ImagingArea", "PaperDimension"}) put(pszFile, {});
  put("qvsamplefunc", {{"Brightness = {\"-50~50\"}", "Brightness = {\"-7~7\"}"},
                       {"Contrast = {\"-50~50\"}", "Contrast = {\"0~100\"}"},
                       {"Saturation = {\"-50~50\"}", "Saturation = {\"0~0\"}"},
                       {"TonerSaveMode = {OFF, ON}", "TonerSaveMode = {OFF}"}});
  put("qvsamplerc", {{"Brightness=0", "Brightness=3"}, {"Contrast=0", "Contrast=40"}});
  const std::string ppdPath = dir / "out.ppd";
  qvtest::RunResult result = qvtest::RunProgram(QVPPDGEN_BIN, {"sample", dir.path(), "qvcupsfilter_sample", ppdPath});
  ASSERT_EQ(0, result.nExit) << result.err;
  const std::string ppd = qvtest::ReadFile(ppdPath);
  EXPECT_EQ(
      (std::vector<std::string>{"-7/-7", "-6/-6", "-4/-4", "-2/-2", "0/0", "2/+2", "3/+3", "4/+4", "6/+6", "7/+7"}),
      PpdChoices(ppd, "Brightness"));
  EXPECT_EQ("3", PpdDefault(ppd, "Brightness"));
  EXPECT_EQ(11u, PpdChoices(ppd, "Contrast").size());
  EXPECT_EQ("100/+100", PpdChoices(ppd, "Contrast").back());
  EXPECT_EQ("40", PpdDefault(ppd, "Contrast"));
  EXPECT_EQ(std::string::npos, ppd.find("*OpenUI *Saturation"));
  EXPECT_EQ(std::string::npos, ppd.find("*OpenUI *TonerSaveMode"));
  EXPECT_NE(std::string::npos, ppd.find("*OpenUI *RedKey/Red: PickOne"));

  put("qvsamplerc", {{"RedKey=0", "RedKey=60"}});
  std::remove(ppdPath.c_str());
  result = qvtest::RunProgram(QVPPDGEN_BIN, {"sample", dir.path(), "qvcupsfilter_sample", ppdPath});
  EXPECT_EQ(1, result.nExit);
  EXPECT_EQ("qvppdgen: the rc file's RedKey \"60\" is not offered\n", result.err);
  EXPECT_FALSE(qvtest::FileExists(ppdPath));
}

}  // namespace
}  // namespace cupstest
