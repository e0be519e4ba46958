// Entry of the configuration tool: the program-name rule, the func and rc
// paths, the "-rcfile" scan, the order of the steps and the exit statuses.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "printconf.h"
#include "qvfiletool.h"

namespace {

// Finds the rc path given with "-rcfile".  Only options are looked at (the
// arguments at odd positions that have a value after them); the last
// "-rcfile" pair wins.  Returns the path, or nullptr when there is none.
const char* FindRcFileOption(int nArgc, char** ppszArgv) {
  const char* pszPath = nullptr;
  for (int p = 1; p + 1 < nArgc; p += 2) {
    if (std::strcmp(ppszArgv[p], "-rcfile") == 0) pszPath = ppszArgv[p + 1];
  }
  return pszPath;
}

}  // namespace

// Runs the tool: finds the model from the program name, reads the func file
// and the rc file, then prints the usage or applies the option pairs and
// rewrites the rc file.  Returns the exit status.
int QvPrintConfMain(int nArgc, char** ppszArgv) {
  if (nArgc < 1 || ppszArgv[0] == nullptr) return ReportError(2, nullptr);

  // The model name is everything after the first "qvprintconf_".
  const char* pszFound = std::strstr(ppszArgv[0], kProgramPrefix);
  if (pszFound == nullptr) {
    std::fputs("No printer!\n", stdout);
    return 1;
  }
  std::string_view model(pszFound + std::strlen(kProgramPrefix));
  if (model.size() >= sizeof g_RcInfo.szModelName) {
    std::fprintf(stderr, "Error: model name is longer than %d characters !!\n",
                 static_cast<int>(sizeof g_RcInfo.szModelName) - 1);
    return 1;
  }
  std::memcpy(g_RcInfo.szModelName, model.data(), model.size());
  g_RcInfo.szModelName[model.size()] = '\0';
  std::memcpy(g_RcInfo.szPrinterName, g_RcInfo.szModelName, model.size() + 1);

  // The root length is checked at build time, so the model paths always fit.
  char szFuncPath[kPathSize];
  char szRcPath[kPathSize];
  if (FormatModelPath(szFuncPath, g_RcInfo.szModelName, "func") != 0 ||
      FormatModelPath(szRcPath, g_RcInfo.szModelName, "rc") != 0) {
    std::fprintf(stderr, "Error: model file path is longer than %d characters !!\n", kMaxPathLength);
    return 1;
  }

  int nResult = LoadFunctionList(szFuncPath);
  if (nResult != 0) return nResult;

  if (const char* pszGiven = FindRcFileOption(nArgc, ppszArgv)) {
    size_t nLength = std::strlen(pszGiven);
    if (nLength > static_cast<size_t>(kMaxPathLength)) {
      std::fprintf(stderr, "Error: rc file path is longer than %d characters !!\n", kMaxPathLength);
      return 1;
    }
    std::memcpy(szRcPath, pszGiven, nLength + 1);
  }

  // A run that will rewrite the rc file holds its lock from before the
  // read until the new file is in place (rc_lock.cpp); other runs only read.
  qvposix::UniqueFd rcLock;
  if (nArgc >= 3 && nArgc % 2 == 1) {
    nResult = LockRcFile(szRcPath, rcLock);
    if (nResult != 0) return nResult;
  }

  nResult = LoadRcFile(szRcPath, &g_RcInfo);
  if (nResult != 0) return nResult;

  if (nArgc == 1) return PrintUsage(ppszArgv[0]);
  if (nArgc % 2 == 0) return ReportError(2, nullptr);

  nResult = ApplyCommandParameters(nArgc, ppszArgv);
  if (nResult != 0) return nResult;
  return WriteRcFile(szRcPath);
}
