// The one writer of printer-job bytes: a buffer of its own in front of the
// descriptor it is given (standard output in the program, a pipe or a file
// in tests).  A failed write makes the writer drop everything after it;
// the driver then reports the failure and ends with status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "termination.h"

// Large blocks keep the number of writes (and wake-ups of the reader on the
// other side of a pipe) low; a whole compressed line of the widest page
// always fits.
constexpr size_t kOutputBufferSize = 1024 * 1024;

struct OutputWriter {
  int fd = -1;
  const CancelState* pCancel = nullptr;  // the job's; a pending cancel stops output
  std::unique_ptr<uint8_t[]> pBuffer;    // kOutputBufferSize bytes
  size_t nUsed = 0;                      // bytes waiting in pBuffer
  bool bFailed = false;                  // a write failed: nothing more goes out
  int nErrno = 0;                        // errno of that write
  bool bPipeChecked = false;             // the pipe behind fd was enlarged
};

// Prepares output to write to fd.  Returns false when no buffer can be had.
bool OpenOutput(OutputWriter& output, int fd, const CancelState& cancel);

// Writes nLength bytes from pData as one item.  Returns 1 when the item was
// taken, 0 when it was not (write failure, or a cancel is pending).
int WriteOutput(OutputWriter& output, const void* pData, uint32_t nLength);

// Room for an item of up to nSize bytes at the end of the buffered output,
// for the caller to build the item in place (the raster compresses lines
// straight into it).  Bytes already buffered are sent first when the room
// is short.  The room stays valid until the next call of this writer and
// holds nothing that goes out until CommitOutput takes it.  Returns nullptr
// when the writer has failed, a cancel is pending, or nSize is larger than
// the buffer.
uint8_t* ReserveOutput(OutputWriter& output, size_t nSize);

// Takes the first nLength bytes of the room from ReserveOutput as one item,
// like WriteOutput.  Returns 1 when taken, 0 when not.
int CommitOutput(OutputWriter& output, size_t nLength);

// Sends the buffered bytes to the descriptor.  Returns false on failure.
bool FlushOutput(OutputWriter& output);
