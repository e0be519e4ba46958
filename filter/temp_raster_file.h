// The temporary raster file that holds a page's pixels while the page is
// printed more than once (copies with collate off).
#pragma once

#include <cstddef>
#include <cstdint>

#include "termination.h"

struct TempRasterFile {
  int nFd = -1;            // open file of the current page, or -1
  char szPath[1024] = {};  // its path
};

// Creates "<pszDir or /tmp>/<seconds %08lx><microseconds %05lx>" exclusively
// with mode 0600, retrying on name collisions up to 1000 times; pszDir is
// the job's TMPDIR.  Fills pszPath (nPathSize bytes) and returns the
// descriptor, or -1.
int CreateTempFile(const char* pszDir, char* pszPath, int nPathSize);

// Closes and removes the file, if one is open.
void DropTempFile(TempRasterFile& temp);

// Writes nSize bytes to the file.  Returns the bytes written (fewer on
// failure).
size_t WriteTempRows(const TempRasterFile& temp, const uint8_t* pData, size_t nSize);

// Result of reading rows back from the temporary file.
enum class TempReadResult { kOk, kFailed, kCancelled };

// Fills pData with nSize bytes from the file, repeating short and
// interrupted reads.  kCancelled when a cancel is pending.
TempReadResult ReadTempRows(const TempRasterFile& temp, uint8_t* pData, size_t nSize, const CancelState& cancel);
