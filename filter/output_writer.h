// The one writer of printer-job bytes: a buffered stream on standard output.
// A failed write makes the writer drop everything after it; the driver then
// reports the failure and ends with status 1.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes nLength bytes from pData as one item.  Returns 1 when the item was
// taken, 0 when it was not (write failure, or a termination is pending).
int WriteOutput(const void* pData, uint32_t nLength);

// Room for an item of up to nSize bytes at the end of the buffered output,
// for the caller to build the item in place (the raster compresses lines
// straight into it).  Bytes already buffered are sent first when the room
// is short.  The room stays valid until the next call of this writer and
// holds nothing that goes out until CommitOutput takes it.  Returns nullptr
// when the writer has failed, a termination is pending, or nSize is larger
// than the buffer.
uint8_t* ReserveOutput(size_t nSize);

// Takes the first nLength bytes of the room from ReserveOutput as one item,
// like WriteOutput.  Returns 1 when taken, 0 when not.
int CommitOutput(size_t nLength);

// Sends the buffered bytes to standard output.  Returns false on failure.
bool FlushOutput();

// True once a write or flush of standard output has failed.
bool OutputFailed();

// errno of the first failed write, for the error message.
int OutputErrno();
