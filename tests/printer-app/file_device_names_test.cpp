// The names of the jobs' files next to a file a file: device URI names:
// the file's stem, the job id, and the file's extension when it has one of
// up to 8 letters and digits (else the one the device gives).
#include <gtest/gtest.h>

#include <string>

#include "file_device.h"

namespace {

TEST(FileDeviceNames, StemIdAndExtension) {
  struct Case {
    std::string file, name, ext;
  };
  const Case cases[] = {
      {"job.prn", "job-7", "prn"},
      {"scan.PWG", "scan-7", "PWG"},
      {"a.b.pcl", "a.b-7", "pcl"},
      {"output", "output-7", "dflt"},
      {"x.toolongext", "x.toolongext-7", "dflt"},
      {"x.p-n", "x.p-n-7", "dflt"},
      {".prn", ".prn-7", "dflt"},
      {"my job$\xc3\xa9.prn", "my_job___-7", "prn"},
      {std::string(300, 'a') + ".prn", std::string(100, 'a') + "-7", "prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string ext = "dflt";
    EXPECT_EQ(c.name, FileUriJobName(c.file, 7, ext));
    EXPECT_EQ(c.ext, ext);
  }
}

}  // namespace
