// Documents as clients make them by default: each prints right or is
// refused when it is submitted, with a reason the user can read; none is
// accepted and then aborted, or printed wrong and reported completed.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_session.h"
#include "cups_test_support.h"

namespace apptest {
namespace {

// A white A4 page with a line of black text.
constexpr char kTextPage[] =
    "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
    "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Client paths) show showpage\n";

// Ghostscript's output of a device for kTextPage, with extra arguments: a
// new file in dir at each call.
std::string Render(const std::string& device, const std::vector<std::string>& extra, const qvtest::TempDir& dir) {
  static int nCalls = 0;
  const std::string name = "page" + std::to_string(++nCalls) + "." + device;
  qvtest::WriteFile(dir / "page.ps", kTextPage);
  std::vector<std::string> args = {
      "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r150", "-sOutputFile=" + (dir / name)};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(dir / "page.ps");
  const qvtest::RunResult gs = qvtest::RunProgram(cupstest::FindProgram("gs"), args);
  EXPECT_EQ(0, gs.nExit) << gs.err;
  return dir / name;
}

// The share of a decoded page's samples that are light (the page is white
// but for a line of text; a page printed wrong is mostly dark).
double LightShare(const cupstest::DecodedPage& page) {
  if (page.pixels.empty()) return 0;
  const size_t nLight = static_cast<size_t>(std::count_if(page.pixels.begin(), page.pixels.end(),
                                                          [](char c) { return static_cast<unsigned char>(c) >= 200; }));
  return static_cast<double>(nLight) / static_cast<double>(page.pixels.size());
}

class ClientPathsTest : public AppWithPrinterTest {
 protected:
  qvtest::TempDir m_scratch;
};

TEST_F(ClientPathsTest, DocumentsPrintRightOrAreRefusedWithTheReason) {
  qvtest::WriteFile(m_scratch / "note.txt", "A note\nwith two lines.\n");
  qvtest::WriteFile(m_scratch / "blob.bin", std::string("\x01\x02\x03\x00\xff\xfe binary", 14));
  const std::string black1 = Render("pwgraster", {}, m_scratch);
  const struct {
    const char* pszWhat;
    std::string document;
    const char* pszFormat;
    const char* pszStatus;  // nullptr: prints one page
    const char* pszReason;
  } kCases[] = {
      {"plain text, format left to the printer", m_scratch / "note.txt", "application/octet-stream",
       "client-error-document-format-not-supported", "plain text"},
      {"unknown bytes", m_scratch / "blob.bin", "application/octet-stream",
       "client-error-document-format-not-supported", "not recognised"},
      {"gs pwgraster default (1-bit black)", black1, "image/pwg-raster", "client-error-document-unprintable-error",
       "1-bit black"},
      {"gs pwgraster default, format left to the printer", black1, "application/octet-stream",
       "client-error-document-unprintable-error", "1-bit black"},
      {"gs urf default (1-bit)", Render("urf", {}, m_scratch), "image/urf", "client-error-document-unprintable-error",
       "1-bit"},
      {"gs pwgraster 8-bit gray", Render("pwgraster", {"-dcupsColorSpace=18", "-dcupsBitsPerColor=8"}, m_scratch),
       "image/pwg-raster", nullptr, nullptr},
      {"gs pwgraster 8-bit sRGB", Render("pwgraster", {"-dcupsColorSpace=19", "-dcupsBitsPerColor=8"}, m_scratch),
       "image/pwg-raster", nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    const std::vector<std::string> before = m_app.DeviceFiles("qv");
    std::string refusal;
    const int nJob = m_app.Print("qv", c.document, c.pszFormat, "alice", "paths", {}, refusal);
    if (c.pszStatus != nullptr) {
      EXPECT_EQ(0, nJob);
      EXPECT_NE(std::string::npos, refusal.find(c.pszStatus)) << refusal;
      EXPECT_NE(std::string::npos, refusal.find(c.pszReason)) << refusal;
      EXPECT_EQ(before, m_app.DeviceFiles("qv")) << "a refused document opened the device";
      continue;
    }
    ASSERT_GT(nJob, 0) << refusal;
    const JobStatus status = m_app.WaitJobEnd("qv", nJob);
    EXPECT_EQ(IPP_JSTATE_COMPLETED, status.nState) << status.message;
    std::string output;
    for (const std::string& file : m_app.DeviceFiles("qv")) {
      if (std::find(before.begin(), before.end(), file) == before.end()) output += qvtest::ReadFile(file);
    }
    const cupstest::DecodedJob job = cupstest::DecodeJob(output);
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(1u, job.pages.size());
    EXPECT_GT(LightShare(job.pages[0]), 0.9) << "the page is not the white page with a line of text";
  }
}

// The submit sub-command refuses a text file with the reason, and the
// printer's own format sent without a name prints as it is, from the
// sub-command and over IPP.
TEST_F(ClientPathsTest, SubmitSaysWhyTextIsRefusedAndSendsPrinterJobsAsTheyAre) {
  qvtest::WriteFile(m_scratch / "note.txt", "A note\n");
  const qvtest::RunResult text = m_app.Client({"submit", "-d", "qv", m_scratch / "note.txt"});
  EXPECT_EQ(1, text.nExit) << text.out;
  EXPECT_NE(std::string::npos, text.err.find("plain text")) << text.err;
  EXPECT_TRUE(m_app.DeviceFiles("qv").empty());

  // A job as pwgfilter makes it, from a PDF printed first.
  std::string refusal;
  ASSERT_EQ("", cupstest::MakePdf(cupstest::SamplePostScript(1), m_scratch / "one.pdf"));
  const int nFirst = m_app.Print("qv", m_scratch / "one.pdf", "application/pdf", "alice", "first", {}, refusal);
  ASSERT_GT(nFirst, 0) << refusal;
  ASSERT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nFirst).nState);
  const std::vector<std::string> files = m_app.DeviceFiles("qv");
  ASSERT_EQ(1u, files.size());
  const std::string printerJob = qvtest::ReadFile(files[0]);
  ASSERT_TRUE(printerJob.starts_with("\033%-12345X")) << "not a PJL job";
  qvtest::WriteFile(m_scratch / "job.prn", printerJob);

  const qvtest::RunResult raw = m_app.Client({"submit", "-d", "qv", m_scratch / "job.prn"});
  ASSERT_EQ(0, raw.nExit) << raw.err;
  const int nJob = std::atoi(raw.out.substr(raw.out.find('-') + 1).c_str());
  ASSERT_GT(nJob, 0) << raw.out;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nJob).nState);
  std::string output;
  for (const std::string& file : m_app.DeviceFiles("qv")) {
    if (file != files[0]) output += qvtest::ReadFile(file);
  }
  EXPECT_TRUE(printerJob == output) << "the printer got " << output.size() << " bytes, not the " << printerJob.size()
                                    << " bytes of the job as it was sent";

  // The same over IPP with the format left to the printer.
  std::vector<std::string> before = m_app.DeviceFiles("qv");
  const int nIpp = m_app.Print("qv", m_scratch / "job.prn", "application/octet-stream", "alice", "raw", {}, refusal);
  ASSERT_GT(nIpp, 0) << refusal;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, m_app.WaitJobEnd("qv", nIpp).nState);
  output.clear();
  for (const std::string& file : m_app.DeviceFiles("qv")) {
    if (std::find(before.begin(), before.end(), file) == before.end()) output += qvtest::ReadFile(file);
  }
  EXPECT_TRUE(printerJob == output) << "over IPP the printer got " << output.size() << " bytes";
}

}  // namespace
}  // namespace apptest
