// The configuration tool: shows and changes the stored print settings of
// one printer model.  It is installed once per model as
// "qvprintconf_<model>" and learns the model from its own program name.
//
// One run: model name and paths (tool_entry), function list
// (function_list), rc file (settings library), then either the usage
// summary (usage) or the option/value pairs (apply_options) and the
// rewrite of the rc file (rc_writer).
#pragma once

#include <cstddef>

#include "unique_fd.h"

// Longest path the tool handles (func path, rc path, backup path) and the
// longest option detail text, in characters, without the terminating zero.
constexpr int kMaxPathLength = 1024;
constexpr int kPathSize = kMaxPathLength + 1;

// Directory that holds one folder per installed model; a build setting.
extern const char* const kQvRootDir;

// How long a run that changes the rc file waits for another run's lock,
// in milliseconds; a build setting (10 s in the installed tool).
extern const int kRcLockTimeoutMs;

// Program name prefix that precedes the model name.
inline constexpr const char* kProgramPrefix = "qvprintconf_";

// Runs the tool on its command line; returns the exit status.
int QvPrintConfMain(int nArgc, char** ppszArgv);

// Forms "<root>/<model>/bin/inf/qv<model><suffix>" into pszBuf (kPathSize
// bytes).  Returns 0, or -1 when the path would exceed kMaxPathLength
// (the buffer then holds an empty text).
int FormatModelPath(char* pszBuf, const char* pszModel, const char* pszSuffix);

// Reads the function list at pszPath into the settings set: enable flags of
// the selection rows and bounds of the numeric rows.  Returns 0, or 1 after
// reporting that the file cannot be opened.
int LoadFunctionList(const char* pszPath);

// Locks the rc file at pszRcPath for one read-change-write: on return 0
// lock holds the open rc file with an exclusive flock, and the path names
// that file.  Returns 1 after reporting that the file cannot be opened or
// locked, or that another run held the lock for kRcLockTimeoutMs.
int LockRcFile(const char* pszRcPath, qvposix::UniqueFd& lock);

// Writes the usage summary to standard output; always 0.
int PrintUsage(const char* pszArgv0);

// Tests and applies the option/value pairs of the command line to the
// settings set.  Returns 0, or 2, 11 or 12 after reporting the first
// failing pair.
int ApplyCommandParameters(int nArgc, char** ppszArgv);

// Writes the rc file at pszRcPath anew from the settings set, replacing
// the old file in one step.  Returns 0, or 1 after a reported failure.
int WriteRcFile(const char* pszRcPath);
