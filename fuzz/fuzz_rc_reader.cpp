// Fuzz target: the rc file reader.  Any file is read without harm; the
// settings set stays consistent (every selection row has a value, the
// printer name fits its field); and a file that loads is written back by
// the configuration tool and reads back to the very same settings.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "printconf.h"
#include "qvfiletool.h"

namespace {

const std::string g_RcPath = qvfuzz::ScratchDir() + "/rc";
const std::string g_RewrittenPath = qvfuzz::ScratchDir() + "/rc-rewritten";

struct Snapshot {
  char szPrinterName[kNameSize];
  int16_t anIndex[kParamCount];
  int16_t anValue[kParamCount];
};

Snapshot Take() {
  Snapshot s{};
  std::memcpy(s.szPrinterName, g_RcInfo.szPrinterName, kNameSize);
  for (int i = 0; i < kParamCount; ++i) {
    s.anIndex[i] = g_RcInfo.pParams[i].nIndex;
    s.anValue[i] = g_RcInfo.pParams[i].nValue;
  }
  return s;
}

void CheckConsistent() {
  QVFUZZ_CHECK(std::memchr(g_RcInfo.szPrinterName, '\0', kNameSize) != nullptr);
  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& row = g_RcInfo.pParams[i];
    if (IsRowIn(kSelectionRows, i)) QVFUZZ_CHECK(row.nIndex >= 0 && row.nIndex < row.nCount);
  }
}

// Starts as the tool does: defaults, and the model name as printer name.
void FreshSet() {
  ResetRcInfo();
  std::strcpy(g_RcInfo.szPrinterName, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  qvfuzz::WriteWholeFile(g_RcPath, pData, nSize);
  FreshSet();
  int nResult = LoadRcFile(g_RcPath.c_str(), &g_RcInfo);
  QVFUZZ_CHECK(nResult == 0 || nResult == 5);
  CheckConsistent();
  if (nResult != 0) return 0;

  // Write back, read back: nothing may change.
  Snapshot loaded = Take();
  qvfuzz::WriteWholeFile(g_RewrittenPath, "");  // the tool rewrites a file that exists
  QVFUZZ_CHECK(WriteRcFile(g_RewrittenPath.c_str()) == 0);
  FreshSet();
  std::memset(g_RcInfo.szPrinterName, 0, kNameSize);
  QVFUZZ_CHECK(LoadRcFile(g_RewrittenPath.c_str(), &g_RcInfo) == 0);
  Snapshot reread = Take();
  QVFUZZ_CHECK(std::strcmp(loaded.szPrinterName, reread.szPrinterName) == 0);
  for (int i = 0; i < kParamCount; ++i) {
    QVFUZZ_CHECK(loaded.anIndex[i] == reread.anIndex[i]);
    QVFUZZ_CHECK(loaded.anValue[i] == reread.anValue[i]);
  }
  // The tool's form: the header and exactly one line per row.
  int fd = open(g_RewrittenPath.c_str(), O_RDONLY | O_CLOEXEC);
  QVFUZZ_CHECK(fd >= 0);
  std::string text = qvfuzz::ReadAll(fd);
  close(fd);
  size_t nLines = 0;
  for (char c : text) nLines += c == '\n';
  QVFUZZ_CHECK(nLines == kParamCount + 1);
  return 0;
}
