// The inspector on malformed and truncated jobs, and its command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "inspector_fixture.h"

namespace qvtest {
namespace {

// A gray 4 x 4 page: header and raster (the raster as in the decode tests).
const std::string kRaster(
    "\x01\x01\xaa\xff\x10\x20"
    "\x00\x00\x05\x80"
    "\x00\xfd\x01\x02\x03\x04",
    16);
// Width 4, Height 4, ColorSpace 18, one channel. The constants from here to kLines are built from
// those above them, so their order must stay as it is.
const std::string kHeader = PwgHeader(4, 4, 1, 18);
const std::string kGoodJob = kPjlHead + "RaS2" + kHeader + kRaster + kPjlTail;
// These offsets count from the first byte of the job. kPjlHead has 45 bytes, so the sync word is
// at 45, the page header at 49 and the raster at 1845; its 16 bytes end at 1861.
const size_t kSync = kPjlHead.size();
const size_t kPage = kSync + 4;
const size_t kLines = kPage + 1796;

// Works on a copy of kHeader, so no case affects another. nOffset counts from the start of the
// page header, which is why a fault in that field is expected at kPage + nOffset, such as 49 + 384
// = 433 for the 16-bit case.
std::string HeaderWith(size_t nOffset, uint32_t nValue) {
  std::string header = kHeader;
  SetField(header, nOffset, nValue);
  return header;
}

struct FaultCase {
  const char* pszName;
  std::string job;
  // Counted from the start of the whole job, not of the page or its raster.
  size_t nOffset;
  // What follows the offset prefix in the message, without the final line feed.
  std::string text;
};

// The rows go through a job from front to back. The expected offset is either where the bytes run
// out or where the offending item starts. With 13 raster bytes, the count byte 0xfd announces 257
// - 253 = 4 literal pixels but one is left, and the fault is placed at that first pixel, kLines +
// 12. A run that is too long is placed at its count byte instead, kLines + 1.
std::vector<FaultCase> FaultCases() {
  // Stops right after the page header, so a row can append as much raster as it needs and count
  // offsets from kLines.
  std::string pageCut = kPjlHead + "RaS2" + kHeader;
  std::string badMagic = kHeader;
  // Turns "PwgRaster" into "PwgRastor". The length stays the same, so all other fields keep their
  // places and remain valid.
  badMagic[7] = 'o';
  return {
      {"empty", "", 0, "the job is empty"},
      {"PJL line without end", kUelText + "@PJL SET PAPER=A4", 9,
       "the job ends inside a PJL command (no line feed after \"@PJL\")"},
      {"PJL header only", kUelText + "@PJL \n", 15, "the job ends in its PJL header, before \"@PJL ENTER LANGUAGE\""},
      {"other bytes in the PJL header", kUelText + "@PJL \nhello\n", 15,
       "unexpected bytes in the PJL job header: \"hello\\x0a\""},
      {"other language", kUelText + "@PJL ENTER LANGUAGE=PCL\nxyz", 9,
       "the job enters the language \"PCL\", not PWGRASTER"},
      {"wrong sync word", kPjlHead + "RaS3" + kHeader, kSync,
       "expected the PWG raster sync word \"RaS2\", found \"RaS3PwgRaster\\x00\\x00\\x00\""},
      {"sync word cut", kPjlHead + "Ra", kSync, "the job ends inside the PWG raster sync word \"RaS2\""},
      {"page header cut", kPjlHead + "RaS2" + kHeader.substr(0, 100), kPage,
       "the job ends inside the header of page 1 (100 of 1796 bytes)"},
      {"not a PWG header", kPjlHead + "RaS2" + badMagic + kRaster + kPjlTail, kPage,
       "page 1: the page header does not begin with \"PwgRaster\""},
      {"16-bit colours", kPjlHead + "RaS2" + HeaderWith(384, 16) + kRaster + kPjlTail, kPage + 384,
       "page 1: BitsPerColor 16 is not decoded (only 8)"},
      {"line length", kPjlHead + "RaS2" + HeaderWith(392, 5) + kRaster + kPjlTail, kPage + 392,
       "page 1: BytesPerLine 5 does not match Width 4 (4 expected)"},
      {"CMYK", kPjlHead + "RaS2" + HeaderWith(400, 6) + kRaster + kPjlTail, kPage + 400,
       "page 1: ColorSpace 6 (CMYK) with NumColors 1 is not decoded"},
      {"no lines", kPjlHead + "RaS2" + HeaderWith(376, 0) + kPjlTail, kPage + 376,
       "page 1: the page has no pixels (Width 4, Height 0)"},
      {"raster ends between lines", pageCut + kRaster.substr(0, 6), kLines + 6,
       "page 1: the job ends after line 2 of 4 of the page"},
      {"raster ends inside a line", pageCut + kRaster.substr(0, 9), kLines + 9,
       "page 1: the job ends inside line 3 of the page (1 of 4 pixels decoded)"},
      {"raster ends inside a run", pageCut + kRaster.substr(0, 13), kLines + 12,
       "page 1: the job ends inside a run of 4 pixels in line 4"},
      {"run past the line end", pageCut + std::string("\x00\x7f\x01", 3) + kPjlTail, kLines + 1,
       "page 1: a run of 128 pixels passes the end of line 1 (4 pixels left)"},
      {"group past the page end", pageCut + std::string("\x04\x03\x01", 3) + kPjlTail, kLines,
       "page 1: a group of 5 lines passes the end of the page at line 1 (4 lines left)"},
      {"no trailer", pageCut + kRaster, kLines + 16, "the job ends without its PJL trailer"},
      {"bytes after the trailer", kGoodJob + "x", kGoodJob.size(), "unexpected bytes in the PJL job trailer: \"x\""},
      {"trailer cut in its UEL", pageCut + kRaster + "\033%-12", kLines + 16,
       "unexpected bytes in the PJL job trailer: \"\\x1b%-12\""},
  };
}

TEST(InspectorFaults, EachFaultIsReportedWithItsOffset) {
  for (const FaultCase& fault : FaultCases()) {
    RunResult result = Inspect(fault.job);
    char szPrefix[80];
    // The job arrives on standard input, so the message has that in place of a file name. For
    // offset 1861 the prefix ends in "offset 1861 (0x745): ".
    std::snprintf(szPrefix, sizeof(szPrefix), "pwginspect: (standard input): offset %zu (0x%zx): ", fault.nOffset,
                  fault.nOffset);
    EXPECT_EQ(result.nExit, 1) << fault.pszName;
    // Compares the whole error output, so a second message or a missing line feed also fails.
    // EXPECT lets the remaining cases run after a mismatch.
    EXPECT_EQ(result.err, szPrefix + fault.text + "\n") << fault.pszName;
  }
}

TEST(InspectorFaults, WhatCameBeforeTheFaultIsShown) {
  // Page 1 is whole; page 2 has its header but just the first group, two of its four lines. The
  // sync word stands once per job, so the second header directly follows the first raster.
  std::string job = kPjlHead + "RaS2" + kHeader + kRaster + kHeader + kRaster.substr(0, 6);
  TempDir dir;
  RunResult result = Inspect(job, {"-f", "pnm", "-o", dir.path()});
  EXPECT_EQ(result.nExit, 1);
  EXPECT_NE(result.out.find("@PJL ENTER LANGUAGE=PWGRASTER\n"), std::string::npos);
  // The header of page 2 is listed even though its raster then fails.
  EXPECT_NE(result.out.find("\nPage 2 (header at offset " + std::to_string(kLines + 16) + ")\n"), std::string::npos);
  // The cut page must leave no image behind, not even a partial one.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"page-001.pgm"});
  EXPECT_EQ(result.out.find("complete"), std::string::npos);
}

TEST(InspectorFaults, ZeroBytesOfACancelledJobAreShown) {
  // Between whole pages a zero run is shown; the cancel sequence at the end
  // of a job (the zero bytes right before the trailer) makes the job a
  // cancelled one.
  std::string job = kPjlHead + "RaS2" + kHeader + kRaster + std::string(5768, '\0') + kHeader + kRaster + kPjlTail;
  // The zero run lies between two pages here, so the job still counts as good and exits with 0.
  RunResult result = Inspect(job);
  EXPECT_EQ(result.nExit, 0) << result.err;
  EXPECT_NE(result.out.find("\nZero bytes at offset " + std::to_string(kLines + 16) +
                            ": 5768 (a cancelled job ends its page with 5768 of them)\n"),
            std::string::npos)
      << result.out;

  // The same zero run, now directly before the trailer, changes the result to exit code 4.
  result = Inspect(kPjlHead + "RaS2" + kHeader + kRaster + std::string(5768, '\0') + kPjlTail);
  EXPECT_EQ(result.nExit, 4) << result.err;
  // The run starts at 1861 and is 5768 long, so the trailer's first UEL is at 7629 and the second,
  // 9 bytes on, at 7638. The padding right-aligns each offset in 10 columns, here six spaces
  // before four digits.
  EXPECT_TRUE(result.out.ends_with(
      "\nCancel sequence at offset " + std::to_string(kLines + 16) +
      ": 5768 zero bytes\n\nPJL job trailer\n"
      "  " +
      std::string(10 - std::to_string(kLines + 16 + 5768).size(), ' ') + std::to_string(kLines + 16 + 5768) +
      "  <ESC>%-12345X (Universal Exit Language)\n"
      "  " +
      std::string(10 - std::to_string(kLines + 16 + 5777).size(), ' ') + std::to_string(kLines + 16 + 5777) +
      "  <ESC>%-12345X (Universal Exit Language)\n"
      "\n1 page complete; the job was cancelled before page 2.\n"))
      << result.out;
}

TEST(InspectorCommandLine, UsageOptionsAndFiles) {
  // Kept for the loop below, where the same usage text must follow each error message.
  RunResult help = RunProgram(PWGINSPECT_PATH, {"-h"});
  EXPECT_EQ(help.nExit, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: pwginspect [-o DIR] [-f png|pnm] [-u] [-b long|short] [JOBFILE]\n"));

  struct Wrong {
    std::vector<std::string> args;
    std::string first;
  };
  for (const Wrong& wrong : std::vector<Wrong>{{{"-x"}, "pwginspect: unknown option: -x\n"},
                                               {{"-o"}, "pwginspect: missing value after -o\n"},
                                               {{"-f", "gif"}, "pwginspect: unknown image format: gif\n"},
                                               {{"a", "b"}, "pwginspect: more than one job file: b\n"},
                                               {{"-u"}, "pwginspect: -u needs -o DIR\n"},
                                               {{"-b", "top"}, "pwginspect: unknown binding: top\n"}}) {
    // Each of these is rejected for its arguments alone, with exit code 2; no job is supplied.
    RunResult result = RunProgram(PWGINSPECT_PATH, wrong.args);
    EXPECT_EQ(result.nExit, 2) << wrong.first;
    EXPECT_EQ(result.err, wrong.first + help.out) << wrong.first;
  }

  TempDir dir;
  // Files that cannot be read or created give exit code 3, apart from 1 for a faulty job and 2 for
  // wrong usage.
  RunResult missing = RunProgram(PWGINSPECT_PATH, {dir / "none.prn"});
  EXPECT_EQ(missing.nExit, 3);
  EXPECT_EQ(missing.err, "pwginspect: cannot read the job: " + (dir / "none.prn") + ": No such file or directory\n");

  WriteFile(dir / "job.prn", kGoodJob);
  RunResult named = RunProgram(PWGINSPECT_PATH, {dir / "job.prn"});
  EXPECT_EQ(named.nExit, 0) << named.err;
  EXPECT_TRUE(named.out.starts_with("Job " + (dir / "job.prn") + ": " + std::to_string(kGoodJob.size()) + " bytes\n"));

  // The parent of the requested folder is a regular file, so creating it fails whatever rights the
  // test runs with.
  RunResult blocked = RunProgram(PWGINSPECT_PATH, {"-o", dir / "job.prn/images", dir / "job.prn"});
  EXPECT_EQ(blocked.nExit, 3);
  EXPECT_EQ(blocked.err,
            "pwginspect: cannot create the image folder " + (dir / "job.prn/images") + ": Not a directory\n");
}

}  // namespace
}  // namespace qvtest
