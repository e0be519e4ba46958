// What a model's PPD offers, made from the model as the model library reads
// it: the settings table's offered rows as options, with their values (or,
// for a numeric row, a few numbers across its range), and the page sizes.
#pragma once

#include <string>
#include <vector>

#include "model.h"

// One choice of an option: a value name of a selection row, or a number of
// a numeric row.
struct PpdChoice {
  std::string name;
  std::string display;
};

// One option: the row name is the PPD keyword (the two-sided row is the
// standard Duplex, ppd_names.h), the value names (or, for a numeric row, a
// few numbers across its range) are the choice keywords.
struct PpdOption {
  std::string keyword;
  std::string text;   // label shown by print dialogs
  std::string group;  // "General", "Quality" or "Color"
  std::vector<PpdChoice> choices;
  std::string defaultChoice;
};

struct PpdModel {
  std::string model;                  // model name, e.g. "sample"
  std::string filter;                 // program named by *cupsFilter2
  std::vector<ModelPageSize> papers;  // every page size the model offers
  std::string defaultPaper;
  std::vector<PpdOption> options;  // every other option, in PPD order
};

// The PPD's view of the model: every offered row but PageSize (the page
// sizes) as an option; numeric settings as steps within their range; a
// setting with a single value is left out; the defaults are the rc file's
// values.
PpdModel MakePpdModel(const Model& model);

// The numbers a numeric row offers: both bounds, the multiples between them
// of the smallest step of 1, 2 or 5 times a power of ten that crosses the
// range in ten steps or fewer, and nCurrent when it lies in the range.
std::vector<int> NumericSteps(int nMin, int nMax, int nCurrent);
