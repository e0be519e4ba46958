// Fuzz target: the function list (func file) reader.  Any file is read
// without harm, and what it leaves follows the file's rules: flags are 0
// or 1 and only ever added, QVSkipBlank and Language keep all their
// values, numeric bounds are ordered, current values are untouched.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "printconf.h"
#include "qvfiletool.h"

namespace {

const std::string g_FuncPath = qvfuzz::ScratchDir() + "/func";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  qvfuzz::WriteWholeFile(g_FuncPath, pData, nSize);
  ResetRcInfo();
  RcParam before[kParamCount];
  for (int i = 0; i < kParamCount; ++i) before[i] = g_RcInfo.pParams[i];

  QVFUZZ_CHECK(LoadFunctionList(g_FuncPath.c_str()) == 0);

  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& row = g_RcInfo.pParams[i];
    const RcParam& old = before[i];
    QVFUZZ_CHECK(row.nIndex == old.nIndex && row.nValue == old.nValue);
    for (int k = 0; k < kMaxValues; ++k) {
      QVFUZZ_CHECK(row.anEnable[k] == 0 || row.anEnable[k] == 1);
      QVFUZZ_CHECK(row.anEnable[k] >= old.anEnable[k]);
      // Only values that exist can be enabled, and only in list rows.
      if (row.anEnable[k] != old.anEnable[k]) QVFUZZ_CHECK(IsRowIn(kFuncListSelectionRows, i) && k < row.nCount);
    }
    if (IsRowIn(kNumericRows, i)) {
      QVFUZZ_CHECK(row.nMin <= row.nMax);
    } else {
      QVFUZZ_CHECK(row.nMin == old.nMin && row.nMax == old.nMax);
    }
  }
  return 0;
}
