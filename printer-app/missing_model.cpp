// Keeping printers whose model's files are missing.
#include "missing_model.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "app_context.h"
#include "document_job.h"
#include "raw_job.h"

namespace {

// The value of name="…" in a "<Printer …>" line ("" when absent).
std::string LineOption(const std::string& line, const std::string& name) {
  // The space before the name and the =" after it keep a longer name from matching: a search for
  // id does not stop at uuid="…".
  const size_t nAt = line.find(" " + name + "=\"");
  if (nAt == std::string::npos) return "";
  std::string value;
  // The 3 covers the space, the equals sign and the opening quote: for id the value starts 5
  // characters after nAt.
  for (size_t k = nAt + name.size() + 3; k < line.size() && line[k] != '"'; ++k) {
    // A backslash stands for the character after it, so an escaped quote goes into the value and
    // does not end it.
    if (line[k] == '\\' && k + 1 < line.size()) ++k;
    value += line[k];
  }
  return value;
}

// The first word of a line: the setting it holds.
std::string Key(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace

// Walks the file line by line; bSettings is true just inside a section whose driver FindModel does
// not know. A section's settings end at its first Job line or at </Printer>, the same place where
// KeepMissingModelSettings later puts them back.
void FindMissingModels(const std::string& stateFile, const AppContext& context, MissingModels& missing) {
  std::ifstream in(stateFile);
  std::string line;
  int nPrinter = 0;
  bool bSettings = false;
  while (std::getline(in, line)) {
    if (line.rfind("<Printer ", 0) == 0) {
      nPrinter = std::atoi(LineOption(line, "id").c_str());
      // atoi gives 0 for an absent or unreadable id, and such a section is passed over because its
      // lines could not be matched to a printer again.
      bSettings = nPrinter > 0 && FindModel(context, LineOption(line, "driver").c_str()) == nullptr;
      // The subscript alone makes the entry, so a printer with no setting lines is recorded too.
      if (bSettings) missing.settings[nPrinter];
    } else if (line == "</Printer>" || line.rfind("Job ", 0) == 0) {
      bSettings = false;
    } else if (bSettings && !line.empty()) {
      missing.settings[nPrinter].push_back(line);
    }
  }
}

bool FillStandInDriver(pappl_system_t* system, const char* pszDriverName, pappl_pr_driver_data_t* pData,
                       ipp_t** ppAttrs) {
  if (papplSystemIsRunning(system) || pszDriverName == nullptr || *pszDriverName == '\0') return false;
  std::snprintf(pData->make_and_model, sizeof pData->make_and_model, "%s (model files missing)", pszDriverName);
  pData->extension = nullptr;  // no model: a job that starts is refused (raw_job.h, document_job.h)
  pData->format = kDriverFormat;
  pData->printfile_cb = PrintRawFile;
  pData->kind = PAPPL_KIND_DOCUMENT;
  pData->ppm = 1;
  pData->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
  pData->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  pData->quality_default = IPP_QUALITY_NORMAL;
  pData->sides_supported = PAPPL_SIDES_ONE_SIDED;
  pData->sides_default = PAPPL_SIDES_ONE_SIDED;
  pData->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  pData->num_resolution = 1;
  pData->x_resolution[0] = pData->y_resolution[0] = 300;
  pData->x_default = pData->y_default = 300;
  pData->num_media = 1;
  pData->media[0] = "iso_a4_210x297mm";
  pData->num_source = 1;
  pData->source[0] = "auto";
  pappl_media_col_t& col = pData->media_default;
  std::snprintf(col.size_name, sizeof col.size_name, "%s", "iso_a4_210x297mm");
  // Hundredths of a millimetre: 21000 by 29700 is the 210 x 297 mm of the size name above.
  col.size_width = 21000;
  col.size_length = 29700;
  std::snprintf(col.source, sizeof col.source, "%s", "auto");
  // Copied last, when col is complete, so that the loaded media equals the default.
  pData->media_ready[0] = col;
  *ppAttrs = nullptr;
  papplLog(system, PAPPL_LOGLEVEL_ERROR,
           "The files of the model '%s' are missing: its printers are kept, stopped, until the model is installed "
           "again (and the server restarted) or they are deleted.",
           pszDriverName);
  return true;
}

void StopPrintersWithoutModel(pappl_system_t* system, const AppContext& context) {
  struct Data {
    const AppContext* pContext;
    std::vector<pappl_printer_t*> printers;
  } data{&context, {}};
  // The callback just gathers the printers; pausing them and setting their reasons waits until the
  // iteration has ended, so nothing is changed from inside it.
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* pData) {
        Data& found = *static_cast<Data*>(pData);
        if (FindModel(*found.pContext, papplPrinterGetDriverName(printer)) == nullptr)
          found.printers.push_back(printer);
      },
      &data);
  for (pappl_printer_t* printer : data.printers) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR,
                    "The files of its model '%s' are missing: the printer is stopped and its jobs wait until the "
                    "model is installed again and the server restarted.",
                    papplPrinterGetDriverName(printer));
    papplPrinterPause(printer);
    // The second argument is the reasons to add, the third those to remove, here none.
    papplPrinterSetReasons(printer, PAPPL_PREASON_OTHER, PAPPL_PREASON_NONE);
  }
}

// Copies the text line by line and adds the lacking settings as each kept printer's section
// reaches its first Job line or its end. A setting already in the text wins over the kept one. A
// printer that was deleted has no section in the text, so nothing of it comes back.
std::string KeepMissingModelSettings(std::string text, const MissingModels& missing) {
  if (missing.settings.empty()) return text;
  std::istringstream in(text);
  std::string out, line;
  const std::vector<std::string>* pKept = nullptr;  // the section's lines from the start
  std::set<std::string> keys;                       // the section's settings as written now
  while (std::getline(in, line)) {
    if (line.rfind("<Printer ", 0) == 0) {
      const auto found = missing.settings.find(std::atoi(LineOption(line, "id").c_str()));
      pKept = found != missing.settings.end() ? &found->second : nullptr;
      keys.clear();
    } else if (pKept != nullptr && (line == "</Printer>" || line.rfind("Job ", 0) == 0)) {
      for (const std::string& kept : *pKept) {
        // Settings are compared by their first word alone: one line in the text with that word
        // holds back every kept line that starts with it, and with none there all of them return.
        if (keys.count(Key(kept)) == 0) out += kept + "\n";
      }
      // Cleared so that the following Job lines and the closing line do not add the settings a
      // second time.
      pKept = nullptr;
    } else if (pKept != nullptr) {
      keys.insert(Key(line));
    }
    out += line + "\n";
  }
  return out;
}
