// From a job's options to the configuration tool's option/value pairs.
//
// The PPD's options are the settings rows by name (two-sided printing is
// the standard Duplex, ppd_names.h), their choices the value names, so a
// PPD option goes to the tool unchanged; the tool then refuses
// any value the model's function list does not allow.  A few standard IPP
// job attributes that the spooler does not map onto these options itself
// are mapped here.
#pragma once

#include <string>
#include <vector>

#include "cups_options.h"

// The PPD option keywords that reach the tool: the PPD keywords of the job
// settings (model/setting_rows.h, ppd_names.h), and the two-sided row's
// former keyword, which a queue made with an earlier PPD still has.
std::vector<std::string> ToolOptionKeywords();

// Builds the tool's option/value pairs for a job.  The queue's defaults come
// first, then the mapped IPP attributes, then the job's own PPD options; the
// last word for each setting stands.  Copies are made by the spooler, so the
// pairs always hold "-copies 1".  False with error set when an IPP
// attribute has a value that no setting matches, or when the job or the
// queue asks for two-sided printing under the former keyword.
bool BuildToolArguments(const CupsOptions& queueDefaults, const CupsOptions& jobOptions,
                        std::vector<std::string>& pairs, std::string& error);
