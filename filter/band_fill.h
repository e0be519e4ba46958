// How the PWG raster operations put a page into the band: the rows as
// read; turned a quarter turn while it is read, a chunk of rows at a time;
// or, for the first copy of a page sent upright in reading order, a chunk
// at a time while the raster sends the rows before it.  All rows come from
// the job's page source.
#pragma once

#include <cstddef>

#include "printer_ops.h"

// Bytes of rows per chunk of a page sent while it is read: the encoder
// works on one chunk while the sender fills the pipe with the next.
constexpr size_t kStreamChunkBytes = 256 * 1024;

// Plans the layout of the page whose header comes next and reads it into
// the open band: the whole page, or its first chunk when it is sent while
// it is read.  Returns false when the page source stopped.
bool FillBand(const JobSettings& jobSettings, JobState& jobState);

// Makes the first nRows lines of the band hold their pixels (reading more
// chunks of a page sent while it is read) and returns how many do: at
// least nRows, unless the page source stopped.  A band that is not sent
// while it is read holds the whole page: nRows is returned.
size_t BandRowsReady(JobState& jobState, size_t nRows);
