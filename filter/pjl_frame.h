// The PJL frame around the raster: the job header that ends with the PWG
// sync word "RaS2", and the job trailer.
#pragma once

#include <cstdint>

#include "printer_ops.h"

// Writes the job header; sets nBandLines to nImageHeight and nPagesEmitted
// to 0.  Always returns 0.
int16_t PwgStartJob(const JobSettings* pJobSettings, JobState* pJobState);

// Writes the job trailer.  Always returns 0.
int16_t PwgEndJob(const JobSettings* pJobSettings, JobState* pJobState);

// 1 when pszPageSizeName is a borderless size of BorderlessPaperTable.
int IsBorderlessPaper(const char* pszPageSizeName);
