// Printing through PAPPL's raster path (JPEG, PNG, PWG and Apple raster):
// each page PAPPL hands over line by line goes to pwgfilter as a PPM page
// of the paperinf image size of the job's paper, the page placed in the
// middle and white where the client sent nothing.
#pragma once

#include <pappl/pappl.h>

// Sets the raster callbacks of the driver data.
void SetRasterCallbacks(pappl_pr_driver_data_t& data);
