// Which Host headers name this server (host_header.h), in process.
#include "host_header.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of Host values through HostNamesThisServer with one fixed set of server names and
// connection address. A name must match whole, so "printhost.evil.example" fails although it
// starts with "printhost"; letter case and one trailing dot make no difference.
TEST(HostHeaderTest, OnlyTheServersNamesAndAddressesPass) {
  struct Case {
    const char* pszHost;
    bool bOurs;
  };
  const Case cases[] = {
      {"", true},  // HTTP/1.0
      {"localhost", true},
      {"LocalHost.", true},
      {"printhost", true},
      {"PrintHost.local", true},
      {"printhost.local.", true},
      {"print.example.org", true},
      {"print.example.org.", true},
      {"127.0.0.1", true},
      {"127.0.0.2", true},
      {"::1", true},
      {"192.0.2.7", true},  // the address the connection came in on
      {"1evil.example", false},
      {"evil.local", false},
      {"localhost.evil.example", false},
      {"printhost.evil.example", false},
      {"192.0.2.8", false},
      {".local", false},
      {".", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bOurs, HostNamesThisServer(c.pszHost, "print.example.org", "printhost", "192.0.2.7")) << c.pszHost;
  }
}

}  // namespace
