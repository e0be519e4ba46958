// Faults the fuzz targets found, each kept as a case of its own.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "input_stream.h"
#include "ppm_reader.h"

namespace {

// Reads one PPM header from the bytes; returns the reader's result.
int ReadHeaderOf(const std::string& bytes) {
  int fd = memfd_create("ppm", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  lseek(fd, 0, SEEK_SET);
  InputStream stream;
  CancelState cancel;
  EXPECT_TRUE(OpenInputStream(stream, fd, cancel));
  int nResult = ReadPpmHeader(stream);
  close(fd);
  return nResult;
}

// fuzz_ppm_header: a zero byte after "P6" cut the magic short when it was
// compared as a C string, so "P6\0" passed for "P6".
TEST(FuzzRegressionTest, ZeroByteInsideTheMagic) {
  EXPECT_EQ(ReadHeaderOf(std::string("P6\0\n1 1\n255\n", 12)), -1);
  EXPECT_EQ(ReadHeaderOf(std::string("P\0006\n1 1\n255\n", 12)), -1);
  EXPECT_EQ(ReadHeaderOf("P6\n1 1\n255\n"), 0);
}

}  // namespace
