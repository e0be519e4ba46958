// The PJL job header and trailer, byte for byte, for settings and
// environment combinations.
#include <gtest/gtest.h>

#include "filter_test_support.h"

namespace filtertest {
namespace {

using qvtest::RunResult;

// Runs a one-page job (a 2x1 page of the given size) and returns its PJL
// header; checks the trailer that goes with TITLE.
std::string HeaderOf(const std::string& pageSize, const std::map<std::string, std::string>& rc, const Env& env = {},
                     const std::string& trailer = kPlainTrailer) {
  // The 2x1 page size set here has to match the 2x1 image fed in below.
  FilterJob job;
  job.SetPaper(pageSize, 2, 1);
  job.SetRc(rc);
  RunResult r = job.Run(Ppm(SolidImage(2, 1, Rgb(9, 9, 9))), env);
  EXPECT_EQ(r.nExit, 0) << r.err;
  // The EOJ line of the trailer carries the job name, so a caller that sets TITLE passes its own
  // trailer; the others rely on the default, kPlainTrailer.
  JobOutput out = SplitOutput(r.out, trailer);
  EXPECT_TRUE(out.ok) << "trailer of " << pageSize;
  return out.pjl;
}

// The lines from "@PJL SET PAPER=" up to (not including) RENDERMODE.
std::string PaperBlock(const std::string& pjl) {
  // The block starts at the PAPER line itself, so expected texts need that prefix too. If the line
  // is absent, find gives npos and substr throws std::out_of_range.
  size_t from = pjl.find("@PJL SET PAPER=");
  size_t to = pjl.find("@PJL SET RENDERMODE=");
  // Without a RENDERMODE line the count is larger than what is left, and substr returns everything
  // up to the end of the header, which then fails the comparison.
  return pjl.substr(from, to - from);
}

// With no settings and no environment variables the header must equal DefaultPjlHeader, the
// baseline that later tests edit to build their expected text.
TEST(PjlFrameTest, DefaultJobHeaderAndTrailer) { EXPECT_EQ(HeaderOf("A3", {}), DefaultPjlHeader("A3")); }

TEST(PjlFrameTest, PaperBorderlessAndMargins) {
  // The block is compared as one string, so the order of the lines counts: top, bottom, left,
  // right here.
  const std::string bordered300 =
      "@PJL SET BORDERLESS=OFF\n@PJL SET JTTOPMARGIN=300\n@PJL SET JTBOTMARGIN=300\n"
      "@PJL SET JTLEFTMARGIN=300\n@PJL SET JTRIGHTMARGIN=300\n";
  // Envelopes keep 300 at the sides but have 1200 at top and bottom.
  const std::string envelope =
      "@PJL SET BORDERLESS=OFF\n@PJL SET JTTOPMARGIN=1200\n@PJL SET JTBOTMARGIN=1200\n"
      "@PJL SET JTLEFTMARGIN=300\n@PJL SET JTRIGHTMARGIN=300\n";
  // The bottom margin comes last here, unlike in the two bordered blocks, so the three texts can't
  // share one template.
  const std::string borderless =
      "@PJL SET BORDERLESS=ON\n@PJL SET JTTOPMARGIN=0\n@PJL SET JTLEFTMARGIN=0\n"
      "@PJL SET JTRIGHTMARGIN=0\n@PJL SET JTBOTMARGIN=0\n";
  // Each pair holds a page size name and the text expected after "@PJL SET PAPER=". The two names
  // often differ: ISOB5 gives B5, while B4_S gives JISB4. In these cases names ending in _B are
  // borderless and those ending in _S have margins.
  const std::pair<std::string, std::string> cases[] = {
      {"QvA4_B", "A4\n" + borderless},
      {"A4", "A4\n" + bordered300},
      {"QvA3_B_B", "A3\n" + borderless},
      {"QvLedger_B_B", "LEDGER\n" + borderless},
      {"EnvDL", "DL\n" + envelope},
      {"EnvYou2", "ENVYOU2\n" + envelope},
      {"Env10", "COM10\n" + envelope},
      {"EnvC5", "C5\n" + envelope},
      {"EnvMonarch", "MONARCH\n" + envelope},
      {"EnvYou4", "ENVYOU4\n" + envelope},
      {"EnvChou3", "JENVCHOU3\n" + envelope},
      {"EnvChou4", "JENVCHOU4\n" + envelope},
      {"Legal", "LEGAL\n" + bordered300},
      {"Letter", "LETTER\n" + bordered300},
      {"QvLetter_B", "LETTER\n" + borderless},
      {"IndianLegal", "INDIALEGAL\n" + bordered300},  // not the table's "IndiaLegal"
      {"MexicanLegal", "MEXICANLEGAL\n" + bordered300},
      {"QvHagaki_B", "POSTCARD\n" + borderless},
      {"Postcard", "POSTCARD\n" + bordered300},
      {"DoublePostcardRotated", "WPOSTCARD\n" + bordered300},
      {"QvPhoto2L_B", "2LBAN\n" + borderless},
      {"QvPostC4x6_S", "P4X6\n" + bordered300},
      {"QvIndexC5x8_B", "P5X8\n" + borderless},
      {"Qv3x5", "P3X5\n" + bordered300},
      {"210x270mm", "A4LONG\n" + bordered300},
      {"195x270mm", "SIXTEENK195X270\n" + bordered300},
      {"FanFoldGermanLegal", "FOLIO\n" + bordered300},
      {"B4_S", "JISB4\n" + bordered300},
      {"ISOB5", "B5\n" + bordered300},
      {"JISB5", "JISB5\n" + bordered300},
      {"JISB6", "JISB6\n" + bordered300},
      {"QvA6_B", "A6\n" + borderless},
      {"A5", "A5\n" + bordered300},
      {"Executive", "EXECUTIVE\n" + bordered300},
      {"QvPhotoL_S", "LBAN\n" + bordered300},
  };
  // Each size runs its own job; the prefix left out of the table is added back here.
  for (const auto& [pageSize, block] : cases)
    EXPECT_EQ(PaperBlock(HeaderOf(pageSize, {})), "@PJL SET PAPER=" + block) << pageSize;
}

// Both duplex values must give the same header, DUPLEX=ON, so the binding edge does not show in
// it.
TEST(PjlFrameTest, ColourQualityDuplexMediaAndSource) {
  // Each setting changes one line of the default header.
  struct Case {
    // The text in line leaves out "@PJL SET " but includes the newline, so a match covers the
    // whole value. Where the setting selects the default, as with Auto or AutoSelect, replacement
    // equals line and the header must stay unchanged.
    std::string setting, value, line, replacement;
  } cases[] = {
      {"QVMonoColor", "Auto", "RENDERMODE=COLOR\n", "RENDERMODE=COLOR\n"},
      {"QVMonoColor", "FullColor", "RENDERMODE=COLOR\n", "RENDERMODE=COLOR\n"},
      {"QVMonoColor", "Mono", "RENDERMODE=COLOR\n", "RENDERMODE=GRAYSCALE\n"},
      {"QVResolution", "Draft", "PRINTQUALITY=NORMAL\n", "PRINTQUALITY=DRAFT\n"},
      {"QVResolution", "Fine", "PRINTQUALITY=NORMAL\n", "PRINTQUALITY=HIGH\n"},
      {"QVDuplex", "DuplexTumble", "DUPLEX=OFF\n", "DUPLEX=ON\n"},
      {"QVDuplex", "DuplexNoTumble", "DUPLEX=OFF\n", "DUPLEX=ON\n"},
      {"MediaType", "Thicker", "MEDIATYPE=REGULAR\n", "MEDIATYPE=THICK2\n"},
      {"MediaType", "BOND", "MEDIATYPE=REGULAR\n", "MEDIATYPE=BOND\n"},
      {"MediaType", "Recycled", "MEDIATYPE=REGULAR\n", "MEDIATYPE=RECYCLED\n"},
      {"MediaType", "Env", "MEDIATYPE=REGULAR\n", "MEDIATYPE=ENVELOPES\n"},
      {"MediaType", "PlainHagakiAddr", "MEDIATYPE=REGULAR\n", "MEDIATYPE=PLAINHAGAKIADDR\n"},
      {"MediaType", "GlossyHagakiCom", "MEDIATYPE=REGULAR\n", "MEDIATYPE=GLOSSYHAGAKICOM\n"},
      {"InputSlot", "Tray1", "SOURCETRAY=AUTO\n", "SOURCETRAY=TRAY1\n"},
      {"InputSlot", "Tray2", "SOURCETRAY=AUTO\n", "SOURCETRAY=TRAY2\n"},
      {"InputSlot", "Tray3", "SOURCETRAY=AUTO\n", "SOURCETRAY=TRAY3\n"},
      {"InputSlot", "MPTray", "SOURCETRAY=AUTO\n", "SOURCETRAY=MPTRAY\n"},
      {"InputSlot", "AutoSelect", "SOURCETRAY=AUTO\n", "SOURCETRAY=AUTO\n"},
  };
  for (const Case& c : cases) {
    std::string expected = DefaultPjlHeader("A3");
    // The text must occur in the default header: otherwise find returns npos and replace throws.
    expected.replace(expected.find(c.line), c.line.size(), c.replacement);
    // Comparing the full header also catches a setting that changes a second line.
    EXPECT_EQ(HeaderOf("A3", {{c.setting, c.value}}), expected) << c.setting << "=" << c.value;
  }
}

// Line breaks, tabs and double quotes are dropped from the values, while the UTF-8 bytes of the
// title stay. So "12\n34" becomes 1234, and the cleaned title must also appear in the trailer.
TEST(PjlFrameTest, HeldPrintingOwnerAndTitle) {
  std::string pjl =
      HeaderOf("A3", {}, {{"PASSWORD", "12\n34"}, {"OWNER", "ann \"o\"\r"}, {"TITLE", "R\xC3\xA9sum\xC3\xA9\t\"x\"\n"}},
               kUel + "@PJL EOJ NAME=\"R\xC3\xA9sum\xC3\xA9x\"\r\n" + kUel);
  std::string expected = DefaultPjlHeader("A3");
  // 18 is the length of "@PJL SET HOLD=OFF\n", newline included. Seven lines take the place of
  // that one, with the owner and the title each written twice.
  expected.replace(expected.find("@PJL SET HOLD=OFF\n"), 18,
                   "@PJL SET HOLD=STORE\n"
                   "@PJL SET HOLDTYPE=PRIVATE\n"
                   "@PJL SET HOLDKEY=1234\n"
                   "@PJL SET USERNAME=\"ann o\"\n"
                   "@PJL SET JOBNAME=\"R\xC3\xA9sum\xC3\xA9x\"\n"
                   "@PJL SET LOGINUSER=\"ann o\"\n"
                   "@PJL JOB NAME=\"R\xC3\xA9sum\xC3\xA9x\"\n");
  EXPECT_EQ(pjl, expected);
}

// A variable set to an empty string must act like an unset one, in the header and in the plain
// trailer.
TEST(PjlFrameTest, EmptyVariablesAreAbsent) {
  EXPECT_EQ(HeaderOf("A3", {}, {{"PASSWORD", ""}, {"OWNER", ""}, {"TITLE", ""}}), DefaultPjlHeader("A3"));
  // Present but filtered to nothing: the lines stay, with empty values.
  std::string pjl = HeaderOf("A3", {}, {{"PASSWORD", "\x01"}, {"TITLE", "\""}}, kUel + "@PJL EOJ NAME=\"\"\r\n" + kUel);
  // OWNER is not set, so no USERNAME line may stand between HOLDKEY and JOBNAME, and no LOGINUSER
  // line before JOB NAME; searching for the three lines as one string checks that.
  EXPECT_NE(pjl.find("@PJL SET HOLDKEY=\n@PJL SET JOBNAME=\"\"\n@PJL JOB NAME=\"\"\n"), std::string::npos);
}

}  // namespace
}  // namespace filtertest
