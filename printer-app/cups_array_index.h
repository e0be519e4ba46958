// The program's own cupsArrayIndex, cupsArrayFirst, cupsArrayLast,
// cupsArrayNext and cupsArrayPrev: array lookups that do not hand one
// thread the element another thread asked for.
//
// libcups 2.x keeps one cursor per array: cupsArrayIndex(a, n) stores n in
// it and then reads the element at the cursor (cupsArrayCurrent, a second
// call), and so do the other four.  PAPPL 1.x walks its printers and jobs
// by index with only a read lock held, so several threads do this on one
// array at once, and a thread can read back the cursor another thread has
// just stored.  papplSystemFindPrinter then misses a printer that exists
// (under a load of ten clients, Print-Job now and then answered
// "client-error-not-found printer-uri ... not found."), and the job
// iterations the application relies on can skip a job or see one twice.
// libcups 3 returns the element it was asked for (the version PAPPL 2.0
// needs); libcups 2.4.x, which PAPPL 1.3 and 1.4 run on, does not.  No PAPPL
// issue names it.
//
// The five functions are exported so that PAPPL's and libcups's calls come
// here (the link option is set with the application's library); each
// forwards to libcups's own with one lock held across the process, so that
// no other cursor store falls between its store and its read.  A walk with
// cupsArrayFirst and cupsArrayNext over several calls still shares the
// cursor with other threads, as before; PAPPL walks the arrays that several
// threads read by index.
#pragma once

// Looks up libcups's five functions; call once before other threads start.
void LoadCupsArrayLookups();
