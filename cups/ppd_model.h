// What a model's PPD offers, collected from the model's own files: the
// settings table and function list for the options and their values, the
// rc file for the defaults, and the paper tables for the page sizes.
#pragma once

#include <string>
#include <vector>

// One page size: its value name, display text, sheet size in points
// (PaperDimension) and printable area in points (ImagingArea: left,
// bottom, right, top).
struct PpdPaper {
  std::string name;
  std::string display;
  int nWidthPt = 0;
  int nHeightPt = 0;
  int anArea[4] = {0, 0, 0, 0};
};

// One choice of an option: a value name of a selection row, or a number of
// a numeric row.
struct PpdChoice {
  std::string name;
  std::string display;
};

// One option: the row name is the PPD keyword, the value names (or, for a
// numeric row, a few numbers across its range) are the choice keywords.
struct PpdOption {
  std::string keyword;
  std::string text;       // label shown by print dialogs
  std::string group;      // "General", "Quality" or "Color"
  std::vector<PpdChoice> choices;
  std::string defaultChoice;
};

struct PpdModel {
  std::string model;               // model name, e.g. "sample"
  std::string filter;              // program named by *cupsFilter2
  std::vector<PpdPaper> papers;    // every page size the model offers
  std::string defaultPaper;
  std::vector<PpdOption> options;  // every other option, in PPD order
};

// Fills pModel from the files in pszModelDir (qv<model>func, qv<model>rc,
// paperinfij2, ImagingArea, PaperDimension).  Only values that the function
// list enables are offered, numeric settings as steps within its range; a
// setting with a single value is left out; the defaults are the rc file's
// current values.
// Returns 0, or 1 after writing why to standard error.
int LoadPpdModel(const char* pszModel, const char* pszModelDir, PpdModel& model);
