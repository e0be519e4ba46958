// Writes a model's PPD file from the collected model description.
#pragma once

#include <cstdio>

#include "ppd_model.h"

// Writes the PPD to fp.  Returns 0, or 1 when writing failed.
int WritePpd(const PpdModel& model, FILE* fp);
