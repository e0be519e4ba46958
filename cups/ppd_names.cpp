// The PPD's own names of a few settings (ppd_names.h).
#include "ppd_names.h"

namespace {

// Choice labels of the PPD that differ from the tool's display texts.
struct ChoiceLabel {
  RcRow nRow;
  const char* pszChoice;
  const char* pszLabel;
};
constexpr ChoiceLabel kChoiceLabels[] = {
    // The tool shows "Shot-edged binding"; its output is matched as it is.
    {kRowDuplex, "DuplexTumble", "Short-edged binding"},
};

}  // namespace

std::string PpdKeyword(RcRow nRow, const std::string& rowName) { return nRow == kRowDuplex ? "Duplex" : rowName; }

std::string PpdChoiceLabel(RcRow nRow, const std::string& choice, const std::string& display) {
  for (const ChoiceLabel& label : kChoiceLabels) {
    if (label.nRow == nRow && choice == label.pszChoice) return label.pszLabel;
  }
  return display;
}
