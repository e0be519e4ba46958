// The printer's strings file (see strings_file.h).
#include "strings_file.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "option_map.h"
#include "pwg_media.h"

namespace {

// "color-matching" as "Color matching".
std::string AttributeLabel(std::string_view attribute) {
  std::string label;
  for (const char c : attribute) label += c == '-' ? ' ' : c;
  if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

// A model's value name as words: "QvPhotoL_S" as "Photo L S",
// "IJHagakiCom" as "IJ Hagaki Com".
std::string ValueLabel(std::string_view value) {
  if (value.size() > 2 && (value.substr(0, 2) == "Qv" || value.substr(0, 2) == "QV")) value.remove_prefix(2);
  std::string label;
  for (size_t k = 0; k < value.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(value[k]);
    if (c == '_' || c == '-') {
      label += ' ';
      continue;
    }
    const bool bAfterLower = k > 0 && std::islower(static_cast<unsigned char>(value[k - 1]));
    const bool bBeforeLower = k > 0 && k + 1 < value.size() && std::isupper(static_cast<unsigned char>(value[k - 1])) &&
                              std::islower(static_cast<unsigned char>(value[k + 1]));
    if (std::isupper(c) && (bAfterLower || bBeforeLower) && !label.empty() && label.back() != ' ') label += ' ';
    label += static_cast<char>(c);
  }
  return label;
}

// One line of a strings file; quotes and backslashes are escaped.
void AddLine(std::string& text, const std::string& key, const std::string& label) {
  auto quoted = [](const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  text += quoted(key) + " = " + quoted(label) + ";\n";
}

// Labels of media sizes whose common label misleads.
constexpr struct {
  const char* pszMedia;
  const char* pszLabel;
} kMediaLabels[] = {
    {"iso_b5_176x250mm", "B5 (ISO)"},  // not an envelope
    {"jis_b5_182x257mm", "B5 (JIS)"},
};

}  // namespace

std::string StringsFilePath(const ModelInfo& model) { return "/strings/" + model.name + "-en.strings"; }

std::string StringsFileText(const ModelInfo& model) {
  // No comment: PAPPL 1.3.1's reader of strings files stops at one.
  std::string text;
  for (const VendorSetting& setting : model.vendor) {
    AddLine(text, setting.attribute, AttributeLabel(setting.attribute));
    if (setting.kind == VendorKind::kKeyword) {
      for (size_t k = 0; k < setting.keywords.size() && k < setting.values.size(); ++k) {
        AddLine(text, setting.attribute + "." + setting.keywords[k], ValueLabel(setting.values[k]));
      }
    } else if (setting.kind == VendorKind::kBoolean) {
      AddLine(text, setting.attribute + ".true", "On");
      AddLine(text, setting.attribute + ".false", "Off");
    }
  }
  for (size_t k = 0; k < model.mediaType.values.size() && k < model.typeKeywords.size(); ++k) {
    AddLine(text, "media-type." + model.typeKeywords[k], ValueLabel(model.mediaType.values[k]));
  }
  for (const auto& media : kMediaLabels) AddLine(text, std::string("media.") + media.pszMedia, media.pszLabel);
  // Two of the model's sizes may share one PWG name (a size and its
  // borderless form); the key is written once, with the first one's label.
  std::set<std::string> sizeNames;
  for (const ModelPaper& paper : model.papers) {
    if (IsModelOwnSize(paper.pwgName) && sizeNames.insert(paper.pwgName).second) {
      AddLine(text, "media." + paper.pwgName, ValueLabel(paper.value));
    }
  }
  return text;
}

void AddStringsFiles(pappl_system_t* system, AppContext& context) {
  for (ModelInfo& model : context.models) {
    model.stringsText = StringsFileText(model);
    model.stringsPath = StringsFilePath(model);
    // Registered with its language, the labels reach PAPPL's own web pages
    // too (strings_file.h says why that is safe here).
    papplSystemAddStringsData(system, model.stringsPath.c_str(), "en", model.stringsText.c_str());
  }
}

void AddStringsAttributes(pappl_system_t* system, const ModelInfo& model, ipp_t* pAttrs) {
  char szHost[256] = "localhost";
  if (model.pContext != nullptr && !model.pContext->stringsHost.empty()) {
    std::snprintf(szHost, sizeof szHost, "%s", model.pContext->stringsHost.c_str());
  } else {
    papplSystemGetHostName(system, szHost, sizeof szHost);
  }
  char szUri[1024];
  httpAssembleURI(HTTP_URI_CODING_ALL, szUri, sizeof szUri, "http", nullptr, szHost, papplSystemGetHostPort(system),
                  StringsFilePath(model).c_str());
  ippAddString(pAttrs, IPP_TAG_PRINTER, IPP_TAG_LANGUAGE, "printer-strings-languages-supported", nullptr, "en");
  ippAddString(pAttrs, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-strings-uri", nullptr, szUri);
}
