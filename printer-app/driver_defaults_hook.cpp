// Defaults and ready media checked against the model before PAPPL stores
// them (driver_defaults_hook.h).
#include "driver_defaults_hook.h"

#include <dlfcn.h>
#include <pappl/pappl.h>

#include <cstring>
#include <string>

#include "app_context.h"
#include "option_map.h"
#include "printer_defaults.h"

namespace {

using SetDriverDefaultsFn = bool (*)(pappl_printer_t*, pappl_pr_driver_data_t*, int, cups_option_t*);
using SetReadyMediaFn = bool (*)(pappl_printer_t*, int, pappl_media_col_t*);

SetDriverDefaultsFn PapplSetDriverDefaults() {
  static const auto pfn = reinterpret_cast<SetDriverDefaultsFn>(dlsym(RTLD_NEXT, "papplPrinterSetDriverDefaults"));
  return pfn;
}

SetReadyMediaFn PapplSetReadyMedia() {
  static const auto pfn = reinterpret_cast<SetReadyMediaFn>(dlsym(RTLD_NEXT, "papplPrinterSetReadyMedia"));
  return pfn;
}

// The model of the printer, or nullptr for a printer of no model of ours.
const ModelInfo* ModelOf(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  if (printer == nullptr || papplPrinterGetDriverData(printer, &data) == nullptr) return nullptr;
  return static_cast<const ModelInfo*>(data.extension);
}

// The value of an enum field as an int, read as bytes: a form can leave a
// value no enumerator has (ippEnumValue gives -1 for an unknown keyword),
// which must not be loaded as the enum type.
template <typename E>
int RawValue(const E& value) {
  static_assert(sizeof(E) == sizeof(int));
  int nValue = 0;
  std::memcpy(&nValue, &value, sizeof nValue);
  return nValue;
}

bool IsOneOf(int nValue, std::initializer_list<int> values) {
  for (int nKnown : values) {
    if (nValue == nKnown) return true;
  }
  return false;
}

// Why the defaults cannot be stored for a printer of the model, or empty.
// A value is looked at only where it changes what the printer has (now):
// what an earlier run stored does not block other changes.
std::string DefaultsProblem(const ModelInfo& model, const pappl_pr_driver_data_t& now,
                            const pappl_pr_driver_data_t& data, int nVendor, cups_option_t* pVendor) {
  if (RawValue(data.content_default) != RawValue(now.content_default) &&
      !IsOneOf(RawValue(data.content_default), {PAPPL_CONTENT_AUTO, PAPPL_CONTENT_GRAPHIC, PAPPL_CONTENT_PHOTO,
                                                PAPPL_CONTENT_TEXT, PAPPL_CONTENT_TEXT_AND_GRAPHIC})) {
    return "no such print-content-optimize";
  }
  if (RawValue(data.scaling_default) != RawValue(now.scaling_default) &&
      !IsOneOf(RawValue(data.scaling_default), {PAPPL_SCALING_AUTO, PAPPL_SCALING_AUTO_FIT, PAPPL_SCALING_FILL,
                                                PAPPL_SCALING_FIT, PAPPL_SCALING_NONE})) {
    return "no such print-scaling";
  }
  // PAPPL 1.3.1 copies every default but this one, and would answer a
  // change it drops with success.
  if (RawValue(data.orient_default) != RawValue(now.orient_default))
    return "orientation-requested-default cannot be changed";
  if (RawValue(data.quality_default) != RawValue(now.quality_default)) {
    bool bQuality = false;
    for (const std::string& value : model.resolution.values) {
      bQuality = bQuality || QualityOf(value) == RawValue(data.quality_default);
    }
    if (!bQuality) return "the printer has no print-quality " + std::to_string(RawValue(data.quality_default));
  }
  if (std::strcmp(data.media_default.size_name, now.media_default.size_name) != 0 ||
      std::strcmp(data.media_default.source, now.media_default.source) != 0 ||
      std::strcmp(data.media_default.type, now.media_default.type) != 0) {
    if (std::string problem = MediaProblem(model, data.media_default); !problem.empty()) return problem;
  }
  for (int k = 0; k < nVendor; ++k) {
    for (const VendorSetting& setting : model.vendor) {
      if (setting.attribute != pVendor[k].name) continue;
      std::string value = pVendor[k].value;
      // A checkbox of the web page sends "on"; PAPPL stores it as true.
      if (setting.kind == VendorKind::kBoolean && value == "on") value = "true";
      if (!VendorValueAllowed(setting, value)) return "unsupported value of " + setting.attribute + ": " + value;
    }
  }
  return "";
}

// Whether the printer's system runs: while PAPPL loads the state file it
// sets what an earlier run stored, which the state saving checks
// (printer_defaults.h).
bool SystemRuns(pappl_printer_t* printer) {
  pappl_system_t* system = papplPrinterGetSystem(printer);
  return system != nullptr && papplSystemIsRunning(system);
}

}  // namespace

void LoadDriverDefaultsHook() {
  PapplSetDriverDefaults();
  PapplSetReadyMedia();
}

extern "C" bool papplPrinterSetDriverDefaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int num_vendor,
                                              cups_option_t* vendor) {
  const SetDriverDefaultsFn pfnPappl = PapplSetDriverDefaults();
  if (pfnPappl == nullptr) return false;
  pappl_pr_driver_data_t now;
  const ModelInfo* pModel = data != nullptr && SystemRuns(printer) ? ModelOf(printer) : nullptr;
  if (pModel != nullptr && papplPrinterGetDriverData(printer, &now) != nullptr) {
    if (std::string problem = DefaultsProblem(*pModel, now, *data, num_vendor, vendor); !problem.empty()) {
      papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Refusing the printer defaults: %s.", problem.c_str());
      return false;
    }
  }
  return pfnPappl(printer, data, num_vendor, vendor);
}

extern "C" bool papplPrinterSetReadyMedia(pappl_printer_t* printer, int num_ready, pappl_media_col_t* ready) {
  const SetReadyMediaFn pfnPappl = PapplSetReadyMedia();
  if (pfnPappl == nullptr) return false;
  pappl_pr_driver_data_t now;
  const ModelInfo* pModel = ready != nullptr && SystemRuns(printer) ? ModelOf(printer) : nullptr;
  if (pModel != nullptr && papplPrinterGetDriverData(printer, &now) != nullptr) {
    for (int k = 0; k < num_ready && k < PAPPL_MAX_SOURCE; ++k) {
      if (ready[k].size_name[0] == '\0') continue;  // nothing loaded there
      const pappl_media_col_t& was = now.media_ready[k];
      if (std::strcmp(ready[k].size_name, was.size_name) == 0 && std::strcmp(ready[k].source, was.source) == 0 &&
          std::strcmp(ready[k].type, was.type) == 0) {
        continue;  // as it was
      }
      if (std::string problem = MediaProblem(*pModel, ready[k]); !problem.empty()) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Refusing the ready media: %s.", problem.c_str());
        return false;
      }
    }
  }
  return pfnPappl(printer, num_ready, ready);
}
