// Putting the page stage in front of pwgfilter.
#include "page_stage_command.h"

#include <algorithm>

#include "page_settings.h"

void AddPageStage(std::vector<std::string>& argv, const std::string& binDir, const std::string& paperInf,
                  const std::string& rcPath, int nSheetCopies) {
  // A settings set of this call's own, filled from the rc copy.
  RcParam aRows[kParamCount];
  std::copy(g_RcInfo.pParams, g_RcInfo.pParams + kParamCount, aRows);
  RcInfo rcInfo = g_RcInfo;
  rcInfo.pParams = aRows;
  if (LoadRcFile(rcPath.c_str(), &rcInfo) != 0 || (!PagesNeedStage(rcInfo) && nSheetCopies <= 1)) return;

  const size_t nSlash = paperInf.rfind('/');
  const std::string modelDir = nSlash == std::string::npos ? "." : paperInf.substr(0, nSlash);
  const std::string funcPath = modelDir + "/qv" + rcInfo.szPrinterName + "func";
  argv.insert(argv.begin(), {binDir + "/qvpagestage", "-pi", paperInf, "-rc", rcPath, "-func", funcPath, "--"});
  if (nSheetCopies > 1) argv.insert(argv.begin() + 7, {"-sheet-copies", std::to_string(nSheetCopies)});
}
