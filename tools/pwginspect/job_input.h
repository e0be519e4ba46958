// Reading a whole printer job into memory, and the error record that every
// reader of the job fills when the job is not as it should be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What went wrong in a job, and at which byte offset from its start.
struct InspectError {
  size_t nOffset = 0;
  std::string text;
  bool bCutOff = false;  // the data ended before the item it was in
};

// Reads the file at pszPath, or standard input for nullptr or "-", into
// data.  Returns 0, or -1 with a message (errno text included) in error.
int ReadJobInput(const char* pszPath, std::vector<uint8_t>& data, std::string& error);
