// PWG media names of a model's page sizes, as IPP clients know them.
#pragma once

#include <string>
#include <string_view>

// Points to hundredths of millimetres, rounded to the nearest.
int PointsToHmm(int nPoints);

// PWG name of a sheet of nWidth x nLength hundredths of millimetres: a
// standard name where one fits (libcups' table, within its tolerance),
// otherwise a self-describing name of the "other metric" (om) or "other
// English" (oe) class made of the model's value name (lower case, other
// characters than letters and digits as "-") and the size, e.g.
// "om_qvphoto-b_102x152mm".  Not "custom_": clients (PAPPL's web pages
// among them) read custom_ names as the ends of a custom size range and
// list no such size.  Empty when libcups can name no size of these numbers.
std::string PwgMediaName(const std::string& value, int nWidth, int nLength);

// Whether a PWG media name is one PwgMediaName makes for a size of the
// model's own (om_ or oe_).
bool IsModelOwnSize(std::string_view name);

// Whether a client's media name asks for the paper of paperName: the same
// name, or for a size of the model's own the same name in the custom_
// class, as earlier releases named it (printer defaults saved then, and
// queues made from the printer's attributes then, still send it).
bool SameMediaName(std::string_view paperName, std::string_view requested);
