// The submit sub-command checks each file before it sends it
// (submit_document_check.h).
#include "submit_document_check.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "document_format_guard.h"

namespace {

// PAPPL's sub-commands; a first argument that is none of them (and no
// option) is a file to submit.
constexpr const char* kSubcommands[] = {"add",     "autoadd", "cancel",   "default", "delete", "devices",
                                        "drivers", "jobs",    "modify",   "options", "pause",  "printers",
                                        "resume",  "server",  "shutdown", "status",  "submit"};

// Options of PAPPL's main loop that take the next argument (by their
// first letter).
bool TakesValue(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && std::strchr("cdhjmnotuv", arg[1]) != nullptr;
}

// The reason to refuse the file, or an empty text; bPjl tells whether it is
// a PJL job.
std::string Refusal(const std::string& path, bool& bPjl) {
  bPjl = false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};  // PAPPL reports it
  char aStart[8192];
  file.read(aStart, sizeof aStart);
  const std::string_view start(aStart, static_cast<size_t>(file.gcount()));
  std::string reason;
  bPjl = SniffDocument(start) == DocumentKind::kPjl;
  switch (SniffDocument(start)) {
    case DocumentKind::kText:
    case DocumentKind::kUnknown:
      return DocumentFormatRefusal(SniffDocument(start));
    case DocumentKind::kPwgRaster:
    case DocumentKind::kAppleRaster:
      return RasterPagePrintable(start, reason) ? std::string() : reason;
    default:
      return {};
  }
}

}  // namespace

bool RefuseUnprintableSubmit(std::vector<std::string>& args, const char* pszRawFormat, int& nExit) {
  if (args.size() < 2) return false;
  size_t nFirst = 1;
  if (args[1] == "submit") {
    nFirst = 2;
  } else {
    for (const char* pszName : kSubcommands) {
      if (args[1] == pszName) return false;
    }
  }
  const std::string& program = args[0];
  const std::string base = program.substr(program.rfind('/') + 1);
  std::vector<std::string> files;
  for (size_t k = nFirst; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
    } else if (TakesValue(arg) && k + 1 < args.size()) {
      // The user who names the format is taken at the word.
      if (arg[1] == 'o' && args[k + 1].find("document-format=") != std::string::npos) return false;
      ++k;
    }
  }
  bool bAllPjl = !files.empty();
  for (const std::string& file : files) {
    bool bPjl = false;
    const std::string reason = file == "-" ? std::string() : Refusal(file, bPjl);
    bAllPjl = bAllPjl && bPjl;
    if (reason.empty()) continue;
    std::fprintf(stderr, "%s: Unable to print '%s': %s.\n", base.c_str(), file.c_str(), reason.c_str());
    nExit = 1;
    return true;
  }
  if (bAllPjl) {
    const std::vector<std::string> format = {"-o", std::string("document-format=") + pszRawFormat};
    args.insert(args.begin() + static_cast<long>(nFirst), format.begin(), format.end());
  }
  return false;
}
