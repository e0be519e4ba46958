// Between IPP and the model's settings: the IPP keyword of each model value
// and, for a job, the configuration tool's option/value pairs.
//
// Every value a client sends ends up as one element of the tool's argument
// vector; the tool checks it against the model's function list.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "app_context.h"

// The IPP keyword of a model value name that no standard keyword stands
// for: "QV" dropped, words joined by "-", lower case ("QVLessPaperCurl"
// becomes "less-paper-curl", "OFF" becomes "off").
std::string VendorKeyword(const std::string& value);

// IPP forms of the standard settings' values; the model's own name where
// no PWG keyword fits (a media type's in lower case, "IJHagakiCom" as
// "ij-hagaki-com").
std::string MediaSourceKeyword(const std::string& inputSlot);
std::string MediaTypeKeyword(const std::string& mediaType);
ipp_quality_t QualityOf(const std::string& resolution);        // 0 when none
pappl_color_mode_t ColorModeOf(const std::string& monoColor);  // 0 when none
pappl_sides_t SidesOf(const std::string& duplex);              // 0 when none
// The colour mode of a print-color-mode keyword; 0 when none.
pappl_color_mode_t ColorModeFromKeyword(const char* pszKeyword);

// The model paper a job's media asks for: the paper with that PWG name,
// the borderless one when the job asks for zero margins and the model has
// one.  nullptr when the model has no paper of that name.
const ModelPaper* PaperForMedia(const ModelInfo& model, const pappl_media_col_t& media);

// What a job asks for, as PAPPL and the job's attributes say.
struct JobRequest {
  pappl_media_col_t media{};
  ipp_quality_t quality = IPP_QUALITY_NORMAL;
  pappl_color_mode_t colorMode = PAPPL_COLOR_MODE_AUTO;  // as the client asked ("auto" kept)
  pappl_sides_t sides = PAPPL_SIDES_ONE_SIDED;
  int nCopies = 1;                                          // copies the client asked for
  std::vector<std::pair<std::string, std::string>> vendor;  // attribute, IPP value text
};

// Whether text, the IPP form of a value of the vendor setting, is one the
// model offers.
bool VendorValueAllowed(const VendorSetting& setting, const std::string& text);

// Builds the tool's option/value pairs.  False with error set when a value
// has no model value.
bool BuildToolPairs(const ModelInfo& model, const JobRequest& request, std::vector<std::string>& pairs,
                    std::string& error);

// Reads a job's request: PAPPL's options for media, quality, sides and
// copies, the job's own print-color-mode (PAPPL resolves "auto" by the
// document, the model does it itself) and the vendor attributes (the job's
// value, else the printer's default).
JobRequest ReadJobRequest(pappl_job_t* job, const pappl_pr_options_t& options, const ModelInfo& model);
