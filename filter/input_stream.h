// The job's input, read from a file descriptor through a buffer of our own.
// A read that has to wait for data waits with SIGTERM let through, so that a
// cancel request during a sheet wakes it (see termination.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "termination.h"

struct InputStream {
  int fd = -1;
  const CancelState* pCancel = nullptr;  // the job's; a pending cancel stops a wait
  std::unique_ptr<uint8_t[]> pBuffer;    // kInputBufferSize bytes
  size_t nPos = 0;                       // next unread byte in pBuffer
  size_t nLen = 0;                       // bytes held in pBuffer
  bool bEnd = false;                     // end of input or a read error (sticky)
  bool bInterrupted = false;             // the last read stopped for a cancel
};

constexpr size_t kInputBufferSize = 64 * 1024;

// Prepares stream to read from fd, waits stopped by the job's cancel.
// Returns false when no buffer can be had.
bool OpenInputStream(InputStream& stream, int fd, const CancelState& cancel);

// Reads one byte; -1 at the end of the input or when interrupted.
int InputGetc(InputStream& stream);

// Reads up to nSize bytes into pData, waiting for more until they are all
// there, the input ends or a cancel arrives.  Returns the bytes read.
size_t InputRead(InputStream& stream, void* pData, size_t nSize);
