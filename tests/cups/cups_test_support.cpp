// Shared pieces of the spooler tests.
#include "cups_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace cupstest {

namespace {

// The names our install puts into the system's ServerBin.
bool IsDriverProgram(const std::string& name) {
  // 13 is the length of "qvcupsfilter_", so any name with that prefix matches, whatever model name
  // follows.
  return name.compare(0, 13, "qvcupsfilter_") == 0 || name == "qvurfcheck";
}

// Names in a directory, sorted.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened yields an empty list, not an error.
  if (DIR* pDir = opendir(dir.c_str())) {
    while (const dirent* pEntry = readdir(pDir)) {
      if (pEntry->d_name[0] != '.') names.push_back(pEntry->d_name);
    }
    closedir(pDir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Reads a PPM (P6) file: header fields with comments, then the pixels.
bool ReadPpm(const std::string& data, Image& image) {
  size_t nPos = 0;
  // Takes the next field delimited by white space and leaves nPos just behind it. After a comment
  // the loop starts over, because more white space or another comment may follow. Fails when the
  // data ends before a field begins.
  auto next = [&](std::string& field) {
    for (;;) {
      while (nPos < data.size() && std::isspace(static_cast<unsigned char>(data[nPos]))) ++nPos;
      if (nPos < data.size() && data[nPos] == '#') {
        while (nPos < data.size() && data[nPos] != '\n') ++nPos;
        continue;
      }
      break;
    }
    const size_t nStart = nPos;
    while (nPos < data.size() && !std::isspace(static_cast<unsigned char>(data[nPos]))) ++nPos;
    field = data.substr(nStart, nPos - nStart);
    return !field.empty();
  };
  std::string magic, width, height, maxval;
  if (!next(magic) || magic != "P6" || !next(width) || !next(height) || !next(maxval)) return false;
  ++nPos;  // the single white-space character before the pixels
  image.nWidth = std::atoi(width.c_str());
  image.nHeight = std::atoi(height.c_str());
  // Widening the first factor makes the whole product size_t arithmetic: 2480 x 3508 pixels need
  // 26099520 bytes.
  const size_t nBytes = size_t(image.nWidth) * image.nHeight * 3;
  // The pixels are taken as one byte per sample, which holds for a maximum value of 255. Bytes
  // beyond the pixels are ignored.
  if (maxval != "255" || data.size() < nPos + nBytes) return false;
  image.rgb = data.substr(nPos, nBytes);
  return true;
}

// Reads decoded raster bytes from memory for libcups.
struct MemoryReader {
  // Borrowed, not owned: the string must outlive the raster stream. DecodeJob also looks at nPos
  // afterwards to see how much was consumed.
  const std::string* pData;
  size_t nPos = 0;
};
ssize_t ReadFromMemory(void* pContext, unsigned char* pBuffer, size_t nLength) {
  auto* pReader = static_cast<MemoryReader*>(pContext);
  // A request past the end is cut to what remains, so at the end the count is 0, which means end
  // of data.
  const size_t nCount = std::min(nLength, pReader->pData->size() - pReader->nPos);
  std::memcpy(pBuffer, pReader->pData->data() + pReader->nPos, nCount);
  pReader->nPos += nCount;
  return static_cast<ssize_t>(nCount);
}

// The Universal Exit Language sequence, 9 bytes long. DecodeJob expects it at the very start of a
// job and twice in the trailer.
const std::string kUel = "\033%-12345X";

}  // namespace

std::string FindProgram(const std::string& name) {
  std::string path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  // PATH is searched before the system directories, so a program found there wins over one of the
  // same name in /usr/bin.
  if (const char* pszPath = std::getenv("PATH")) path = std::string(pszPath) + ":" + path;
  size_t nStart = 0;
  while (nStart <= path.size()) {
    size_t nEnd = path.find(':', nStart);
    if (nEnd == std::string::npos) nEnd = path.size();
    const std::string candidate = path.substr(nStart, nEnd - nStart) + "/" + name;
    // An empty element, as in "a::b", is skipped; it would otherwise be tried as a file in the
    // root directory.
    if (nEnd > nStart && access(candidate.c_str(), X_OK) == 0) return candidate;
    nStart = nEnd + 1;
  }
  return {};
}

ServerBin::ServerBin(const std::string& systemDir) {
  // The spooler runs filters as an unprivileged user, who must reach them.
  chmod(m_dir.path().c_str(), 0755);
  // These two calls create filter/ and backend/, so they must come before the links placed in
  // filter/ below. Failures to create a folder or a link are gathered in m_error and do not stop
  // the constructor.
  LinkSystemEntries(systemDir, "filter");
  LinkSystemEntries(systemDir, "backend");
  Link(Stage::Filter(), m_dir / "filter/qvcupsfilter_sample");
  Link(Stage::UrfCheck(), m_dir / "filter/qvurfcheck");
  Link(systemDir + "/daemon", m_dir / "daemon");
  qvtest::WriteFile(CupsFilterConf(), "ServerBin " + m_dir.path() + "\nDataDir /usr/share/cups\n");
}

void ServerBin::LinkSystemEntries(const std::string& systemDir, const std::string& dir) {
  const std::string privateDir = m_dir / dir;
  if (mkdir(privateDir.c_str(), 0755) != 0) {
    m_error += "cannot create " + privateDir + ": " + std::strerror(errno) + "\n";
    return;
  }
  for (const std::string& name : ListDir(systemDir + "/" + dir)) {
    // Leaving out the driver's names also keeps the later links to the staged programs from
    // failing because the name is already taken.
    if (!IsDriverProgram(name)) Link(systemDir + "/" + dir + "/" + name, privateDir + "/" + name);
  }
}

void ServerBin::Link(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) {
    m_error += "cannot link " + link + " to " + target + ": " + std::strerror(errno) + "\n";
  }
}

std::string MakePdf(const std::string& postScript, const std::string& pdfPath) {
  qvtest::RunOptions options;
  options.stdinData = postScript;
  const qvtest::RunResult result = qvtest::RunProgram(
      FindProgram("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdfPath, "-"},
      options);
  // If Ghostscript is not installed, FindProgram returns an empty path, execve fails and the text
  // below reports status 127.
  if (result.nExit == 0) return {};
  return "Ghostscript could not make " + pdfPath + " (status " + std::to_string(result.nExit) + "): " + result.err +
         "\n";
}

std::string PdfFromObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t k = 0; k < objects.size(); ++k) {
    // The offset is taken before the object is appended. The first object starts at 9, the length
    // of the "%PDF-1.4" line with its newline.
    offsets.push_back(pdf.size());
    pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
  }
  const size_t nXref = pdf.size();
  // The count includes entry 0, the head of the free list, so three objects give "0 4". /Size in
  // the trailer follows the same count.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t nOffset : offsets) {
    char szEntry[32];
    // A cross-reference entry must be exactly 20 bytes, hence the fixed widths and the space
    // before the newline. Offset 9 becomes "0000000009 00000 n ".
    std::snprintf(szEntry, sizeof szEntry, "%010zu 00000 n \n", nOffset);
    pdf += szEntry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(nXref) + "\n%%EOF\n";
  return pdf;
}

std::string SamplePostScript(int nPages) {
  std::string ps = "%!PS\n<< /PageSize [595 842] >> setpagedevice\n";
  for (int n = 1; n <= nPages; ++n) {
    const std::string page = std::to_string(n);
    // Red and blue step through the hundredths with n: page 1 gets 0.37 and 0.61, page 3 gets 0.11
    // and 0.83. The rectangle's height on the page shifts too, and repeats after 20 pages.
    ps += std::to_string((n * 37) % 100 / 100.0) + " 0.4 " + std::to_string((n * 61) % 100 / 100.0) +
          " setrgbcolor 60 " + std::to_string(100 + 10 * (n % 20)) + " 300 200 rectfill\n";
    ps += "0 0 0.8 setrgbcolor 50 50 moveto 545 792 lineto 3 setlinewidth stroke\n";
    ps += "0 setgray /Helvetica findfont 72 scalefont setfont 80 600 moveto (Page " + page + ") show\n";
    ps += "showpage\n";
  }
  return ps;
}

std::vector<Image> RenderReference(const std::string& document, int nWidth, int nHeight) {
  qvtest::TempDir dir;
  const qvtest::RunResult result = qvtest::RunProgram(
      FindProgram("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r300",
                          "-g" + std::to_string(nWidth) + "x" + std::to_string(nHeight), "-dFIXEDMEDIA", "-dFitPage",
                          "-sOutputFile=" + (dir / "p%03d.ppm"), "-f", document});
  EXPECT_EQ(0, result.nExit) << result.err;
  std::vector<Image> pages;
  // List sorts by name, and the three-digit page numbers make that the page order for up to 999
  // pages.
  for (const std::string& name : dir.List()) {
    Image image;
    EXPECT_TRUE(ReadPpm(qvtest::ReadFile(dir / name), image)) << name;
    pages.push_back(std::move(image));
  }
  return pages;
}

DecodedJob DecodeJob(const std::string& job) {
  DecodedJob decoded;
  const std::string enter = "@PJL ENTER LANGUAGE=PWGRASTER\n";
  // The sync word is part of the search but not of enter, so the raster cut out below still begins
  // with "RaS2", which libcups needs to read.
  const size_t nEnter = job.find(enter + "RaS2");
  if (job.compare(0, kUel.size(), kUel) != 0 || nEnter == std::string::npos) {
    decoded.error = "no PJL header ending in the PWG raster sync word";
    return decoded;
  }
  decoded.pjl = job.substr(0, nEnter + enter.size());
  // The trailer: the last two UEL sequences and what stands between them.
  const size_t nLastUel = job.size() >= kUel.size() ? job.size() - kUel.size() : 0;
  // Searching from one byte before the last UEL finds the one preceding it. In a job of 549 bytes
  // with UELs at 500 and 540, nLastUel is 540 and nTrailer 500. The check below rejects a match
  // inside the header, which would mean that the trailer has just one UEL.
  const size_t nTrailer = nLastUel > 0 ? job.rfind(kUel, nLastUel - 1) : std::string::npos;
  if (job.compare(nLastUel, kUel.size(), kUel) != 0 || nTrailer == std::string::npos ||
      nTrailer < nEnter + enter.size()) {
    decoded.error = "no PJL trailer";
    return decoded;
  }
  const std::string raster = job.substr(nEnter + enter.size(), nTrailer - nEnter - enter.size());

  MemoryReader reader{&raster};
  cups_raster_t* pRaster = cupsRasterOpenIO(ReadFromMemory, &reader, CUPS_RASTER_READ);
  if (pRaster == nullptr) {
    decoded.error = "libcups does not accept the raster stream";
    return decoded;
  }
  DecodedPage page;
  while (cupsRasterReadHeader2(pRaster, &page.header)) {
    // The buffer size comes from the page's own header, and the read must fill it completely; a
    // smaller count means the page was cut short.
    page.pixels.assign(size_t(page.header.cupsBytesPerLine) * page.header.cupsHeight, '\0');
    if (cupsRasterReadPixels(pRaster, reinterpret_cast<unsigned char*>(page.pixels.data()),
                             static_cast<unsigned>(page.pixels.size())) != page.pixels.size()) {
      decoded.error = "page " + std::to_string(decoded.pages.size() + 1) + " is cut short";
      cupsRasterClose(pRaster);
      return decoded;
    }
    decoded.pages.push_back(page);
  }
  cupsRasterClose(pRaster);
  // Once no further header can be read, the reader must stand at the end of the raster. Only a job
  // that passes this check gets ok set; pages decoded before an error stay in the result.
  if (reader.nPos != raster.size()) {
    decoded.error = "bytes left after the last page: " + std::to_string(raster.size() - reader.nPos);
    return decoded;
  }
  decoded.ok = true;
  return decoded;
}

std::vector<std::string> DriverProcesses(const std::string& text) {
  std::vector<std::string> found;
  DIR* pDir = opendir("/proc");
  if (pDir == nullptr) return found;
  while (const dirent* pEntry = readdir(pDir)) {
    // Process directories are named by their number; everything else in /proc is passed over.
    if (pEntry->d_name[0] < '1' || pEntry->d_name[0] > '9') continue;
    const std::string procDir = std::string("/proc/") + pEntry->d_name;
    std::string both;
    for (const char* pszFile : {"/cmdline", "/environ"}) {
      // A file that cannot be opened, because the process has ended or belongs to another user,
      // adds no text and is no error.
      std::ifstream in(procDir + pszFile, std::ios::binary);
      both.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      both += ' ';
    }
    // /proc separates arguments and variables with NUL bytes; as spaces they make one printable
    // line. The calling process is scanned as well, so it is listed if its own command line or
    // environment holds the text.
    for (char& c : both) c = c == '\0' ? ' ' : c;
    if (both.find(text) != std::string::npos) found.push_back(std::string(pEntry->d_name) + ": " + both);
  }
  closedir(pDir);
  return found;
}

bool HasPjlLine(const std::string& pjl, const std::string& line) {
  // Newlines on both sides rule out partial matches: "PAPER=A4" does not match a line that ends in
  // "PAPER=A4X". The very first line of the header has no newline before it and is not found.
  return pjl.find("\n" + line + "\n") != std::string::npos;
}

std::string ExpectedPixels(const Image& page, bool bQuarterTurn, bool bHalfTurn, bool bGray) {
  const size_t nWidth = page.nWidth, nHeight = page.nHeight;
  std::string rgb = page.rgb;
  if (bQuarterTurn) {
    // Turned line y is source column y read from the bottom line up.
    std::string turned(rgb.size(), '\0');
    for (size_t y = 0; y < nWidth; ++y) {
      for (size_t x = 0; x < nHeight; ++x) {
        std::memcpy(&turned[(y * nHeight + x) * 3], &rgb[((nHeight - 1 - x) * nWidth + y) * 3], 3);
      }
    }
    rgb = std::move(turned);
  }
  if (bHalfTurn) {
    const size_t nPixels = rgb.size() / 3;
    for (size_t k = 0; k < nPixels / 2; ++k) {
      // Reversing the order of the pixels turns the page by 180 degrees. Whole triples are
      // swapped, so red, green and blue keep their order; with an odd count the middle pixel stays
      // where it is.
      std::swap_ranges(&rgb[k * 3], &rgb[k * 3 + 3], &rgb[(nPixels - 1 - k) * 3]);
    }
  }
  if (!bGray) return rgb;
  std::string gray(rgb.size() / 3, '\0');
  for (size_t k = 0; k < gray.size(); ++k) {
    const double r = static_cast<unsigned char>(rgb[k * 3]);
    const double g = static_cast<unsigned char>(rgb[k * 3 + 1]);
    const double b = static_cast<unsigned char>(rgb[k * 3 + 2]);
    // The sum is built up in double and truncated, not rounded, at the end: pure red gives 76.5
    // and becomes 76. Adding the terms in another order can change the last bits and with them a
    // pixel.
    double value = b * 0.11;
    value = value + g * 0.59;
    value = value + r * 0.3;
    gray[k] = static_cast<char>(static_cast<unsigned char>(value));
  }
  return gray;
}

::testing::AssertionResult SamePixels(const DecodedPage& page, const std::string& expected) {
  // The sizes must agree first, because std::mismatch below takes the length from the page alone
  // and would run past a shorter expected string.
  if (page.pixels.size() != expected.size()) {
    return ::testing::AssertionFailure() << "page has " << page.pixels.size() << " bytes, expected " << expected.size();
  }
  const auto mismatch = std::mismatch(page.pixels.begin(), page.pixels.end(), expected.begin());
  if (mismatch.first == page.pixels.end()) return ::testing::AssertionSuccess();
  const size_t nOffset = mismatch.first - page.pixels.begin();
  const size_t nLine = nOffset / page.header.cupsBytesPerLine;
  const size_t nColumn = nOffset % page.header.cupsBytesPerLine;
  return ::testing::AssertionFailure() << "first different byte at line " << nLine << ", byte " << nColumn << " of "
                                       << page.header.cupsBytesPerLine;
}

std::vector<int> SidesAsReferencePages(const DecodedJob& job, const DecodedJob& reference) {
  std::vector<int> sides;
  for (const DecodedPage& page : job.pages) {
    // A side with no byte other than 0xFF is 0 at once and is not compared, so a white reference
    // page is also reported as 0. Among identical reference pages the first one wins.
    int nSide = page.pixels.find_first_not_of('\xFF') == std::string::npos ? 0 : -1;
    for (size_t k = 0; k < reference.pages.size() && nSide < 0; ++k) {
      if (page.pixels == reference.pages[k].pixels) nSide = static_cast<int>(k) + 1;
    }
    sides.push_back(nSide);
  }
  return sides;
}

}  // namespace cupstest
