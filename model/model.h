// A printer model as its own files describe it: the function list and rc
// file for the settings and their values, the paper tables for the page
// sizes.  Every front end reads a model through this one record: the PPD
// generator, the CUPS filter's tests and the printer application.
#pragma once

#include <string>
#include <vector>

#include "setting_rows.h"

// One page size: its value name, display text, sheet size in points
// (PaperDimension) and printable area in points (ImagingArea: left,
// bottom, right, top).
struct ModelPageSize {
  std::string name;
  std::string display;
  int nWidthPt = 0;
  int nHeightPt = 0;
  int anArea[4] = {0, 0, 0, 0};
};

// One offered value of a selection setting.
struct ModelValue {
  std::string name;
  std::string display;
};

// One job setting of the model (a row of kSettingRows).
struct ModelSetting {
  const SettingRow* pRow = nullptr;
  std::string keyword;             // the row's name in the rc file, the PPD keyword
  bool bNumeric = false;           // a number in [nMin, nMax] rather than a value name
  std::vector<ModelValue> values;  // offered values of a selection row, in table order
  int nMin = 0, nMax = 0;          // bounds of a numeric row
  std::string defaultValue;        // the rc file's value: a value name, or a number
};

struct Model {
  std::string name;                    // model name, e.g. "sample"
  std::string dir;                     // the folder of the model's files
  std::vector<ModelPageSize> papers;   // every offered page size, in table order
  std::string defaultPaper;            // the rc file's PageSize
  std::vector<ModelSetting> settings;  // one per row of kSettingRows, in its order
  int nCopiesMin = 0, nCopiesMax = 0;  // the function list's bounds of Copies
};

// Reads the model pszModel from the files in dir (qv<model>func,
// qv<model>rc, paperinfij2, ImagingArea, PaperDimension) with the readers
// of the configuration tool and the print filter, so that what the model
// offers is exactly what the tool accepts and the filter can print.  Only
// values the function list enables are offered (the first of several with
// one name); every page size must be in the paper tables, and every rc
// file value must be offered.  Uses (and first resets) the settings
// library's global settings set: call it from one thread at a time.
// False with error set (one line per reason).
bool LoadModel(const std::string& name, const std::string& dir, Model& model, std::string& error);

// The model's setting of a row, or nullptr when the row is not a job
// setting.
const ModelSetting* FindSetting(const Model& model, RcRow nRow);
