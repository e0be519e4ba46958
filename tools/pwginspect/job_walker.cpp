// Walking through a printer job and reporting what it holds.
#include "job_walker.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cancel_sequence.h"
#include "fd_io.h"
#include "pjl_reader.h"
#include "png_writer.h"
#include "pnm_writer.h"
#include "pwg_header.h"
#include "raster_decoder.h"

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;

// Reports a fault of the job and gives the status for it.
int ReportFault(FILE* err, const char* pszName, const InspectError& error) {
  std::fprintf(err, "pwginspect: %s: offset %zu (0x%zx): %s\n", pszName, error.nOffset, error.nOffset,
               error.text.c_str());
  return kInspectMalformed;
}

// Up to 16 bytes from pos as printable text, for messages.
std::string Peek(std::span<const uint8_t> data, size_t pos) {
  std::string text;
  for (size_t i = pos; i < data.size() && i < pos + 16; ++i) {
    text += static_cast<char>(data[i]);
  }
  // Appended piece by piece: g++ 12 warns (-Wrestrict, a false alarm) when
  // a literal is put in front of a string inlined here.
  std::string quoted = "\"";
  quoted += PrintablePjl(text);
  quoted += '"';
  return quoted;
}

// Prints the PJL items of one part of the job under a title.
void PrintPjlItems(FILE* out, const char* pszTitle, const std::vector<PjlItem>& items) {
  std::fprintf(out, "\n%s\n", pszTitle);
  for (const PjlItem& item : items) {
    if (item.bUel) {
      std::fprintf(out, "  %10zu  <ESC>%%-12345X (Universal Exit Language)\n", item.nOffset);
    } else {
      std::fprintf(out, "  %10zu  %s\n", item.nOffset, PrintablePjl(item.text).c_str());
    }
  }
}

// Reports the end of a job that the printer's cancel sequence cut off:
// the zero bytes at nZeros, the trailer behind them, and how far the job
// came (nComplete pages whole; bInPage: the next page was cut off).
int ReportCancelled(std::span<const uint8_t> data, size_t nZeros, int nComplete, bool bInPage, FILE* out) {
  std::fprintf(out, "\nCancel sequence at offset %zu: %zu zero bytes\n", nZeros, kCancelZeroBytes);
  size_t pos = nZeros + kCancelZeroBytes;
  std::vector<PjlItem> trailer;
  InspectError error;
  ReadPjlItems(data, pos, trailer, error);  // FindCancelSequence has read it whole
  PrintPjlItems(out, "PJL job trailer", trailer);
  std::fprintf(out, "\n%d page%s complete; the job was cancelled %s page %d.\n", nComplete, nComplete == 1 ? "" : "s",
               bInPage ? "during" : "before", nComplete + 1);
  return kInspectCancelled;
}

// Creates the directory and its parents as needed.  Returns 0 or -1.
int MakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

// Writes the page's image into the image directory as "page-NNN<suffix>"
// and names it on out under the label, followed by the note when there is
// one.  Pixels of the Black colour space are inverted, so that the image
// shows the page as printed.  Returns 0 or kInspectIoError.
int WritePageImage(const DecodedPage& page, uint32_t nColorSpace, int nPage, const char* pszSuffix,
                   const char* pszLabel, const std::string& note, const InspectOptions& options, FILE* out, FILE* err) {
  std::vector<uint8_t> inverted;
  std::span<const uint8_t> pixels(page.pixels);
  if (!IsAdditiveColorSpace(nColorSpace)) {
    inverted.resize(page.pixels.size());
    for (size_t i = 0; i < inverted.size(); ++i) inverted[i] = static_cast<uint8_t>(~page.pixels[i]);
    pixels = inverted;
  }
  const char* pszExt = !options.bPnm ? "png" : page.nBytesPerPixel == 1 ? "pgm" : "ppm";
  char szName[64];
  std::snprintf(szName, sizeof(szName), "page-%03d%s.%s", nPage, pszSuffix, pszExt);
  std::string path = options.imageDir + "/" + szName;
  std::vector<uint8_t> file = options.bPnm ? EncodePnm(page.nWidth, page.nHeight, page.nBytesPerPixel, pixels)
                                           : EncodePng(page.nWidth, page.nHeight, page.nBytesPerPixel, pixels);
  if (file.empty()) {
    std::fprintf(err, "pwginspect: cannot encode the page image %s: out of memory\n", path.c_str());
    return kInspectIoError;
  }
  if (!qvposix::WriteWholeFile(path.c_str(), std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                               0666)) {
    std::fprintf(err, "pwginspect: cannot write the page image: %s: %s\n", path.c_str(), std::strerror(errno));
    return kInspectIoError;
  }
  std::fprintf(out, "  %-13s %s%s%s%s\n", pszLabel, path.c_str(), note.empty() ? "" : " (", note.c_str(),
               note.empty() ? "" : ")");
  return 0;
}

// Prints the header fields of one page.
void PrintPageHeader(FILE* out, std::span<const uint8_t, kPwgHeaderSize> raw, const PwgPageHeader& header) {
  std::fprintf(out, "  PageSize      %u x %u points (%.1f x %.1f mm)\n", header.anPageSize[0], header.anPageSize[1],
               header.anPageSize[0] * kMmPerPoint, header.anPageSize[1] * kMmPerPoint);
  std::fprintf(out, "  Width/Height  %u x %u pixels", header.nWidth, header.nHeight);
  if (header.anResolution[0] != 0 && header.anResolution[1] != 0) {
    std::fprintf(out, " (%.1f x %.1f mm)", header.nWidth * 25.4 / header.anResolution[0],
                 header.nHeight * 25.4 / header.anResolution[1]);
  }
  std::fprintf(out, "\n  HWResolution  %u x %u dpi\n", header.anResolution[0], header.anResolution[1]);
  std::fprintf(out, "  ColorSpace    %s (%u), NumColors %u\n", ColorSpaceName(header.nColorSpace), header.nColorSpace,
               header.nNumColors);
  std::fprintf(out, "  Bits          BitsPerColor %u, BitsPerPixel %u, BytesPerLine %u\n", header.nBitsPerColor,
               header.nBitsPerPixel, header.nBytesPerLine);
  std::fprintf(out, "  MediaType     \"%s\"\n", PrintablePjl(header.mediaType).c_str());
  std::vector<std::string> others = OtherFieldsSet(raw);
  std::fprintf(out, "  Other fields  %s", others.empty() ? "none set" : "");
  for (size_t i = 0; i < others.size(); ++i) {
    std::fprintf(out, "%s%s", i > 0 ? ", " : "", PrintablePjl(others[i]).c_str());
  }
  std::fprintf(out, "\n");
}

}  // namespace

int InspectJob(std::span<const uint8_t> data, const char* pszName, const InspectOptions& options, FILE* out,
               FILE* err) {
  if (!options.imageDir.empty() && MakeDirectories(options.imageDir) != 0) {
    std::fprintf(err, "pwginspect: cannot create the image folder %s: %s\n", options.imageDir.c_str(),
                 std::strerror(errno));
    return kInspectIoError;
  }
  std::fprintf(out, "Job %s: %zu bytes\n", pszName, data.size());
  size_t pos = 0;
  InspectError error;

  if (data.empty()) return ReportFault(err, pszName, {0, "the job is empty"});

  // A job cancelled during a page ends with the cancel sequence.  The walk
  // then reads up to its zero bytes, and a part that ends there was cut
  // off by the cancel, not broken.
  const std::optional<size_t> cancel = FindCancelSequence(data);
  const std::span<const uint8_t> body = cancel ? data.first(*cancel) : data;
  int nPage = 0;
  const auto Fault = [&](const InspectError& fault) {
    if (cancel && fault.bCutOff) return ReportCancelled(data, *cancel, nPage > 0 ? nPage - 1 : 0, nPage > 0, out);
    return ReportFault(err, pszName, fault);
  };

  // The PJL job header, up to the line that enters the raster language.
  std::vector<PjlItem> header;
  if (!ReadPjlItems(body, pos, header, error)) {
    PrintPjlItems(out, "PJL job header", header);
    return Fault(error);
  }
  const bool bPjl = !header.empty();
  const JobTurns jobTurns = TurnsOfJob(header);
  if (bPjl) {
    PrintPjlItems(out, "PJL job header", header);
    std::string language = EnteredLanguage(header.back());
    if (language.empty() && pos == body.size()) {
      return Fault({pos, "the job ends in its PJL header, before \"@PJL ENTER LANGUAGE\"", true});
    }
    if (language.empty()) {
      return Fault({pos, "unexpected bytes in the PJL job header: " + Peek(body, pos)});
    }
    if (language != "PWGRASTER") {
      return Fault(
          {header.back().nOffset, "the job enters the language \"" + PrintablePjl(language) + "\", not PWGRASTER"});
    }
  }
  size_t nSyncBytes = body.size() - pos < 4 ? body.size() - pos : 4;
  if (std::memcmp(body.data() + pos, kPwgSync, nSyncBytes) != 0) {
    return Fault({pos, "expected the PWG raster sync word \"RaS2\", found " + Peek(data, pos)});
  }
  if (nSyncBytes < 4) {
    return Fault({pos, "the job ends inside the PWG raster sync word \"RaS2\"", true});
  }
  if (!bPjl) std::fprintf(out, "\nPWG raster without PJL\n");
  std::fprintf(out, "  %10zu  RaS2 (PWG raster sync word)\n", pos);
  pos += 4;

  // The pages, up to the first byte of the trailer (or of the cancel
  // sequence).
  DecodedPage page;
  while (pos < body.size() && body[pos] != static_cast<uint8_t>(kUel[0])) {
    if (body[pos] == 0) {
      size_t nStart = pos;
      while (pos < body.size() && body[pos] == 0) ++pos;
      std::fprintf(out, "\nZero bytes at offset %zu: %zu (a cancelled job ends its page with 5768 of them)\n", nStart,
                   pos - nStart);
      continue;
    }
    ++nPage;
    char szWhat[96];
    if (body.size() - pos < kPwgHeaderSize) {
      if (cancel) {
        std::fprintf(out, "\nPage %d (header at offset %zu): cut off after %zu of %zu header bytes\n", nPage, pos,
                     body.size() - pos, kPwgHeaderSize);
      }
      std::snprintf(szWhat, sizeof(szWhat), "the job ends inside the header of page %d (%zu of %zu bytes)", nPage,
                    body.size() - pos, kPwgHeaderSize);
      return Fault({pos, szWhat, true});
    }
    std::span<const uint8_t, kPwgHeaderSize> raw(body.data() + pos, kPwgHeaderSize);
    PwgPageHeader pageHeader = DecodePwgHeader(raw);
    std::fprintf(out, "\nPage %d (header at offset %zu)\n", nPage, pos);
    PrintPageHeader(out, raw, pageHeader);
    std::string reason;
    size_t nField = 0;
    if (!CheckPwgHeader(pageHeader, reason, nField)) {
      return Fault({pos + nField, "page " + std::to_string(nPage) + ": " + reason});
    }
    pos += kPwgHeaderSize;
    size_t nRasterStart = pos;
    if (!DecodePwgRaster(body, pos, pageHeader, page, error)) {
      if (cancel && error.bCutOff) {
        std::fprintf(out, "  Raster        cut off after %u of %u lines, %zu bytes at offset %zu\n", page.nLinesDone,
                     page.nHeight, body.size() - nRasterStart, nRasterStart);
      }
      error.text = "page " + std::to_string(nPage) + ": " + error.text;
      return Fault(error);
    }
    std::fprintf(out, "  Raster        %u lines in %zu groups, %zu bytes at offset %zu\n", page.nHeight, page.nGroups,
                 pos - nRasterStart, nRasterStart);
    if (!options.imageDir.empty()) {
      int nResult = WritePageImage(page, pageHeader.nColorSpace, nPage, "", "Image", "", options, out, err);
      if (nResult != 0) return nResult;
    }
    if (!options.imageDir.empty() && options.bUpright) {
      const PageTurns turns = TurnsOfPage(jobTurns, options.binding, pageHeader, nPage);
      int nResult = WritePageImage(UprightPage(page, turns), pageHeader.nColorSpace, nPage, "-upright", "Upright",
                                   DescribeTurns(turns), options, out, err);
      if (nResult != 0) return nResult;
    }
  }
  // Cancelled between pages: the sequence follows a whole page (or the
  // job header).
  if (cancel && pos == body.size()) return ReportCancelled(data, *cancel, nPage, false, out);

  // The trailer: UEL sequences and PJL lines up to the end.
  if (pos == data.size()) {
    if (bPjl) return ReportFault(err, pszName, {pos, "the job ends without its PJL trailer"});
  } else {
    std::vector<PjlItem> trailer;
    bool bRead = ReadPjlItems(data, pos, trailer, error);
    PrintPjlItems(out, "PJL job trailer", trailer);
    if (!bRead) return ReportFault(err, pszName, error);
    if (pos != data.size()) {
      return ReportFault(err, pszName, {pos, "unexpected bytes in the PJL job trailer: " + Peek(data, pos)});
    }
  }
  std::fprintf(out, "\n%d page%s; the job is complete.\n", nPage, nPage == 1 ? "" : "s");
  return kInspectComplete;
}
