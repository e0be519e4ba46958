// Requests that once stopped the server or changed it from outside, sent to
// a private server: collections nested thousands deep and oversized
// requests, printer settings PAPPL would act on unchecked (over IPP and the
// web forms), requests for a Host that is not this server, and passwords
// in the debug log.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app_session.h"
#include "hostile_support.h"

namespace apptest {
namespace {

using IppPtr = std::unique_ptr<ipp_t, decltype(&ippDelete)>;
using Clock = std::chrono::steady_clock;

constexpr const char* kDriverFormat = "application/vnd.qvdriver-pjl";

// The answer to an IPP request: the HTTP status and the IPP response, if
// one came.
struct Answer {
  http_status_t http = HTTP_STATUS_ERROR;
  ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
  std::string message;
  IppPtr response{nullptr, ippDelete};
};

// Sends the request to the server on nPort, or on the local socket
// socketPath when it is given.
Answer Ask(int nPort, const std::string& resource, ipp_t* pRequest, const std::string& socketPath = "") {
  Answer answer;
  http_t* pHttp = httpConnect2(socketPath.empty() ? "localhost" : socketPath.c_str(), nPort, nullptr, AF_UNSPEC,
                               HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  if (pHttp == nullptr) {
    ippDelete(pRequest);
    return answer;
  }
  answer.response.reset(cupsDoRequest(pHttp, pRequest, resource.c_str()));
  answer.http = httpGetStatus(pHttp);
  answer.status = answer.response ? ippGetStatusCode(answer.response.get()) : cupsLastError();
  if (answer.response) {
    const char* psz = ippGetString(ippFindAttribute(answer.response.get(), "status-message", IPP_TAG_TEXT), 0, nullptr);
    answer.message = psz != nullptr ? psz : "";
  }
  httpClose(pHttp);
  return answer;
}

ipp_t* PrinterRequest(ipp_op_t op, const AppSession& app) {
  ipp_t* pRequest = ippNewRequest(op);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.Uri("qv").c_str());
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  return pRequest;
}

// A printer attribute of "qv" as ippAttributeString shows it, or "(none)".
std::string PrinterValue(const AppSession& app, const char* pszName) {
  ipp_t* pRequest = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, app);
  ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, pszName);
  Answer answer = Ask(app.Port(), "/ipp/print/qv", pRequest);
  ipp_attribute_t* pAttr = answer.response ? ippFindAttribute(answer.response.get(), pszName, IPP_TAG_ZERO) : nullptr;
  if (pAttr == nullptr) return "(none)";
  char szValue[2048];
  ippAttributeString(pAttr, szValue, sizeof szValue);
  return szValue;
}

// Whether a raw HTTP answer holds its headers and the body its
// Content-Length announces.
bool AnswerComplete(const std::string& answer) {
  const size_t nHeaders = answer.find("\r\n\r\n");
  if (nHeaders == std::string::npos) return false;
  std::smatch match;
  const std::string headers = answer.substr(0, nHeaders);
  if (!std::regex_search(headers, match, std::regex("\r\nContent-Length: *([0-9]+)", std::regex::icase))) return false;
  return answer.size() >= nHeaders + 4 + std::stoul(match[1].str());
}

// Sends text over a new loopback connection and reads the answer, until
// it is complete or the server closes the connection (or 60 s pass); a
// reset connection ends the reading too.
std::string RawExchange(int nPort, const std::string& text) {
  const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (nFd < 0) return "";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(nPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    for (size_t nSent = 0; nSent < text.size();) {
      const ssize_t n = send(nFd, text.data() + nSent, text.size() - nSent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the server stopped reading and closed
      nSent += static_cast<size_t>(n);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      pollfd poller{nFd, POLLIN, 0};
      if (poll(&poller, 1, 1000) <= 0) continue;
      char buffer[8192];
      const ssize_t n = recv(nFd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
      if (AnswerComplete(answer)) break;  // a server may keep the connection open
    }
  }
  close(nFd);
  return answer;
}

// The HTTP status code of a raw answer, or 0.
int HttpCode(const std::string& answer) {
  std::smatch match;
  return std::regex_search(answer, match, std::regex("^HTTP/1\\.[01] ([0-9]{3})")) ? std::stoi(match[1].str()) : 0;
}

void PutShort(std::string& out, size_t nValue) {
  out += static_cast<char>((nValue >> 8) & 0xff);
  out += static_cast<char>(nValue & 0xff);
}
void PutAttr(std::string& out, int nTag, const std::string& name, const std::string& value) {
  out += static_cast<char>(nTag);
  PutShort(out, name.size());
  out += name;
  PutShort(out, value.size());
  out += value;
}

// A Get-Printer-Attributes request, encoded by hand (libcups's own encoder
// recurses too), whose operation group holds x-nest: nDepth collections
// each inside the one before, the innermost holding an integer.
std::string NestedRequest(const std::string& printerUri, int nDepth) {
  std::string ipp("\x02\x00\x00\x0b\x00\x00\x00\x01\x01", 9);
  PutAttr(ipp, IPP_TAG_CHARSET, "attributes-charset", "utf-8");
  PutAttr(ipp, IPP_TAG_LANGUAGE, "attributes-natural-language", "en");
  PutAttr(ipp, IPP_TAG_URI, "printer-uri", printerUri);
  PutAttr(ipp, IPP_TAG_BEGIN_COLLECTION, "x-nest", "");
  for (int k = 1; k < nDepth; ++k) {
    PutAttr(ipp, IPP_TAG_MEMBERNAME, "", "m");
    PutAttr(ipp, IPP_TAG_BEGIN_COLLECTION, "", "");
  }
  PutAttr(ipp, IPP_TAG_MEMBERNAME, "", "v");
  PutAttr(ipp, IPP_TAG_INTEGER, "", std::string("\0\0\0\x01", 4));
  for (int k = 0; k < nDepth; ++k) PutAttr(ipp, IPP_TAG_END_COLLECTION, "", "");
  ipp += static_cast<char>(IPP_TAG_END);
  return ipp;
}

std::string HttpPost(int nPort, const std::string& resource, const std::string& contentType, const std::string& body) {
  return "POST " + resource + " HTTP/1.1\r\nHost: localhost:" + std::to_string(nPort) +
         "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The session token of a page's form.
std::string FormToken(int nPort, const std::string& path) {
  const WebPage page = HttpGet(nPort, path);
  std::smatch session;
  if (!std::regex_search(page.body, session, std::regex("name=\"session\" value=\"([^\"]+)\""))) return "";
  return session[1].str();
}

class HostileLimitsTest : public AppWithPrinterTest {
 protected:
  // Prints a small job in the driver's format and waits for it: the job's
  // end state.
  int PrintAndWait(const std::string& jobName, const std::string& data = "@PJL JOB\r\n") {
    const IppAnswer answer = SendDocument(m_app.Port(), "qv", data, kDriverFormat, jobName);
    if (answer.nJob == 0) return 0;
    return m_app.WaitJobEnd("qv", answer.nJob).nState;
  }
};

// A request of collections nested 8,000 deep (and one just past the
// limit) is refused with 400 before libcups reads it into memory, and the
// server goes on; ten levels, more than IPP's own attributes use, are
// read and answered.  The same on a server that asks for logins.
// (libcups 2.4.2 recursed once per level and overflowed the client
// thread's stack.)
TEST_F(HostileLimitsTest, DeeplyNestedRequestsAreRefused) {
  const std::string resource = "/ipp/print/qv";
  for (const int nDepth : {8000, 11}) {
    SCOPED_TRACE(nDepth);
    const std::string answer = RawExchange(
        m_app.Port(), HttpPost(m_app.Port(), resource, "application/ipp", NestedRequest(m_app.Uri("qv"), nDepth)));
    const int nCode = HttpCode(answer);
    EXPECT_TRUE(nCode == 400 || nCode == 0) << answer.substr(0, 200);
    EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
  }
  EXPECT_NE(std::string::npos, m_app.Log().find("Refusing an IPP request: collections are nested more than 10 deep."));

  const std::string answer = RawExchange(
      m_app.Port(), HttpPost(m_app.Port(), resource, "application/ipp", NestedRequest(m_app.Uri("qv"), 10)));
  ASSERT_EQ(200, HttpCode(answer)) << answer.substr(0, 200);
  const size_t nBody = answer.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, nBody);
  ASSERT_GE(answer.size(), nBody + 8);
  const int nStatus =
      (static_cast<unsigned char>(answer[nBody + 6]) << 8) | static_cast<unsigned char>(answer[nBody + 7]);
  EXPECT_LT(nStatus, 0x0100) << "IPP status " << nStatus;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, PrintAndWait("after-nesting"));

  // A server that asks for logins reads the request before it asks.
  AppSession guarded;
  guarded.SetServerOptions({"auth-service=login"});
  std::string error;
  ASSERT_TRUE(guarded.Start(error)) << error;
  const std::string refused = RawExchange(guarded.Port(), HttpPost(guarded.Port(), "/ipp/system", "application/ipp",
                                                                   NestedRequest("ipp://localhost/ipp/system", 8000)));
  EXPECT_TRUE(HttpCode(refused) == 400 || HttpCode(refused) == 0) << refused.substr(0, 200);
  EXPECT_FALSE(guarded.HasEnded());
  EXPECT_EQ(HTTP_STATUS_OK, HttpGet(guarded.Port(), "/").status);
  EXPECT_NE(std::string::npos,
            guarded.Log().find("Refusing an IPP request: collections are nested more than 10 deep."));
}

// A request whose attributes pass 256 KiB is refused; one below is
// answered, and a document longer than that prints (only the attributes
// count).
TEST_F(HostileLimitsTest, OversizedRequestsAreRefused) {
  auto request = [&](int nValues) {
    ipp_t* pRequest = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, m_app);
    const std::string value(30000, 'x');
    for (int k = 0; k < nValues; ++k) {
      ippAddOctetString(pRequest, IPP_TAG_OPERATION, ("x-pad-" + std::to_string(k)).c_str(), value.data(),
                        static_cast<int>(value.size()));
    }
    return Ask(m_app.Port(), "/ipp/print/qv", pRequest);
  };
  const Answer big = request(10);  // about 300 KB
  EXPECT_EQ(nullptr, big.response.get()) << ippErrorString(big.status);
  EXPECT_NE(std::string::npos, m_app.Log().find("Refusing an IPP request: the request is longer than 256 KiB."));
  EXPECT_TRUE(ServerAnswers(m_app.Port(), "qv"));
  const Answer fair = request(7);  // about 210 KB
  ASSERT_NE(nullptr, fair.response.get()) << ippErrorString(fair.status);
  EXPECT_LT(fair.status, IPP_STATUS_ERROR_BAD_REQUEST) << fair.message;

  std::string document = "@PJL JOB\r\n";
  document += std::string(400 * 1024, 'z');
  EXPECT_EQ(IPP_JSTATE_COMPLETED, PrintAndWait("long-document", document));
}

// Set-Printer-Attributes values PAPPL would act on unchecked (a crash at
// once, or at the next job) are refused whole: the printer keeps its
// settings and the server its life, and jobs print.  Values the printer
// takes are still set.
TEST_F(HostileLimitsTest, BadPrinterSettingsAreRefusedOverIpp) {
  auto mediaCol = [](const std::function<void(ipp_t*)>& fill) {
    return [fill](ipp_t* pRequest, const char* pszName) {
      ipp_t* pCol = ippNew();
      fill(pCol);
      ippAddCollection(pRequest, IPP_TAG_PRINTER, pszName, pCol);
      ippDelete(pCol);
    };
  };
  auto sizeName = [](const char* pszSize) {
    return [pszSize](ipp_t* pCol) {
      ippAddString(pCol, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-size-name", nullptr, pszSize);
    };
  };
  auto dimensions = [](int nX, int nY) {
    return [nX, nY](ipp_t* pCol) {
      ipp_t* pSize = ippNew();
      ippAddInteger(pSize, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", nX);
      ippAddInteger(pSize, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", nY);
      ippAddCollection(pCol, IPP_TAG_ZERO, "media-size", pSize);
      ippDelete(pSize);
    };
  };
  auto keyword = [](const char* pszValue) {
    return [pszValue](ipp_t* pRequest, const char* pszName) {
      ippAddString(pRequest, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, pszName, nullptr, pszValue);
    };
  };
  auto integer = [](ipp_tag_t tag, int nValue) {
    return [tag, nValue](ipp_t* pRequest, const char* pszName) {
      ippAddInteger(pRequest, IPP_TAG_PRINTER, tag, pszName, nValue);
    };
  };
  struct Case {
    const char* pszName;
    std::function<void(ipp_t*, const char*)> add;
  };
  const std::vector<Case> refused = {
      {"media-col-default", mediaCol(sizeName("bogus_1x1in"))},
      {"media-col-default", mediaCol(dimensions(0, 0))},
      {"media-col-default",
       mediaCol([](ipp_t* pCol) { ippAddInteger(pCol, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-size-name", 4); })},
      {"media-col-ready", mediaCol(sizeName("bogus_1x1in"))},
      {"media-col-ready", mediaCol([&](ipp_t* pCol) {
         dimensions(0, 0)(pCol);
         ippAddString(pCol, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-source", nullptr, "main");
       })},
      {"media-col-ready", mediaCol([&](ipp_t* pCol) {
         sizeName("iso_a4_210x297mm")(pCol);
         ippAddInteger(pCol, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-tracking", 1);
       })},
      {"print-content-optimize-default", keyword("bogus")},
      {"print-content-optimize-default", integer(IPP_TAG_INTEGER, 3)},
      {"orientation-requested-default", integer(IPP_TAG_ENUM, 99)},
      {"print-darkness-default", integer(IPP_TAG_INTEGER, 1000)},
      {"print-scaling-default", integer(IPP_TAG_INTEGER, 1)},
      {"identify-actions-default", integer(IPP_TAG_INTEGER, 1)},
      {"media-default", integer(IPP_TAG_INTEGER, 1)},
  };
  const char* const watched[] = {"media-col-default", "media-col-ready", "print-content-optimize-default",
                                 "orientation-requested-default"};
  std::vector<std::string> before;
  for (const char* pszName : watched) before.push_back(PrinterValue(m_app, pszName));
  for (const Case& c : refused) {
    SCOPED_TRACE(c.pszName);
    ipp_t* pRequest = PrinterRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, m_app);
    c.add(pRequest, c.pszName);
    const Answer answer = Ask(m_app.Port(), "/ipp/print/qv", pRequest);
    EXPECT_EQ(IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, answer.status) << answer.message;
    EXPECT_NE(std::string::npos, answer.message.find(c.pszName)) << answer.message;
    ASSERT_TRUE(ServerAnswers(m_app.Port(), "qv"));
    for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(before[k], PrinterValue(m_app, watched[k]));
  }
  EXPECT_EQ(IPP_JSTATE_COMPLETED, PrintAndWait("after-refusals"));

  const std::vector<Case> taken = {
      {"print-content-optimize-default", keyword("photo")},
      {"media-col-default", mediaCol(sizeName("iso_a5_148x210mm"))},
  };
  for (const Case& c : taken) {
    SCOPED_TRACE(c.pszName);
    ipp_t* pRequest = PrinterRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, m_app);
    c.add(pRequest, c.pszName);
    const Answer answer = Ask(m_app.Port(), "/ipp/print/qv", pRequest);
    EXPECT_EQ(IPP_STATUS_OK, answer.status) << answer.message;
  }
  EXPECT_EQ("photo", PrinterValue(m_app, "print-content-optimize-default"));
  // PAPPL 1.3.1 would drop a good orientation too and answer success; it
  // is refused (driver_defaults_hook.h).
  ipp_t* pOrientation = PrinterRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, m_app);
  integer(IPP_TAG_ENUM, IPP_ORIENT_LANDSCAPE)(pOrientation, "orientation-requested-default");
  EXPECT_EQ(IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, Ask(m_app.Port(), "/ipp/print/qv", pOrientation).status);
  EXPECT_EQ("portrait", PrinterValue(m_app, "orientation-requested-default"));
  EXPECT_EQ("iso_a5_148x210mm", PrinterValue(m_app, "media-default"));
  EXPECT_EQ(IPP_JSTATE_COMPLETED, PrintAndWait("after-settings"));
}

// On the administrators' local socket, which the request guard does not
// see, a media-col without a PWG size or a value of another syntax is
// refused as it is read (PAPPL would crash on it), and a value the model
// lacks as PAPPL stores it.
TEST(HostileLimitsSocketTest, BadPrinterSettingsAreRefusedOnTheLocalSocket) {
  AppSession app;
  const std::string socketDir = app.Root() + "/run";
  ASSERT_EQ(0, mkdir(socketDir.c_str(), 0700));
  const std::string socket = socketDir + "/qv.sock";
  app.SetServerOptions({"admin-socket=" + socket});
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.AddPrinter("qv", error)) << error;
  struct Case {
    const char* pszName;
    std::function<void(ipp_t*)> add;
  };
  const Case cases[] = {
      {"media-col-default",
       [](ipp_t* pRequest) {
         ipp_t* pCol = ippNew();
         ippAddString(pCol, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-size-name", nullptr, "bogus_1x1in");
         ippAddCollection(pRequest, IPP_TAG_PRINTER, "media-col-default", pCol);
         ippDelete(pCol);
       }},
      {"print-content-optimize-default",
       [](ipp_t* pRequest) {
         ippAddInteger(pRequest, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "print-content-optimize-default", 3);
       }},
      {"print-content-optimize-default",
       [](ipp_t* pRequest) {
         ippAddString(pRequest, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-content-optimize-default", nullptr, "bogus");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ipp_t* pRequest = PrinterRequest(IPP_OP_SET_PRINTER_ATTRIBUTES, app);
    c.add(pRequest);
    const Answer answer = Ask(0, "/ipp/print/qv", pRequest, socket);
    EXPECT_NE(IPP_STATUS_OK, answer.status) << answer.message;
    ASSERT_TRUE(ServerAnswers(app.Port(), "qv"));
    EXPECT_EQ("auto", PrinterValue(app, "print-content-optimize-default"));
    EXPECT_EQ("iso_a4_210x297mm", PrinterValue(app, "media-default"));
  }
  const IppAnswer printed = SendDocument(app.Port(), "qv", "@PJL JOB\r\n", kDriverFormat, "after-socket");
  ASSERT_NE(0, printed.nJob) << printed.message;
  EXPECT_EQ(IPP_JSTATE_COMPLETED, app.WaitJobEnd("qv", printed.nJob).nState);
}

// The Printing Defaults and Media pages store no value the printer cannot
// take: the defaults page answers "Bad printer defaults." and keeps the
// old values; a job printed afterwards completes.  Good values are saved.
TEST_F(HostileLimitsTest, BadPrinterSettingsAreRefusedOnTheWebPages) {
  struct Case {
    const char* pszField;
    const char* pszValue;
    const char* pszAttribute;  // watched
  };
  const Case refused[] = {
      {"print-content-optimize", "bogus", "print-content-optimize-default"},
      {"print-quality", "bogus", "print-quality-default"},
      {"print-scaling", "bogus", "print-scaling-default"},
      {"color-matching", "loud", "color-matching-default"},
      {"brightness", "many", "brightness-default"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.pszField);
    const std::string before = PrinterValue(m_app, c.pszAttribute);
    const std::string token = FormToken(m_app.Port(), "/qv/printing");
    ASSERT_FALSE(token.empty());
    const WebPage page =
        HttpPostForm(m_app.Port(), "/qv/printing", "session=" + token + "&" + c.pszField + "=" + c.pszValue);
    EXPECT_EQ(HTTP_STATUS_OK, page.status);
    EXPECT_NE(std::string::npos, page.body.find("Bad printer defaults.")) << page.body.substr(0, 2000);
    EXPECT_EQ(before, PrinterValue(m_app, c.pszAttribute));
  }
  const std::string readyBefore = PrinterValue(m_app, "media-col-ready");
  const std::string mediaToken = FormToken(m_app.Port(), "/qv/media");
  ASSERT_FALSE(mediaToken.empty());
  HttpPostForm(m_app.Port(), "/qv/media",
               "session=" + mediaToken + "&ready0-size=iso_a5_148x210mm&ready0-type=no-such-type");
  EXPECT_EQ(readyBefore, PrinterValue(m_app, "media-col-ready"));
  EXPECT_EQ(IPP_JSTATE_COMPLETED, PrintAndWait("after-web-refusals"));

  const std::string token = FormToken(m_app.Port(), "/qv/printing");
  const WebPage saved =
      HttpPostForm(m_app.Port(), "/qv/printing", "session=" + token + "&print-content-optimize=photo");
  EXPECT_NE(std::string::npos, saved.body.find("Changes saved.")) << saved.body.substr(0, 2000);
  EXPECT_EQ("photo", PrinterValue(m_app, "print-content-optimize-default"));
  EXPECT_EQ(IPP_JSTATE_COMPLETED, PrintAndWait("after-web-settings"));
}

// A request whose Host header names another site (DNS rebinding) is
// refused with 400, a web page as a form post; the server's own names and
// addresses are served.
TEST_F(HostileLimitsTest, ForeignHostHeadersAreRefused) {
  const std::string port = std::to_string(m_app.Port());
  auto get = [&](const std::string& host) {
    return HttpCode(RawExchange(m_app.Port(), "GET /qv HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n"));
  };
  for (const std::string& host :
       std::vector<std::string>{"1evil.example", "evil.local", "evil.local.", "evil.example:" + port,
                                "localhost.evil.example", "10.1.2.3"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(400, get(host));
  }
  EXPECT_NE(std::string::npos, m_app.Log().find("Refusing a request for Host \"1evil.example\""));
  for (const std::string& host :
       std::vector<std::string>{"localhost:" + port, "localhost", "127.0.0.1:" + port, "[::1]:" + port}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(200, get(host));
  }

  // A form sent through a foreign name changes nothing, though its token
  // is good.
  const std::string token = FormToken(m_app.Port(), "/qv/printing");
  ASSERT_FALSE(token.empty());
  const std::string form = "session=" + token + "&print-content-optimize=photo";
  const std::string answer =
      RawExchange(m_app.Port(), "POST /qv/printing HTTP/1.1\r\nHost: evil.local:" + port +
                                    "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                    std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
  EXPECT_EQ(400, HttpCode(answer)) << answer.substr(0, 200);
  EXPECT_EQ("auto", PrinterValue(m_app, "print-content-optimize-default"));
  // IPP through a foreign name too.
  ipp_t* pRequest = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, m_app);
  size_t nLength = ippLength(pRequest);
  std::string ipp(nLength, '\0');
  struct Buffer {
    std::string* pOut;
    size_t nAt;
  } buffer{&ipp, 0};
  ippWriteIO(
      &buffer,
      [](void* pData, ipp_uchar_t* pBytes, size_t nBytes) -> ssize_t {
        auto* pBuffer = static_cast<Buffer*>(pData);
        pBuffer->pOut->replace(pBuffer->nAt, nBytes, reinterpret_cast<const char*>(pBytes), nBytes);
        pBuffer->nAt += nBytes;
        return static_cast<ssize_t>(nBytes);
      },
      1, nullptr, pRequest);
  ippDelete(pRequest);
  const std::string ippAnswer =
      RawExchange(m_app.Port(),
                  "POST /ipp/print/qv HTTP/1.1\r\nHost: 1evil.example\r\nContent-Type: application/ipp\r\n"
                  "Content-Length: " +
                      std::to_string(ipp.size()) + "\r\nConnection: close\r\n\r\n" + ipp);
  EXPECT_EQ(400, HttpCode(ippAnswer)) << ippAnswer.substr(0, 200);
}

// At log-level=debug (the session's) PAPPL writes every request attribute
// into the log; job-password and document-password show "(hidden)", never
// their value.
TEST_F(HostileLimitsTest, DebugLogHidesPasswords) {
  ipp_t* pRequest = PrinterRequest(IPP_OP_VALIDATE_JOB, m_app);
  ippAddOctetString(pRequest, IPP_TAG_OPERATION, "job-password", "S3cr3tPW48", 10);
  ippAddOctetString(pRequest, IPP_TAG_OPERATION, "document-password", "D0cPW77x", 8);
  Ask(m_app.Port(), "/ipp/print/qv", pRequest);
  const IppAnswer printed = SendDocument(m_app.Port(), "qv", "@PJL JOB\r\n", kDriverFormat, "secret", [](ipp_t* pJob) {
    ippAddOctetString(pJob, IPP_TAG_OPERATION, "job-password", "S3cr3tPW49", 10);
  });
  ASSERT_NE(0, printed.nJob) << printed.message;
  m_app.WaitJobEnd("qv", printed.nJob);
  const std::string log = m_app.Log();
  EXPECT_NE(std::string::npos, log.find("job-password octetString (hidden)")) << "debug lines of requests expected";
  EXPECT_NE(std::string::npos, log.find("document-password octetString (hidden)"));
  for (const char* pszSecret : {"S3cr3tPW48", "S3cr3tPW49", "D0cPW77x"}) {
    EXPECT_EQ(std::string::npos, log.find(pszSecret)) << pszSecret;
  }
}

}  // namespace
}  // namespace apptest
