// The PPD's options from the model's settings.
#include "ppd_model.h"

#include <algorithm>

#include "page_settings.h"
#include "ppd_names.h"

std::vector<int> NumericSteps(int nMin, int nMax, int nCurrent) {
  std::vector<int> steps;
  if (nMin > nMax) return steps;
  int nStep = 1;
  for (int nScale = 1; (nMax - nMin) / nStep > 10; nScale *= 10) {
    for (int nFactor : {1, 2, 5}) {
      nStep = nFactor * nScale;
      if ((nMax - nMin) / nStep <= 10) break;
    }
  }
  steps.push_back(nMin);
  const int nRemainder = nMin % nStep;
  for (int n = nRemainder == 0 ? nMin : nMin - nRemainder + (nMin > 0 ? nStep : 0); n < nMax; n += nStep) {
    if (n > nMin) steps.push_back(n);
  }
  steps.push_back(nMax);
  if (nCurrent >= nMin && nCurrent <= nMax) steps.push_back(nCurrent);
  std::sort(steps.begin(), steps.end());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  return steps;
}

PpdModel MakePpdModel(const Model& model) {
  PpdModel ppd;
  ppd.model = model.name;
  ppd.papers = model.papers;
  ppd.defaultPaper = model.defaultPaper;
  for (const ModelSetting& setting : model.settings) {
    const SettingRow& row = *setting.pRow;
    if (row.nRow == kRowPageSize || !row.bOffered) continue;  // the page sizes are the papers
    PpdOption option;
    option.keyword = PpdKeyword(row.nRow, setting.keyword);
    option.text = row.pszLabel;
    option.group = row.pszGroup;
    option.defaultChoice = setting.defaultValue;
    if (!setting.bNumeric) {
      // A value that prints as another one does is left out, unless it is
      // the default.
      for (const ModelValue& value : setting.values) {
        if (PrintsAsAnotherValue(row.nRow, value.name.c_str()) && value.name != setting.defaultValue) continue;
        option.choices.push_back({value.name, PpdChoiceLabel(row.nRow, value.name, value.display)});
      }
    } else {
      for (int n : NumericSteps(setting.nMin, setting.nMax, std::stoi(setting.defaultValue))) {
        // Appended, not prefixed: g++ 12 warns (-Wrestrict, a false alarm) when
        // a literal is put in front of a string inlined here.
        std::string display = n > 0 ? "+" : "";
        display += std::to_string(n);
        option.choices.push_back({std::to_string(n), display});
      }
    }
    // A setting the model does not let the user change is not shown.
    if (option.choices.size() > 1) ppd.options.push_back(option);
  }
  return ppd;
}
