// Option/value pairs: which pairs pass, the exit status and message of the
// first one that fails, and that a failure writes nothing.
#include "printconf_fixture.h"

namespace qvprintconf_test {
namespace {

// One command line with the exit status and the complete error text it must give. Status 2 is for
// an option or value the tool does not know, 11 for a known value that the func file does not
// enable, 12 for a number outside its range.
struct RefusedCase {
  std::vector<std::string> args;
  int nExit;
  std::string err;
};

// The number 65546 for "-satu" is 65536 + 10, and 10 is an allowed saturation, so a value cut to
// 16 bits before the range check would pass here.
TEST_F(PrintconfTest, RefusedPairsLeaveTheRcFileAlone) {
  const std::string longValue(1020, 'v');  // "-md " + value: 1024 characters
  // The limit counts option, blank and value together. The "-copies" row with 1103 characters of
  // value comes to 8 + 1103 = 1111, so its detail is dropped while the status stays 12.
  const RefusedCase cases[] = {
      {{"-bogus", "x"}, 2, "Error: -bogus x :invalid option !!\n"},
      {{"-md", "Bogus"}, 2, "Error: -md Bogus :invalid option !!\n"},
      {{"-md", "Plain Paper"}, 2, "Error: -md Plain Paper :invalid option !!\n"},
      {{"-md", "plain"}, 2, "Error: -md plain :invalid option !!\n"},
      {{"-md", ""}, 2, "Error: -md  :invalid option !!\n"},
      {{"MediaType", "Plain"}, 2, "Error: MediaType Plain :invalid option !!\n"},
      {{"-MD", "Plain"}, 2, "Error: -MD Plain :invalid option !!\n"},
      {{"-Language", "us"}, 2, "Error: -Language us :invalid option !!\n"},
      {{"-md", "Thick"}, 11, "Error: -md Thick :prohibited item is selected !!\n"},
      {{"-pt", "Hagaki"}, 2, "Error: -pt Hagaki :invalid option !!\n"},
      {{"-duplex", "DuplexTumble"}, 11, "Error: -duplex DuplexTumble :prohibited item is selected !!\n"},
      {{"-copies", "100"}, 12, "Error: -copies 100 :out of setting range !!\n"},
      {{"-copies", "0"}, 12, "Error: -copies 0 :out of setting range !!\n"},
      {{"-copies", "none"}, 12, "Error: -copies none :out of setting range !!\n"},
      {{"-brit", "-51"}, 12, "Error: -brit -51 :out of setting range !!\n"},
      {{"-satu", "65546"}, 12, "Error: -satu 65546 :out of setting range !!\n"},
      // The first failing pair ends the run; pairs before it were fine.
      {{"-md", "Glossy", "-copies", "5", "-pt", "Bogus", "-md", "Thick"}, 2, "Error: -pt Bogus :invalid option !!\n"},
      {{"-md", "Thick", "-pt", "Bogus"}, 11, "Error: -md Thick :prohibited item is selected !!\n"},
      {{"-copies", "5", "-copies", "500"}, 12, "Error: -copies 500 :out of setting range !!\n"},
      // A detail of 1024 characters is shown; a longer one is left out.
      {{"-md", longValue}, 2, "Error: -md " + longValue + " :invalid option !!\n"},
      {{"-md", longValue + "v"}, 2, "Error: invalid option !!\n"},
      {{"-copies", "500" + std::string(1100, 'x')}, 12, "Error: out of setting range !!\n"},
  };
  // Written once, before the loop, so every case meets the same file. The comment and the lone
  // Copies line must survive byte for byte, which also reveals a rewrite that changes no setting.
  PutModel(kFuncFile, "# hand-written\n[QV7000]\nCopies=3\n");
  // A known text at the backup path shows a backup that is made, replaced or removed before all
  // pairs have passed.
  Put(RcPath() + ".old", "older");
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto result = Run(c.args);
    EXPECT_EQ(result.nExit, c.nExit);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    // Also holds when good pairs come first: "-md Glossy -copies 5" must leave no trace once "-pt
    // Bogus" fails.
    EXPECT_EQ(Get(RcPath()), "# hand-written\n[QV7000]\nCopies=3\n");
    EXPECT_EQ(Get(RcPath() + ".old"), "older");
  }
}

// The keys of changes are the names in the rc file, not the options, and the values are the text
// as stored: "+07" is written as 7. Text without digits counts as 0, which Brightness accepts but
// Copies, starting at 1, refuses.
struct AcceptedCase {
  std::vector<std::string> args;
  std::map<std::string, std::string> changes;
};

TEST_F(PrintconfTest, AcceptedPairsAreWrittenBack) {
  const AcceptedCase cases[] = {
      {{"-md", "Glossy"}, {{"MediaType", "Glossy"}}},
      {{"-pt", "Postcard"}, {{"PageSize", "Postcard"}}},
      {{"-copies", "1"}, {{"Copies", "1"}}},
      {{"-copies", "99"}, {{"Copies", "99"}}},
      {{"-copies", "42abc"}, {{"Copies", "42"}}},
      {{"-copies", "+07"}, {{"Copies", "7"}}},
      {{"-brit", "-50"}, {{"Brightness", "-50"}}},
      {{"-brit", "x"}, {{"Brightness", "0"}}},
      {{"-sb", "ON"}, {{"QVSkipBlank", "ON"}}},
      {{"-md", "Glossy", "-md", "Thin"}, {{"MediaType", "Thin"}}},
      {{"-md",      "Thin",
        "-pt",      "QvA4_B",
        "-inslot",  "Tray1",
        "-reso",    "Fine",
        "-copies",  "12",
        "-collate", "ON",
        "-rev",     "ON",
        "-corm",    "Mono",
        "-cm",      "Vivid",
        "-gray",    "OFF",
        "-bp",      "ON",
        "-ts",      "OFF",
        "-improve", "QVLessPaperCurl",
        "-brit",    "-5",
        "-cont",    "50",
        "-red",     "-20",
        "-green",   "20",
        "-blue",    "1",
        "-satu",    "10",
        "-duplex",  "DuplexNoTumble",
        "-sb",      "ON"},
       {{"MediaType", "Thin"},
        {"PageSize", "QvA4_B"},
        {"InputSlot", "Tray1"},
        {"QVResolution", "Fine"},
        {"Copies", "12"},
        {"Collate", "ON"},
        {"QVReverse", "ON"},
        {"QVMonoColor", "Mono"},
        {"QVColorMatching", "Vivid"},
        {"QVGray", "OFF"},
        {"QVEnhanceBlkPrt", "ON"},
        {"TonerSaveMode", "OFF"},
        {"QVImproveOutput", "QVLessPaperCurl"},
        {"Brightness", "-5"},
        {"Contrast", "50"},
        {"RedKey", "-20"},
        {"GreenKey", "20"},
        {"BlueKey", "1"},
        {"Saturation", "10"},
        {"QVDuplex", "DuplexNoTumble"},
        {"QVSkipBlank", "ON"}}},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Fresh files for each case, because the expected text holds only this case's changes to the
    // defaults.
    PutModel();
    auto result = Run(c.args);
    EXPECT_EQ(result.nExit, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // Comparing the whole file also proves that settings not named in the arguments keep their
    // values.
    EXPECT_EQ(Get(RcPath()), RcText("QV7000", c.changes));
  }
}

}  // namespace
}  // namespace qvprintconf_test
