// qvpagestage: the stage in front of pwgfilter that applies a job's image
// settings and page order to its page images.
//
//   qvpagestage -pi PAPERINF -rc RCFILE -func FUNCLIST [-sheet-copies N] -- PROGRAM ARG...
//
// Starts PROGRAM (pwgfilter with its own arguments) with the stage's
// environment, standard output and standard error, and feeds its standard
// input: the PPM pages read on the stage's standard input, each adjusted by
// the rc file's image settings (page_adjust.h) with the ranges of the
// function list; with QVReverse ON, all pages are kept in an unlinked file
// in TMPDIR and sent last to first (page_order.h); with -sheet-copies N
// (uncollated copies) every page is kept likewise and each sheet is sent N
// times in a row (a sheet is a page, or two-sided two pages, a last page
// alone with a white back).  A cancel (SIGTERM,
// SIGINT, SIGHUP) is passed on to PROGRAM, which ends the page it reads;
// the stage then stops feeding it.  PROGRAM is killed when the stage dies.
//
// Exit status: PROGRAM's (128 + the signal when a signal ended it), or 1
// after an "ERROR:" line when the stage itself failed.
#pragma once

int RunPageStage(int nArgc, char** ppszArgv);
