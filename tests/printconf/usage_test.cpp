// The usage summary, byte for byte.
#include "printconf_fixture.h"

namespace qvprintconf_test {
namespace {

// Everything after the program-name line: every row with an option and
// all its values, whatever the func file enables, Language left out.
const std::string kOptionTable = R"(
 -md    : MediaType
   Plain     : Plain Paper
   Thin      : Thin Paper
   Thick     : Thick Paper
   Thicker   : Thicker Paper
   BOND      : Bond Paper
   Recycled  : Recycled Paper
   Env       : Envelopes
   EnvThin   : Env.Thin
   EnvThick  : Env.Thick
   PostCard  : PostCard
   Label     : Label
   Glossy    : Glossy Paper
   Inkjet    : Inkjet Paper
   IJHagakiCom : Inkjet HagakiUra
   GlossyHagakiCom : Glossy HagakiUra
   PlainHagakiCom : Plain HagakiUra
   IJHagakiAddr : Inkjet HagakiAtena
   GlossyHagakiAddr : Glossy HagakiAtena
   PlainHagakiAddr : Plain HagakiAtena
 -pt    : PageSize
   A3        : A3
   QvA3_B_B  : A3 (Borderless)
   B4_S      : JB4
   Tabloid_S : Tabloid
   QvLedger_B_B : Tabloid (Borderless)
   A4        : A4
   QvA4_B    : A4 (Borderless)
   Letter    : Letter
   QvLetter_B : US Letter (Borderless)
   Legal     : Legal
   Executive : Executive
   A5        : A5
   A6        : A6
   QvA6_B    : A6 (Borderless)
   ISOB5     : ISO B5
   JISB5     : JIS B5
   JISB6     : JIS B6
   QvPostC4x6_S : 4 x 6 in
   QvPostC4x6_B : 4 x 6 (Borderless)
   QvIndexC5x8_S : 5 x 8 in
   QvIndexC5x8_B : 5 x 8 in (Borderless)
   QvPhotoL_S : 3.5 x 5 in
   QvPhotoL_B : 3.5 x 5 in (Borderless)
   QvPhoto2L_S : 5 x 7 in
   QvPhoto2L_B : 5 x 7 in (Borderless)
   Postcard  : Postcard 1
   QvHagaki_B : Postcard 1 (Borderless)
   DoublePostcardRotated : Postcard 2 (Double)
   EnvDL     : DL
   EnvC5     : C5
   Env10     : Com-10
   EnvMonarch : Monarch
   Qv3x5     : 3 x 5
   FanFoldGermanLegal : Folio
   Postcard  : Hagaki
   EnvYou4   : Envelope #4
   EnvChou3  : Envelope MAX
   EnvChou4  : N4 Envelope
   EnvYou2   : Y2 Envelope
   210x270mm : 270mm Paper
   195x270mm : 16K(195x270mm)
   MexicanLegal : Mexico Legal
   IndianLegal : India Legal
 -inslot : InputSlot
   AutoSelect : Auto Select
   Tray1     : Tray 1
   Tray2     : Tray 2
   Tray3     : Tray 3
   MPTray    : MP Tray
 -reso  : QVResolution
   Draft     : Draft
   Normal    : Normal
   Fine      : Fine
 -copies : Copies
   numerical value
 -collate : Collate
   OFF       : OFF
   ON        : ON
 -rev   : QVReverse
   OFF       : OFF
   ON        : ON
 -corm  : QVMonoColor
   Auto      : Auto
   FullColor : FullColor
   Mono      : Mono
 -cm    : QVColorMatching
   Auto      : Auto
   Normal    : Normal
   Vivid     : Vivid
   None      : None
 -gray  : QVGray
   OFF       : OFF
   ON        : ON
 -bp    : QVEnhanceBlkPrt
   OFF       : OFF
   ON        : ON
 -ts    : TonerSaveMode
   OFF       : OFF
   ON        : ON
 -improve : QVImproveOutput
   OFF       : off
   QVLessPaperCurl : Reduce Paper Curl
   QVFixIntensity : Improve Toner Fixing
 -brit  : Brightness
   numerical value
 -cont  : Contrast
   numerical value
 -red   : RedKey
   numerical value
 -green : GreenKey
   numerical value
 -blue  : BlueKey
   numerical value
 -satu  : Saturation
   numerical value
 -duplex : QVDuplex
   None      : Off
   DuplexTumble : Shot-edged binding
   DuplexNoTumble : Long-edged binding
 -sb    : QVSkipBlank
   OFF       : OFF
   ON        : ON
 -rcfile 
 The rc file full path
)";

// Builds the complete expected output, so a test can compare it with one equality. Printer and
// argv0 are separate parameters because they vary independently: the paths and the "Usage on" line
// follow the printer name, while the command line repeats argv0 unchanged.
std::string ExpectedUsage(const std::string& printer, const std::string& argv0) {
  // Common prefix of both shown paths, relative to the scratch directory. For "Office2" it is
  // "qvroot/Office2/bin/inf/qvOffice2", which then gets "func" or "rc" appended.
  std::string paths = "qvroot/" + printer + "/bin/inf/qv" + printer;
  return "function list : " + paths + "func\n" + "resource file : " + paths + "rc\n" + "\n" + "Usage on " + printer +
         ":\n" + argv0 + " <[option command] [setting]>...\n" +
         kOptionTable.substr(1);  // the raw text begins with a line feed
}

// A run without arguments takes the usage path: exit status 0, the whole text on standard output
// and nothing on standard error.
TEST_F(PrintconfTest, UsageListsTheWholeTable) {
  PutModel();
  auto result = Run({});
  EXPECT_EQ(result.nExit, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ExpectedUsage("QV7000", "qvprintconf_QV7000"));
  // PutModel stored exactly this text, so showing the usage must leave the settings as they were.
  EXPECT_EQ(Get(RcPath()), RcText("QV7000"));
  // No ".old" backup or temporary file may appear beside the model's two files either.
  EXPECT_EQ(ListInf(), ModelFilesOnly());
}

// The printer name of the rc file's header names the printer and the
// shown paths; the program name is shown as it was passed.
TEST_F(PrintconfTest, UsageShowsTheLoadedPrinterAndTheProgramName) {
  // One rc file content, the printer name the usage must derive from it, and the program name
  // passed to the run.
  struct Case {
    std::string rc;
    std::string printer;
    std::string argv0;
  };
  // The first case drops the blanks inside the brackets, the comment above and the text behind
  // "]", so "[ Office 2 ]  trailing" gives "Office2". The second has no header at all and must
  // fall back to QV7000, the model in the program name. The last two also pass a directory in
  // argv0, one with a space in it, which must be shown uncut.
  const Case cases[] = {
      {"# other printer\n[ Office 2 ]  trailing\nCopies=3\n", "Office2", "qvprintconf_QV7000"},
      {"", "QV7000", "/opt/x y/qvprintconf_QV7000"},
      {"[QV7000]\n", "QV7000", "./qvprintconf_QV7000"},
  };
  for (const Case& c : cases) {
    // The argv0 values differ from case to case, so the trace names the failing one.
    SCOPED_TRACE(c.argv0);
    // The files stay below the QV7000 directory even when the header says Office2, so the expected
    // paths come from the loaded name and not from where the files were found.
    PutModel(kFuncFile, c.rc);
    qvtest::RunOptions options;
    // Run fills in argv0 only when it is unset, so this value is kept; the working directory is
    // still set to the scratch directory.
    options.argv0 = c.argv0;
    auto result = Run({}, options);
    EXPECT_EQ(result.nExit, 0) << result.err;
    EXPECT_EQ(result.out, ExpectedUsage(c.printer, c.argv0));
    EXPECT_EQ(result.err, "");
  }
}

// The func file does not limit what the usage lists.
TEST_F(PrintconfTest, UsageIgnoresTheFuncFileContent) {
  // An empty func file enables no value at all, yet the expected text is the same as with
  // kFuncFile.
  PutModel("", RcText("QV7000"));
  auto result = Run({});
  EXPECT_EQ(result.nExit, 0);
  EXPECT_EQ(result.out, ExpectedUsage("QV7000", "qvprintconf_QV7000"));
}

}  // namespace
}  // namespace qvprintconf_test
