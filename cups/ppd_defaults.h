// The defaults of a print queue: the spooler keeps each queue's copy of the
// PPD, in which the administrator may have changed "*Default<Option>:"
// lines (lpadmin -o Option-default=value).
#pragma once

#include <string>
#include <vector>

#include "cups_options.h"

// Reads the "*Default<keyword>: <choice>" lines of the PPD at pszPath for
// the keywords given.  A file that cannot be read gives no defaults.
CupsOptions ReadPpdDefaults(const char* pszPath, const std::vector<std::string>& keywords);
