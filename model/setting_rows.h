// The settings a print job may choose, in one table that every front end
// reads: the PPD generator makes one PPD option of each offered row, the
// CUPS filter hands the row's PPD option to the configuration tool under
// the row's tool option, and the printer application answers the row's IPP
// attribute.  Copies and Collate are left out: the spooler and the
// application make the copies.  Language is not a print setting.  A row
// whose value the printer job cannot carry (QVImproveOutput: nothing in the
// job depends on it) is not offered; the CUPS filter and the configuration
// tool still take it when a job names it.
#pragma once

#include "qvfiletool.h"

// How the printer application carries a row: through a standard IPP
// attribute that PAPPL reads for the job (media, sides...), or as a vendor
// attribute of the printer's own.
enum class IppCarrier { kStandard, kVendor };

struct SettingRow {
  RcRow nRow;            // row of the settings table
  const char* pszLabel;  // label shown by print dialogs
  const char* pszGroup;  // PPD group: "General", "Quality" or "Color"
  const char* pszIpp;    // IPP attribute of the printer application
  IppCarrier carrier;
  const char* pszToolOption;  // the configuration tool's option (as the settings table has it)
  bool bOffered;              // offered in print dialogs (PPD option, printer attribute)
};

inline constexpr SettingRow kSettingRows[] = {
    {kRowPageSize, "Media Size", "General", "media", IppCarrier::kStandard, "-pt", true},
    {kRowMediaType, "Media Type", "General", "media-type", IppCarrier::kStandard, "-md", true},
    {kRowInputSlot, "Media Source", "General", "media-source", IppCarrier::kStandard, "-inslot", true},
    {kRowDuplex, "2-Sided Printing", "General", "sides", IppCarrier::kStandard, "-duplex", true},
    {kRowReverse, "Reverse Order", "General", "reverse-order", IppCarrier::kVendor, "-rev", true},
    {kRowResolution, "Print Quality", "Quality", "print-quality", IppCarrier::kStandard, "-reso", true},
    {kRowMonoColor, "Color Mode", "Quality", "print-color-mode", IppCarrier::kStandard, "-corm", true},
    {kRowSkipBlank, "Skip Blank Pages", "Quality", "skip-blank-pages", IppCarrier::kVendor, "-sb", true},
    {kRowTonerSave, "Toner Save", "Quality", "toner-save", IppCarrier::kVendor, "-ts", true},
    {kRowEnhanceBlack, "Enhance Black Printing", "Quality", "black-enhancement", IppCarrier::kVendor, "-bp", true},
    {kRowImproveOutput, "Paper Curl and Toner Fixing", "Quality", "improve-output", IppCarrier::kVendor, "-improve",
     false},
    {kRowColorMatching, "Color Matching", "Color", "color-matching", IppCarrier::kVendor, "-cm", true},
    {kRowGray, "Gray Printing", "Color", "gray-printing", IppCarrier::kVendor, "-gray", true},
    {kRowBrightness, "Brightness", "Color", "brightness", IppCarrier::kVendor, "-brit", true},
    {kRowContrast, "Contrast", "Color", "contrast", IppCarrier::kVendor, "-cont", true},
    {kRowRedKey, "Red", "Color", "red-key", IppCarrier::kVendor, "-red", true},
    {kRowGreenKey, "Green", "Color", "green-key", IppCarrier::kVendor, "-green", true},
    {kRowBlueKey, "Blue", "Color", "blue-key", IppCarrier::kVendor, "-blue", true},
    {kRowSaturation, "Saturation", "Color", "saturation", IppCarrier::kVendor, "-satu", true},
};

// The table's entry of a settings row, or nullptr when the row is not a
// job setting.
constexpr const SettingRow* FindSettingRow(RcRow nRow) {
  for (const SettingRow& row : kSettingRows) {
    if (row.nRow == nRow) return &row;
  }
  return nullptr;
}
