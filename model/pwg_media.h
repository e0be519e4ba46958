// PWG media names of a model's page sizes, as IPP clients know them.
#pragma once

#include <string>

// Points to hundredths of millimetres, rounded to the nearest.
int PointsToHmm(int nPoints);

// PWG name of a sheet of nWidth x nLength hundredths of millimetres: a
// standard name where one fits (libcups' table, within its tolerance),
// otherwise a self-describing custom name made of the model's value name
// (lower case, other characters than letters and digits as "-") and the
// size, e.g. "custom_qvphoto-b_102x152mm".  Empty when libcups can name
// no size of these numbers.
std::string PwgMediaName(const std::string& value, int nWidth, int nLength);
