// What a job's settings ask of its page images, read from the job's
// settings set (its rc copy, and for the ranges of the numeric settings
// the model's function list): the image settings, and the order of the
// pages.
#pragma once

#include "page_adjust.h"
#include "qvfiletool.h"

// The image settings of the settings set: the current values of
// Brightness, Contrast, RedKey, GreenKey, BlueKey and Saturation with the
// ranges their rows have (the function list's bounds), QVColorMatching
// Vivid, and QVGray, QVEnhanceBlkPrt and TonerSaveMode ON.
AdjustSettings ReadAdjustSettings(const RcInfo& rcInfo);

// The order and grouping of the job's pages.
struct PageOrder {
  bool bReverse = false;    // QVReverse ON: last page first
  bool bTwoSided = false;   // QVDuplex other than None: pages go in sheets of two
  bool bSkipBlank = false;  // QVSkipBlank ON: pwgfilter drops white pages
};
PageOrder ReadPageOrder(const RcInfo& rcInfo);

// Whether the settings change the pages at all: an image setting away from
// its neutral value, or reverse order.  Needs only the rc file's values,
// not the ranges.  False means the pages go to pwgfilter as they are.
bool PagesNeedStage(const RcInfo& rcInfo);

// Whether a value of a selection row prints exactly as another value of the
// row does, so that a dialog offers only one of them: QVColorMatching's
// Normal and None print as Auto (page_adjust.h).
bool PrintsAsAnotherValue(RcRow nRow, const char* pszValue);
