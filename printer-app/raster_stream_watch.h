// A raster document that its client stops sending, that lies about its
// page height, or whose job is canceled, ends its job at once.
//
// PAPPL 1.3.1 reads a streamed PWG or Apple raster document from the
// client's connection itself (_papplJobProcessRaster in job-process.c,
// through cupsRasterOpenIO on httpRead2), and three things there hold the
// printer and a core:
//   - a page whose lines end before the height its header claims is
//     "finished" by reading the missing lines one by one up to that height,
//     with no look at the stream's end or at a cancel: a 1.8 KB document
//     with cupsHeight 0xFFFFFFFF kept a core busy for 53 minutes, Cancel-Job
//     only set "canceling", SIGTERM waited for the job and other raster jobs
//     were refused as busy all the while;
//   - a client that stops sending in the middle of the document holds the
//     job for libcups's connection timeout (60 seconds), once while the
//     pages are read and once more while the rest of the request is
//     flushed;
//   - a cancel is seen only between lines, not while a read waits.
// So up to 1.4.11 and on master; no PAPPL issue filed.
//
// The program's own cupsRasterOpenIO and cupsRasterClose (exported, so
// that PAPPL's calls come here) give PAPPL's client stream a reader that
// waits for the client in short steps, ends the document when the job is
// canceled or the client has sent nothing for kRasterQuietLimit, and then shuts
// the connection down, so that PAPPL's flush of the request ends too.  The
// raster callbacks are wrapped: the job start ties the stream to its job,
// a page taller or wider than any the printer's media could hold at the
// job's resolution is refused before PAPPL reads its lines, and the job end
// reads what is left of the request under the same limits.  Every other
// raster stream (the kept pages of copies, pwgfilter's input) is libcups's
// own.
#pragma once

#include <pappl/pappl.h>

#include <chrono>

// How long a client may send nothing while its raster document streams.
inline constexpr std::chrono::seconds kRasterQuietLimit{10};

// Wraps the raster callbacks that data holds (set them first, the same
// for every printer); call once for each driver data PAPPL asks for.
void WatchRasterStreams(pappl_pr_driver_data_t& data);
