// Driver data of a model for PAPPL.
#include "driver.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app_context.h"
#include "control_characters.h"
#include "document_job.h"
#include "file_device.h"
#include "job_second_start.h"
#include "missing_model.h"
#include "option_map.h"
#include "raster_job.h"
#include "raster_stream_watch.h"
#include "raw_job.h"
#include "request_guard.h"
#include "strings_file.h"

namespace {

constexpr int kDpi = 300;

// PAPPL's media-col of a paper with its own margins.
pappl_media_col_t MediaCol(const ModelPaper& paper, const std::string& source, const std::string& type) {
  pappl_media_col_t col{};
  std::snprintf(col.size_name, sizeof col.size_name, "%s", paper.pwgName.c_str());
  col.size_width = paper.nWidth;
  col.size_length = paper.nLength;
  col.left_margin = paper.nLeft;
  col.right_margin = paper.nRight;
  col.top_margin = paper.nTop;
  col.bottom_margin = paper.nBottom;
  std::snprintf(col.source, sizeof col.source, "%s", source.c_str());
  std::snprintf(col.type, sizeof col.type, "%s", type.c_str());
  return col;
}

// The vendor attributes: name-default and name-supported of each setting.
void AddVendorAttributes(const ModelInfo& model, ipp_t* pAttrs) {
  for (const VendorSetting& setting : model.vendor) {
    const std::string def = setting.attribute + "-default";
    const std::string sup = setting.attribute + "-supported";
    switch (setting.kind) {
      case VendorKind::kRange:
        ippAddInteger(pAttrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, def.c_str(), std::atoi(setting.defaultValue.c_str()));
        ippAddRange(pAttrs, IPP_TAG_PRINTER, sup.c_str(), setting.nMin, setting.nMax);
        break;
      case VendorKind::kBoolean:
        ippAddBoolean(pAttrs, IPP_TAG_PRINTER, def.c_str(), setting.defaultValue == "true");
        ippAddBoolean(pAttrs, IPP_TAG_PRINTER, sup.c_str(), 1);
        break;
      case VendorKind::kKeyword: {
        std::vector<const char*> values;
        for (const std::string& keyword : setting.keywords) values.push_back(keyword.c_str());
        ippAddString(pAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, def.c_str(), nullptr, setting.defaultValue.c_str());
        ippAddStrings(pAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, sup.c_str(), static_cast<int>(values.size()), nullptr,
                      values.data());
        break;
      }
    }
  }
}

// Identify-Printer: the message (or the printer's name) on the printer's
// display, sent as a PJL ready message.  Quotes and control characters of
// the message are left out.  A file: device has no display: PAPPL would
// write the message into a file of the folder named "printer.prn" (over
// one there) or into the file the URI names, which holds no job.
void Identify(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* pszMessage) {
  if ((actions & PAPPL_IDENTIFY_ACTIONS_DISPLAY) == 0) return;
  const char* pszUri = papplPrinterGetDeviceURI(printer);
  if (pszUri != nullptr && std::strncmp(pszUri, "file:", 5) == 0) return;
  std::string text;
  for (const char* p = pszMessage != nullptr && *pszMessage ? pszMessage : papplPrinterGetName(printer);
       p != nullptr && *p != '\0' && text.size() < 80; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != 0x7f) text += *p;
  }
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) return;
  const std::string job = "\x1b%-12345X@PJL\n@PJL RDYMSG DISPLAY=\"" + text + "\"\n\x1b%-12345X";
  papplDeviceWrite(device, job.data(), job.size());
  papplPrinterCloseDevice(printer);
}

// Why a new printer with this device is refused, or empty: the request
// guard's reason, a file: device the folder does not allow, a device ID
// with a control character.
std::string NewPrinterRefusal(const AppContext& context, const char* pszDeviceUri, const char* pszDeviceId) {
  std::string refusal = RefusalOfThisRequest();
  if (refusal.empty() && !FileDeviceAllowed(context.fileDeviceDir, pszDeviceUri, refusal)) return refusal;
  if (refusal.empty() && pszDeviceId != nullptr && HasControlCharacter(pszDeviceId)) {
    refusal = "the printer-device-id holds a control character";
  }
  return refusal;
}

}  // namespace

bool DriverCallback(pappl_system_t* system, const char* pszDriverName, const char* pszDeviceUri,
                    const char* pszDeviceId, pappl_pr_driver_data_t* pData, ipp_t** ppAttrs, void* pContext) {
  const AppContext& context = *static_cast<const AppContext*>(pContext);
  // Every new printer comes through here: from IPP, the web interface and
  // the sub-commands.  Printers of the state file are loaded before the
  // system runs; those the folder does not allow are paused after loading.
  if (papplSystemIsRunning(system)) {
    const std::string refusal = NewPrinterRefusal(context, pszDeviceUri, pszDeviceId);
    if (!refusal.empty()) {
      papplLog(system, PAPPL_LOGLEVEL_ERROR, "Printer not added: %s.", refusal.c_str());
      return false;
    }
  }
  const ModelInfo* pModel = FindModel(context, pszDriverName);
  if (pModel == nullptr) {
    // A printer of the state whose model's files are missing is kept
    // (missing_model.h).
    if (FillStandInDriver(system, pszDriverName, pData, ppAttrs)) return true;
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No model for the driver '%s'.", pszDriverName ? pszDriverName : "");
    return false;
  }
  const ModelInfo& model = *pModel;

  pData->extension = const_cast<ModelInfo*>(&model);
  pData->format = kDriverFormat;
  pData->printfile_cb = PrintRawFileOnce;  // jobs already in the driver's format (job_second_start.h)
  SetRasterCallbacks(*pData);
  WatchRasterStreams(*pData);  // PAPPL 1.3.1 waits on a quiet client (raster_stream_watch.h)
  std::snprintf(pData->make_and_model, sizeof pData->make_and_model, "%s", model.description.c_str());
  pData->ppm = 10;
  pData->ppm_color = 8;
  pData->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_PHOTO | PAPPL_KIND_ENVELOPE | PAPPL_KIND_POSTCARD;
  pData->has_supplies = true;
  pData->orient_default = IPP_ORIENT_PORTRAIT;
  pData->content_default = PAPPL_CONTENT_AUTO;
  pData->scaling_default = PAPPL_SCALING_AUTO;
  pData->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  pData->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  pData->num_resolution = 1;
  pData->x_resolution[0] = pData->y_resolution[0] = kDpi;
  pData->x_default = pData->y_default = kDpi;

  // Colour modes, qualities and sides the function list enables.
  pData->color_supported = 0;
  for (const std::string& value : model.colorMode.values) pData->color_supported |= ColorModeOf(value);
  pData->color_default = ColorModeOf(model.colorMode.defaultValue);
  pData->quality_default = QualityOf(model.resolution.defaultValue);
  pData->sides_supported = 0;
  for (const std::string& value : model.duplex.values) pData->sides_supported |= SidesOf(value);
  pData->sides_default = SidesOf(model.duplex.defaultValue);
  pData->duplex = (pData->sides_supported & ~PAPPL_SIDES_ONE_SIDED) ? PAPPL_DUPLEX_NORMAL : PAPPL_DUPLEX_NONE;

  // Media: every PWG size once; the margins PAPPL reports are those of the
  // bordered sizes (the smallest of each side), zero for borderless ones.
  pData->num_media = 0;
  for (const std::string& name : model.media) {
    if (pData->num_media < PAPPL_MAX_MEDIA) pData->media[pData->num_media++] = name.c_str();
  }
  int nLeftRight = -1, nBottomTop = -1;
  for (const ModelPaper& paper : model.papers) {
    if (paper.bBorderless) {
      pData->borderless = true;
      continue;
    }
    const int nSide = std::min(paper.nLeft, paper.nRight);
    const int nEnds = std::min(paper.nTop, paper.nBottom);
    if (nLeftRight < 0 || nSide < nLeftRight) nLeftRight = nSide;
    if (nBottomTop < 0 || nEnds < nBottomTop) nBottomTop = nEnds;
  }
  pData->left_right = std::max(nLeftRight, 0);
  pData->bottom_top = std::max(nBottomTop, 0);

  // PAPPL adds "auto" to media-source-supported itself; given once more it
  // was listed twice (and CUPS' PPD of the printer then failed cupstestppd).
  pData->num_source = 0;
  for (const std::string& keyword : model.sourceKeywords) {
    if (keyword != "auto" && pData->num_source < PAPPL_MAX_SOURCE) pData->source[pData->num_source++] = keyword.c_str();
  }
  pData->num_type = 0;
  for (const std::string& keyword : model.typeKeywords) {
    if (pData->num_type < PAPPL_MAX_TYPE) pData->type[pData->num_type++] = keyword.c_str();
  }

  const ModelPaper* pDefault = nullptr;
  for (const ModelPaper& paper : model.papers) {
    if (paper.value == model.defaultPaper) pDefault = &paper;
  }
  const std::string defaultSource = MediaSourceKeyword(model.inputSlot.defaultValue);
  const std::string defaultType = MediaTypeKeyword(model.mediaType.defaultValue);
  if (pDefault != nullptr) {
    pData->media_default = MediaCol(*pDefault, defaultSource, defaultType);
    if (!pDefault->bBorderless) {
      pData->media_default.left_margin = pData->media_default.right_margin = pData->left_right;
      pData->media_default.top_margin = pData->media_default.bottom_margin = pData->bottom_top;
    }
  }
  for (int k = 0; k < pData->num_source; ++k) {
    pData->media_ready[k] = pData->media_default;
    std::snprintf(pData->media_ready[k].source, sizeof pData->media_ready[k].source, "%s", pData->source[k]);
  }

  pData->identify_cb = Identify;
  pData->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  pData->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;

  pData->num_vendor = 0;
  for (const VendorSetting& setting : model.vendor) {
    if (pData->num_vendor < PAPPL_MAX_VENDOR) pData->vendor[pData->num_vendor++] = setting.attribute.c_str();
  }

  ipp_t* pAttrs = ippNew();
  AddVendorAttributes(model, pAttrs);
  ippAddBoolean(pAttrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  static const char* const kOverrides[] = {"document-number", "pages"};
  ippAddStrings(pAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr, kOverrides);
  ippAddString(pAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  ippAddString(pAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
  // Password-protected PDF documents are not opened: no document-password
  // is taken (0 octets), which clients of PDF printers read here.
  ippAddInteger(pAttrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "document-password-supported", 0);
  AddStringsAttributes(system, model, pAttrs);
  *ppAttrs = pAttrs;
  return true;
}

void PrinterCreatedCallback(pappl_printer_t* printer, void* pContext) {
  (void)pContext;
  // The printer does not report its ink levels: -1 is "unknown".
  static constexpr struct {
    const char* pszName;
    pappl_supply_color_t color;
  } kInks[] = {{"Black Ink", PAPPL_SUPPLY_COLOR_BLACK},
               {"Cyan Ink", PAPPL_SUPPLY_COLOR_CYAN},
               {"Magenta Ink", PAPPL_SUPPLY_COLOR_MAGENTA},
               {"Yellow Ink", PAPPL_SUPPLY_COLOR_YELLOW}};
  pappl_supply_t supplies[std::size(kInks)] = {};
  for (size_t k = 0; k < std::size(kInks); ++k) {
    supplies[k].color = kInks[k].color;
    std::snprintf(supplies[k].description, sizeof supplies[k].description, "%s", kInks[k].pszName);
    supplies[k].is_consumed = true;
    supplies[k].level = -1;
    supplies[k].type = PAPPL_SUPPLY_TYPE_INK_CARTRIDGE;
  }
  papplPrinterSetSupplies(printer, static_cast<int>(std::size(kInks)), supplies);
}
