// The temporary raster file that holds a page's pixels while the page is
// printed more than once (copies with collate off).
#pragma once

#include <cstddef>
#include <cstdint>

// Creates "<TMPDIR or /tmp>/<seconds %08lx><microseconds %05lx>" exclusively
// with mode 0600, retrying on name collisions up to 1000 times.  Fills
// pszPath (nPathSize bytes) and returns the descriptor, or -1.
int CreateTempFile(char* pszPath, int nPathSize);

// Writes nSize bytes to fd.  Returns the bytes written (fewer on failure).
size_t WriteTempBand(int fd, const uint8_t* pData, size_t nSize);

// Result of reading a band back from the temporary file.
enum class TempReadResult { kOk, kFailed, kCancelled };

// Fills pData with nSize bytes from fd, repeating short and interrupted
// reads.  kCancelled when a termination is pending.
TempReadResult ReadTempBand(int fd, uint8_t* pData, size_t nSize);
