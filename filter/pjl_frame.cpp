/*
 * Builds the text around the raster data: a PJL header derived from the job settings and a closing
 * trailer, both sent through the job's OutputWriter. Numeric settings pass through tables or
 * comparisons that fall back to a default for unknown codes, so an odd value still gives a
 * complete header. Strings from the job are filtered first, so a line feed in a title cannot end
 * its PJL line early. PwgStartJob has to run before the first page, because it ends with the
 * raster sync word and resets the page count and band height.
 */
#include "pjl_frame.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "output_writer.h"

namespace {

// Universal Exit Language sequence: it takes the printer out of its current language and back to
// PJL, which is why it opens the job and also precedes the trailer.
constexpr std::string_view kUel = "\033%-12345X";

// Table A: PJL paper keyword by paper code.
struct PaperKeywordEntry {
  uint16_t nCode;
  const char* pszKeyword;
};
// Code 1 (Letter) has no row and gets its keyword from the default below. Rows are found by
// search, so their order is free.
constexpr PaperKeywordEntry kPaperKeywords[] = {
    {3, "LEDGER"},
    {5, "LEGAL"},
    {7, "EXECUTIVE"},
    {8, "A3"},
    {9, "A4"},
    {11, "A5"},
    {12, "JISB4"},
    {13, "B5"},
    {14, "FOLIO"},
    {20, "COM10"},
    {27, "DL"},
    {28, "C5"},
    {34, "JISB5"},
    {37, "MONARCH"},
    {43, "POSTCARD"},
    {69, "JISB6"},
    {70, "A6"},
    {73, "JENVCHOU3"},
    {74, "A4LONG"},
    {75, "ROC16K"},
    {76, "SIXTEENK184X260"},
    {77, "SIXTEENK195X270"},
    {78, "MEXICANLEGAL"},
    {79, "INDIALEGAL"},
    {80, "JENVCHOU4"},
    {82, "WPOSTCARD"},
    {91, "ENVYOU4"},
    {265, "P4X6"},
    {266, "P5X8"},
    {272, "LBAN"},
    {273, "2LBAN"},
    {295, "P3X5"},
    {306, "ENVYOU2"},
};
constexpr const char* kDefaultPaperKeyword = "LETTER";

// Table B: PJL media keyword by media code (the index).
constexpr const char* kMediaKeywords[] = {
    "REGULAR",         "THIN",           "THICK",        "THICK2",           "REGULAR",
    "RECYCLED",        "BOND",           "ENVELOPES",    "ENVTHIN",          "ENVTHICK",
    "POSTCARD",        "LABEL",          "GLOSSY",       "INKJET",           "IJHAGAKICOM",
    "GLOSSYHAGAKICOM", "PLAINHAGAKICOM", "IJHAGAKIADDR", "GLOSSYHAGAKIADDR", "PLAINHAGAKIADDR",
};

// Table C: source tray keyword by slot code (the index); slot 5 is manual feed.
constexpr const char* kTrayKeywords[] = {"AUTO", "TRAY1", "TRAY2", "TRAY3", "MPTRAY"};
constexpr uint16_t kManualFeedSlot = 5;

// Envelope sizes that need wide top and bottom margins.
constexpr uint16_t kEnvelopeCodes[] = {20, 27, 28, 37, 73, 80, 91, 306};

// Table D: page sizes known to the borderless test, in table order.
struct BorderlessPaper {
  int16_t nCode;
  char szName[32];
};
// Codes repeat here (8 belongs to both "A3" and "QvA3_B_B") while names are unique, so the lookup
// goes by name.
constexpr BorderlessPaper BorderlessPaperTable[] = {
    {8, "A3"},
    {8, "QvA3_B_B"},
    {3, "Tabloid_S"},
    {3, "QvLedger_B_B"},
    {12, "B4_S"},
    {12, "QvB4_B_B"},
    {9, "A4"},
    {9, "QvA4_B"},
    {1, "Letter"},
    {1, "QvLetter_B"},
    {5, "Legal"},
    {14, "Folio"},
    {7, "Executive"},
    {13, "B5"},
    {11, "A5"},
    {70, "A6"},
    {70, "QvA6_B"},
    {265, "QvPostC4x6_S"},
    {265, "QvPostC4x6_B"},
    {266, "QvIndexC5x8_S"},
    {266, "QvIndexC5x8_B"},
    {272, "QvPhotoL_S"},
    {272, "QvPhotoL_B"},
    {273, "QvPhoto2L_S"},
    {273, "QvPhoto2L_B"},
    {43, "Postcard"},
    {43, "QvHagaki_B"},
    {82, "DoublePostcardRotated"},
    {28, "EnvC5"},
    {27, "EnvDL"},
    {20, "Env10"},
    {37, "EnvMonarch"},
    {91, "EnvYou4"},
    {73, "EnvChou3"},
    {80, "EnvChou4"},
    {71, "EnvKaku2"},
    {81, "Qv12cmDisc_B"},
    {34, "ISOB5"},
    {52, "TabloidExtra"},
    {58, "SuperB"},
    {69, "JISB6"},
    {77, "195x270mm"},
    {79, "IndiaLegal"},
    {78, "MexicanLegal"},
};
static_assert(std::size(BorderlessPaperTable) == 44);

// Writes a text; empty texts are not written.
void Put(OutputWriter& out, std::string_view text) {
  if (!text.empty()) WriteOutput(out, text.data(), static_cast<uint32_t>(text.size()));
}

// The value without the bytes that could end its PJL line (below 0x20) and,
// for quoted values, without double quotes.
std::string FilterPjlValue(const char* pszValue, bool bQuoted) {
  // In a quoted value the text A"B followed by a line feed becomes AB; unquoted, the double quote
  // stays.
  std::string out;
  for (const char* p = pszValue; *p != '\0'; ++p) {
    // Without the unsigned conversion, UTF-8 bytes from 0x80 up would be negative where char is
    // signed, and the test below would drop them.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || (bQuoted && c == '"')) continue;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Writes pszPrefix, the quoted filtered value and the line end.
void PutQuotedLine(OutputWriter& out, std::string_view prefix, const char* pszValue, std::string_view lineEnd) {
  // pszValue must not be null, so callers test it first. An empty or fully filtered value still
  // produces a pair of quotes.
  Put(out, prefix);
  Put(out, "\"");
  Put(out, FilterPjlValue(pszValue, true));
  Put(out, "\"");
  Put(out, lineEnd);
}

const char* PaperKeyword(int16_t nPaperCode) {
  // A negative code becomes a large one (-1 turns into 65535), matches no row and ends as the
  // default keyword.
  uint16_t nCode = static_cast<uint16_t>(nPaperCode);
  for (const PaperKeywordEntry& entry : kPaperKeywords)
    if (entry.nCode == nCode) return entry.pszKeyword;
  return kDefaultPaperKeyword;
}

const char* MediaKeyword(int16_t nMediaType) {
  uint16_t nCode = static_cast<uint16_t>(nMediaType);
  // The unsigned conversion lets one comparison reject both ends of the range: 20 and -1 both give
  // REGULAR.
  return nCode < std::size(kMediaKeywords) ? kMediaKeywords[nCode] : "REGULAR";
}

bool IsEnvelopeCode(int16_t nPaperCode) {
  uint16_t nCode = static_cast<uint16_t>(nPaperCode);
  for (uint16_t nEnvelope : kEnvelopeCodes)
    if (nEnvelope == nCode) return true;
  return false;
}

}  // namespace

int IsBorderlessPaper(const char* pszPageSizeName) {
  if (pszPageSizeName == nullptr) return 0;
  for (const BorderlessPaper& entry : BorderlessPaperTable) {
    // The match is exact and case-sensitive. "QvA4_B" gives 1, whereas "A4" and "Tabloid_S" are
    // found but give 0 because they lack "_B".
    if (std::strcmp(entry.szName, pszPageSizeName) == 0) return std::strstr(entry.szName, "_B") != nullptr ? 1 : 0;
  }
  return 0;
}

int16_t PwgStartJob(const JobSettings* pJobSettings, JobState* pJobState) {
  const JobSettings& js = *pJobSettings;
  const char* pszPassword = js.pszPassword;
  const char* pszOwner = js.pszOwner;
  const char* pszTitle = js.pszTitle;
  OutputWriter& out = *pJobState->pOutput;

  Put(out, kUel);
  Put(out, "@PJL \n");

  // Only a null pointer means no password: an empty string still selects a stored private job,
  // with an empty key.
  if (pszPassword != nullptr) {
    Put(out, "@PJL SET HOLD=STORE\n");
    Put(out, "@PJL SET HOLDTYPE=PRIVATE\n");
    Put(out, "@PJL SET HOLDKEY=");
    Put(out, FilterPjlValue(pszPassword, false));
    Put(out, "\n");
  } else {
    Put(out, "@PJL SET HOLD=OFF\n");
  }
  if (pszOwner != nullptr) PutQuotedLine(out, "@PJL SET USERNAME=", pszOwner, "\n");
  if (pszTitle != nullptr) PutQuotedLine(out, "@PJL SET JOBNAME=", pszTitle, "\n");
  if (pszOwner != nullptr) PutQuotedLine(out, "@PJL SET LOGINUSER=", pszOwner, "\n");
  if (pszTitle != nullptr) PutQuotedLine(out, "@PJL JOB NAME=", pszTitle, "\n");

  Put(out, "@PJL SET STRINGCODESET=UTF8\n");
  Put(out, "@PJL SET PAPER=");
  Put(out, PaperKeyword(js.nPaperCode));
  Put(out, "\n");

  // The borderless test goes by page size name and comes first, so the envelope margins, chosen by
  // paper code, apply only to pages with borders. Code 20 then gets 1200 at top and bottom, code 9
  // gets 300.
  if (IsBorderlessPaper(js.pszPageSize)) {
    Put(out, "@PJL SET BORDERLESS=ON\n");
    Put(out, "@PJL SET JTTOPMARGIN=0\n");
    Put(out, "@PJL SET JTLEFTMARGIN=0\n");
    Put(out, "@PJL SET JTRIGHTMARGIN=0\n");
    Put(out, "@PJL SET JTBOTMARGIN=0\n");
  } else {
    Put(out, "@PJL SET BORDERLESS=OFF\n");
    if (IsEnvelopeCode(js.nPaperCode)) {
      Put(out, "@PJL SET JTTOPMARGIN=1200\n");
      Put(out, "@PJL SET JTBOTMARGIN=1200\n");
    } else {
      Put(out, "@PJL SET JTTOPMARGIN=300\n");
      Put(out, "@PJL SET JTBOTMARGIN=300\n");
    }
    Put(out, "@PJL SET JTLEFTMARGIN=300\n");
    Put(out, "@PJL SET JTRIGHTMARGIN=300\n");
  }

  // The raster encoder also treats nColorMode 0 as gray, so the two tests must stay in step or the
  // header would contradict the pixel data.
  Put(out, js.nColorMode != 0 ? "@PJL SET RENDERMODE=COLOR\n" : "@PJL SET RENDERMODE=GRAYSCALE\n");
  if (js.nResolution == 2)
    Put(out, "@PJL SET PRINTQUALITY=HIGH\n");
  else if (js.nResolution == 0)
    Put(out, "@PJL SET PRINTQUALITY=DRAFT\n");
  else
    Put(out, "@PJL SET PRINTQUALITY=NORMAL\n");
  Put(out, js.nDuplex == 1 || js.nDuplex == 2 ? "@PJL SET DUPLEX=ON\n" : "@PJL SET DUPLEX=OFF\n");

  Put(out, "@PJL SET MEDIATYPE=");
  Put(out, MediaKeyword(js.nMediaType));
  Put(out, "\n");

  // Manual feed names no source tray. Other slots beyond the table, such as 6 or a negative one
  // read as unsigned, fall back to AUTO.
  uint16_t nSlot = static_cast<uint16_t>(js.nInputSlot);
  if (nSlot == kManualFeedSlot) {
    Put(out, "@PJL SET MANUALFEED=ON\n");
  } else {
    Put(out, "@PJL SET MANUALFEED=OFF\n");
    Put(out, "@PJL SET SOURCETRAY=");
    Put(out, nSlot < std::size(kTrayKeywords) ? kTrayKeywords[nSlot] : "AUTO");
    Put(out, "\n");
  }

  Put(out, "@PJL SET FIDELITY=TRUE\n");
  Put(out, "@PJL ENTER LANGUAGE=PWGRASTER\n");
  // Must be the last header output and has no line end: the printer reads raster from here on, and
  // page data follows directly.
  Put(out, "RaS2");

  pJobState->nBandLines = js.nImageHeight;
  // The raster encoder passes this count to IsHalfTurnedPage, so a value left from an earlier job
  // could turn the wrong sides.
  pJobState->pWork->nPagesEmitted = 0;
  return 0;
}

int16_t PwgEndJob(const JobSettings* pJobSettings, JobState* pJobState) {
  const char* pszTitle = pJobSettings->pszTitle;
  OutputWriter& out = *pJobState->pOutput;
  // Leaves the raster language so that the EOJ line is read as PJL. Without a title that line is
  // omitted and the two exit sequences follow each other.
  Put(out, kUel);
  if (pszTitle != nullptr) PutQuotedLine(out, "@PJL EOJ NAME=", pszTitle, "\r\n");
  Put(out, kUel);
  return 0;
}
