// Paths of a model's files below the root directory.
#include <cstdio>

#include "printconf.h"

// Forms "<root>/<model>/bin/inf/qv<model><suffix>" into pszBuf.  The buffer
// holds kPathSize bytes; a longer path is refused and leaves an empty text.
int FormatModelPath(char* pszBuf, const char* pszModel, const char* pszSuffix) {
  int nLength = std::snprintf(pszBuf, kPathSize, "%s/%s/bin/inf/qv%s%s", kQvRootDir, pszModel, pszModel, pszSuffix);
  if (nLength < 0 || nLength > kMaxPathLength) {
    pszBuf[0] = '\0';
    return -1;
  }
  return 0;
}
