// The settings a print job may choose.  Each is one PPD option, keyed by
// its settings row's name, with the row's value names (or numbers) as
// choices, and reaches the configuration tool as the row's command option.
// The PPD generator and the wrapper both read this list, so every option
// the PPD offers is one the wrapper applies.  Copies and Collate are left
// out: the spooler makes the copies.  Language is not a print setting.
// A setting whose value the printer job cannot carry (QVImproveOutput:
// nothing in the job depends on it) is not offered in the PPD; the wrapper
// still hands it to the tool when a job names it, as before.
#pragma once

#include "qvfiletool.h"

struct JobSettingRow {
  RcRow nRow;
  const char* pszText;   // label shown by print dialogs
  const char* pszGroup;  // PPD group: "General", "Quality" or "Color"
  bool bOffered = true;  // shown in the PPD
};

inline constexpr JobSettingRow kJobSettingRows[] = {
    {kRowPageSize, "Media Size", "General"},
    {kRowMediaType, "Media Type", "General"},
    {kRowInputSlot, "Media Source", "General"},
    {kRowDuplex, "2-Sided Printing", "General"},
    {kRowReverse, "Reverse Order", "General"},
    {kRowResolution, "Print Quality", "Quality"},
    {kRowMonoColor, "Color Mode", "Quality"},
    {kRowSkipBlank, "Skip Blank Pages", "Quality"},
    {kRowTonerSave, "Toner Save", "Quality"},
    {kRowEnhanceBlack, "Enhance Black Printing", "Quality"},
    {kRowImproveOutput, "Paper Curl and Toner Fixing", "Quality", false},
    {kRowColorMatching, "Color Matching", "Color"},
    {kRowGray, "Gray Printing", "Color"},
    {kRowBrightness, "Brightness", "Color"},
    {kRowContrast, "Contrast", "Color"},
    {kRowRedKey, "Red", "Color"},
    {kRowGreenKey, "Green", "Color"},
    {kRowBlueKey, "Blue", "Color"},
    {kRowSaturation, "Saturation", "Color"},
};
