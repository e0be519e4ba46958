// The three paper tables: paperinf (page image size in pixels), ImagingArea
// (printable area, validated only) and PaperDimension (sheet size in points).
// Entries are found by the current PageSize value name V: a word matches when
// it starts with V followed directly by a colon.
#pragma once

#include <cstddef>

#include "job_settings.h"

// Longest path accepted for the paperinf file and its two sibling tables.
constexpr size_t kMaxPaperPath = 255;

// Forms the path of a sibling table: pszPaperInfPath with everything from
// the first "paperinfij2" on replaced by pszTableName.  Returns 0, or -1
// when the path holds no "paperinfij2" or the result would exceed
// kMaxPaperPath characters.  pszOut must hold kMaxPaperPath + 1 bytes.
int FormPaperTablePath(const char* pszPaperInfPath, const char* pszTableName, char* pszOut);

// Refuses, with code 2 and the paperinf path as detail, a paperinf path from
// which the sibling tables cannot be found.  Returns 0 or 2.
int CheckPaperTablePaths(const char* pszPaperInfPath);

// Reads the page image size of V from the paperinf file at pszPath into
// nImageWidth and nImageHeight.  Returns 0, 1, 6 or 7 (reported).
int ReadPaperInf(const char* pszPath, JobSettings& jobSettings, const RcInfo& rcInfo);

// Validates V's ImagingArea entry and reads its sheet size from
// PaperDimension into nPaperWidthPt and nPaperHeightPt.  Returns 0, 1, 7
// (reported), 13 or 14 (silent).
int ReadPaperDimension(const char* pszPaperInfPath, JobSettings& jobSettings, const RcInfo& rcInfo);
