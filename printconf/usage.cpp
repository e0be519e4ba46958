// The usage summary: the paths of the loaded printer and every command
// option with its values.
#include <cstdio>

#include "printconf.h"
#include "qvfiletool.h"

// Writes the usage summary to standard output.  The paths are formed from
// the printer name that the rc file's header gave; every value of every
// row with an option is listed, enabled or not.  Always returns 0.
int PrintUsage(const char* pszArgv0) {
  const char* pszPrinter = g_RcInfo.szPrinterName;
  char szPath[kPathSize];

  FormatModelPath(szPath, pszPrinter, "func");
  std::printf("function list : %s\n", szPath);
  FormatModelPath(szPath, pszPrinter, "rc");
  std::printf("resource file : %s\n", szPath);
  std::printf("\n");
  std::printf("Usage on %s:\n", pszPrinter);
  std::printf("%s <[option command] [setting]>...\n", pszArgv0);

  for (int nId = 0; nId < g_RcInfo.nParamCount; ++nId) {
    const RcParam& param = g_RcInfo.pParams[nId];
    if (param.pszOption == nullptr) continue;
    std::printf(" %-6s : %s\n", param.pszOption, param.pszName);
    if (param.nCount == 0) {
      std::printf("   numerical value\n");
      continue;
    }
    for (int k = 0; k < param.nCount; ++k) std::printf("   %-9s : %s\n", param.ppszValue[k], param.ppszDisplay[k]);
  }

  std::printf(" %-6s \n", "-rcfile");
  std::printf(" %-9s\n", "The rc file full path");
  return 0;
}
