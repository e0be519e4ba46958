// The one writer of printer-job bytes: a buffered stream on standard output.
// A failed write makes the writer drop everything after it; the driver then
// reports the failure and ends with status 1.
#pragma once

#include <cstdint>

// Writes nLength bytes from pData as one item.  Returns 1 when the item was
// taken, 0 when it was not (write failure, or a termination is pending).
int WriteOutput(const void* pData, uint32_t nLength);

// Sends the buffered bytes to standard output.  Returns false on failure.
bool FlushOutput();

// True once a write or flush of standard output has failed.
bool OutputFailed();

// errno of the first failed write, for the error message.
int OutputErrno();
