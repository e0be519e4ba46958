// What IPP clients read of a printer: media sources and types as keywords,
// document-password-supported, a strings file that labels every vendor
// attribute and value, and the sizes on the web interface's Media page.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app_session.h"

namespace apptest {
namespace {

using IppPtr = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// The printer's attributes for requested-attributes, names separated by
// commas.
IppPtr PrinterAttributes(const AppSession& app, const char* pszRequested) {
  // ippNewRequest puts the charset and language attributes in first, and IPP wants those ahead of
  // the printer URI. The order of the calls that build the request is therefore part of the
  // protocol.
  ipp_t* pRequest = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri("qv").c_str());
  std::vector<std::string> names;
  // Cuts one name off the front per pass. For "all,media-col-database" the first comma is at 3,
  // which gives "all" and leaves "media-col-database"; the next find returns npos, so substr takes
  // the whole rest and the loop ends. An empty string yields no names.
  for (std::string rest = pszRequested; !rest.empty();) {
    const size_t nComma = rest.find(',');
    names.push_back(rest.substr(0, nComma));
    rest = nComma == std::string::npos ? "" : rest.substr(nComma + 1);
  }
  // Filled only once names is complete, because these pointers lead into its strings and a
  // push_back that reallocated the vector could leave them dangling.
  std::vector<const char*> values;
  for (const std::string& name : names) values.push_back(name.c_str());
  ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(values.size()),
                nullptr, values.data());
  http_t* pHttp = httpConnect2("localhost", app.Port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  // cupsDoRequest frees the request whether or not it succeeds, so the request is deleted here
  // only when there was no connection to send it on. The response belongs to the caller and is
  // null on failure; cupsLastErrorString then tells why.
  ipp_t* pResponse = pHttp != nullptr ? cupsDoRequest(pHttp, pRequest, "/ipp/print/qv") : nullptr;
  if (pHttp == nullptr) ippDelete(pRequest);
  if (pHttp != nullptr) httpClose(pHttp);
  return IppPtr(pResponse, ippDelete);
}

// All values of one attribute, in the order of the response. An attribute that is absent gives an
// empty vector, so callers check the size before they index. Meant for attributes with string
// values, since ippGetString returns null for an integer.
std::vector<std::string> Strings(ipp_t* pResponse, const char* pszName) {
  std::vector<std::string> values;
  ipp_attribute_t* pAttr = ippFindAttribute(pResponse, pszName, IPP_TAG_ZERO);
  for (int k = 0; pAttr != nullptr && k < ippGetCount(pAttr); ++k) values.push_back(ippGetString(pAttr, k, nullptr));
  return values;
}

// The body of an http:// URI on the loopback server.
std::string HttpBody(const std::string& uri) {
  char szScheme[32], szUser[256], szHost[256], szResource[1024];
  int nPort = 0;
  // Statuses below HTTP_URI_STATUS_OK are errors, such as a malformed URI or a part too long for
  // its buffer. Those above it are only warnings about missing parts, and the request still goes
  // ahead.
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), szScheme, sizeof szScheme, szUser, sizeof szUser, szHost,
                      sizeof szHost, &nPort, szResource, sizeof szResource) < HTTP_URI_STATUS_OK) {
    return {};
  }
  http_t* pHttp = httpConnect2(szHost, nPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (pHttp == nullptr) return {};
  std::string body;
  httpClearFields(pHttp);
  // HTTP/1.1 requires a Host field, and it must be set after httpClearFields, which would wipe it,
  // and before httpGet, which sends it.
  httpSetField(pHttp, HTTP_FIELD_HOST, (std::string(szHost) + ":" + std::to_string(nPort)).c_str());
  if (httpGet(pHttp, szResource) == 0) {
    http_status_t status;
    // httpUpdate returns HTTP_STATUS_CONTINUE while header lines are still coming in. The body can
    // be read only after it gives the final status, so the loop needs no statements of its own.
    while ((status = httpUpdate(pHttp)) == HTTP_STATUS_CONTINUE) {
    }
    char aBuffer[8192];
    ssize_t nRead;
    // Any status but 200 skips the read, so an error page comes back as an empty string, just as a
    // failed connection does. httpRead2 returns 0 at the end of the body and a negative number on
    // error.
    while (status == HTTP_STATUS_OK && (nRead = httpRead2(pHttp, aBuffer, sizeof aBuffer)) > 0) {
      body.append(aBuffer, static_cast<size_t>(nRead));
    }
  }
  httpClose(pHttp);
  return body;
}

class PrinterAttributesTest : public AppWithPrinterTest {};

TEST_F(PrinterAttributesTest, MediaAndDocumentPasswordAsClientsExpect) {
  const IppPtr response = PrinterAttributes(m_app, "all");
  ASSERT_TRUE(response) << cupsLastErrorString();
  const std::vector<std::string> sources = Strings(response.get(), "media-source-supported");
  // A count of exactly one fails both when "auto" is missing and when it is listed twice. With
  // that settled, a size above one means there is at least one real source besides it.
  EXPECT_EQ(1, std::count(sources.begin(), sources.end(), "auto"));
  EXPECT_GT(sources.size(), 1u);
  const std::vector<std::string> types = Strings(response.get(), "media-type-supported");
  // regex_match has to cover the whole value, so a capital, a space or an underscore anywhere in
  // it fails the check.
  for (const std::string& type : types) EXPECT_TRUE(std::regex_match(type, std::regex("[a-z0-9-]+"))) << type;
  for (const char* pszType : {"bond", "envelope-lightweight", "envelope-heavyweight", "stationery"}) {
    EXPECT_NE(types.end(), std::find(types.begin(), types.end(), pszType)) << pszType;
  }
  // Looked up with IPP_TAG_ZERO, which accepts any value type, so an attribute sent with the wrong
  // syntax shows up as a wrong tag below and not as missing.
  ipp_attribute_t* pPassword = ippFindAttribute(response.get(), "document-password-supported", IPP_TAG_ZERO);
  ASSERT_NE(nullptr, pPassword);
  EXPECT_EQ(IPP_TAG_INTEGER, ippGetValueTag(pPassword));
}

// The vendor attributes come back for "all" beside other names, as CUPS
// asks when it makes a driverless queue, as for "all" alone and for the
// printer-description group; a list of names without "all" gets what it
// names.
TEST_F(PrinterAttributesTest, VendorAttributesComeBackWithAll) {
  for (const char* pszRequested : {"all", "all,media-col-database", "printer-description"}) {
    SCOPED_TRACE(pszRequested);
    const IppPtr response = PrinterAttributes(m_app, pszRequested);
    ASSERT_TRUE(response) << cupsLastErrorString();
    for (const char* pszName : {"brightness-default", "brightness-supported", "color-matching-supported"}) {
      EXPECT_NE(nullptr, ippFindAttribute(response.get(), pszName, IPP_TAG_ZERO)) << pszName;
    }
    if (std::string(pszRequested) == "all,media-col-database") {
      EXPECT_NE(nullptr, ippFindAttribute(response.get(), "media-col-database", IPP_TAG_ZERO));
    }
  }
  const IppPtr named = PrinterAttributes(m_app, "printer-name,brightness-default");
  ASSERT_TRUE(named) << cupsLastErrorString();
  EXPECT_NE(nullptr, ippFindAttribute(named.get(), "brightness-default", IPP_TAG_ZERO));
  // The other half of the rule: had the server answered a list of names with everything, the
  // checks above would still pass and only this one would fail.
  EXPECT_EQ(nullptr, ippFindAttribute(named.get(), "color-matching-supported", IPP_TAG_ZERO));
}

// The strings file is named whichever way a client asks for it: CUPS asks
// "all" and "media-col-database" when it makes a driverless queue, and
// reads the labels of the model's media types and sources from the file.
TEST_F(PrinterAttributesTest, StringsFileNamedForEveryRequestPattern) {
  for (const char* pszRequested : {"all", "all,media-col-database", "printer-description",
                                   "printer-strings-uri,printer-name", "printer-strings-uri"}) {
    SCOPED_TRACE(pszRequested);
    const IppPtr response = PrinterAttributes(m_app, pszRequested);
    ASSERT_TRUE(response) << cupsLastErrorString();
    const std::vector<std::string> uri = Strings(response.get(), "printer-strings-uri");
    ASSERT_EQ(1u, uri.size());
    EXPECT_NE(std::string::npos, uri[0].find("/strings/sample-en.strings")) << uri[0];
    // Skips the last two patterns, which don't ask for the languages attribute and so can't be
    // expected to get it.
    if (std::string(pszRequested).starts_with("printer-strings-uri")) continue;
    EXPECT_EQ(std::vector<std::string>{"en"}, Strings(response.get(), "printer-strings-languages-supported"));
  }
}

// Every vendor attribute, and every keyword value of one, has a label in
// the strings file the printer names; the languages and the file's URI are
// answered once, however often they are asked.
TEST_F(PrinterAttributesTest, StringsFileLabelsEveryVendorAttribute) {
  // Names left out of the label check. Whatever else the printer lists in
  // job-creation-attributes-supported counts as a vendor attribute and needs a label, so a further
  // standard attribute without one has to be added here.
  static const std::set<std::string> kStandard = {"copies",
                                                  "document-format",
                                                  "document-name",
                                                  "ipp-attribute-fidelity",
                                                  "job-hold-until",
                                                  "job-hold-until-time",
                                                  "job-name",
                                                  "job-priority",
                                                  "media",
                                                  "media-col",
                                                  "multiple-document-handling",
                                                  "orientation-requested",
                                                  "output-bin",
                                                  "print-color-mode",
                                                  "print-content-optimize",
                                                  "print-quality",
                                                  "printer-resolution",
                                                  "sides",
                                                  "page-ranges",
                                                  "print-darkness",
                                                  "print-speed",
                                                  "print-scaling"};
  IppPtr response = PrinterAttributes(m_app, "all");
  // Only the last of four identical requests is examined. An attribute added again on each request
  // would by then be there several times and fail the counts below.
  for (int k = 0; k < 3; ++k) response = PrinterAttributes(m_app, "all");
  ASSERT_TRUE(response) << cupsLastErrorString();
  int nLanguages = 0, nUris = 0;
  // The walk keeps its position inside the response, and ippFindAttribute moves that same
  // position. Looking up some other name in the loop body would make the walk jump.
  for (ipp_attribute_t* pAttr = ippFirstAttribute(response.get()); pAttr != nullptr;
       pAttr = ippNextAttribute(response.get())) {
    // The separators between attribute groups have a null name, from which no std::string may be
    // built, so null is tested first.
    if (ippGetName(pAttr) != nullptr && std::string(ippGetName(pAttr)) == "printer-strings-languages-supported") {
      ++nLanguages;
      EXPECT_EQ(std::vector<std::string>{"en"}, Strings(response.get(), "printer-strings-languages-supported"));
    }
    nUris += ippGetName(pAttr) != nullptr && std::string(ippGetName(pAttr)) == "printer-strings-uri";
  }
  EXPECT_EQ(1, nLanguages);
  EXPECT_EQ(1, nUris);
  const std::vector<std::string> uri = Strings(response.get(), "printer-strings-uri");
  ASSERT_EQ(1u, uri.size());
  const std::string strings = HttpBody(uri[0]);
  ASSERT_FALSE(strings.empty()) << uri[0];

  int nVendor = 0;
  for (const std::string& name : Strings(response.get(), "job-creation-attributes-supported")) {
    if (kStandard.count(name) != 0) continue;
    ++nVendor;
    // The key must start a line, either the first or one after a newline, so it can't match in the
    // middle of other text. The label between the quotes must have at least one character.
    EXPECT_TRUE(std::regex_search(strings, std::regex("(^|\n)\"" + name + "\" = \"[^\"]+\";"))) << name;
    // Asking for the keyword tag returns null when the supported values are integers, ranges or
    // booleans. The loop then makes no pass, as such values have no labels of their own.
    ipp_attribute_t* pSupported = ippFindAttribute(response.get(), (name + "-supported").c_str(), IPP_TAG_KEYWORD);
    for (int k = 0; pSupported != nullptr && k < ippGetCount(pSupported); ++k) {
      const std::string key = name + "." + ippGetString(pSupported, k, nullptr);
      EXPECT_TRUE(std::regex_search(strings, std::regex("(^|\n)\"" + key + "\" = \"[^\"]+\";"))) << key;
    }
  }
  // Guards against an empty pass: with no vendor attributes listed, the loop above would check
  // nothing and succeed.
  EXPECT_GT(nVendor, 5);
  EXPECT_NE(std::string::npos, strings.find("\"media.iso_b5_176x250mm\" = \"B5 (ISO)\";"));
  // Each key once: a reader may take the first or the last.
  std::set<std::string> keys;
  const std::regex key("(^|\n)\"([^\"]+)\" = ");
  // Each match stops after the equals sign, leaving the newline at the end of the line for the
  // next match to start with. Group 2 is the key without its quotes, and insert reports false for
  // one already seen.
  for (auto it = std::sregex_iterator(strings.begin(), strings.end(), key); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(keys.insert((*it)[2].str()).second) << "twice: " << (*it)[2].str();
  }
  EXPECT_GT(keys.size(), 20u);
}

// The web interface's Media page offers every size the printer supports,
// the model's own sizes among them, and calls ISO B5 by its name.
TEST_F(PrinterAttributesTest, MediaPageOffersEverySizeByItsName) {
  const IppPtr response = PrinterAttributes(m_app, "media-supported");
  ASSERT_TRUE(response) << cupsLastErrorString();
  const std::vector<std::string> media = Strings(response.get(), "media-supported");
  // The prefixes om_ and oe_ mark the model's own sizes. One is enough here, since the loop below
  // looks for every name in the list on the page.
  const auto own = std::find_if(media.begin(), media.end(), [](const std::string& name) {
    return name.starts_with("om_") || name.starts_with("oe_");
  });
  ASSERT_NE(media.end(), own) << "the sample model has sizes of its own";
  ASSERT_NE(media.end(), std::find(media.begin(), media.end(), "iso_b5_176x250mm"));

  const std::string page = HttpBody("http://localhost:" + std::to_string(m_app.Port()) + "/qv/media");
  // Stops here if the page could not be fetched or has no list, which gives one clear failure and
  // not one for each size.
  ASSERT_NE(std::string::npos, page.find("<select")) << page;
  for (const std::string& name : media) {
    // The closing quote is part of the search text, so a size whose name merely begins with this
    // one doesn't count. The tag is left open because further attributes may follow the value.
    EXPECT_NE(std::string::npos, page.find("<option value=\"" + name + "\"")) << name;
  }
  const std::regex b5("<option value=\"iso_b5_176x250mm\"[^>]*>([^<]*)</option>");
  std::smatch label;
  // The match results point into page and don't copy it, so page has to outlive label. The label
  // must be the same text that the strings file gives for this size.
  ASSERT_TRUE(std::regex_search(page, label, b5));
  EXPECT_EQ("B5 (ISO)", label[1].str());
}

}  // namespace
}  // namespace apptest
