// Reading the PJL part of a job: Universal Exit Language sequences and
// "@PJL" command lines, as they frame the raster data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "job_input.h"

// The Universal Exit Language sequence, ESC "%-12345X".
inline constexpr char kUel[] = "\033%-12345X";
inline constexpr size_t kUelLength = sizeof(kUel) - 1;

// One item of the PJL part: a UEL sequence or a command line.
struct PjlItem {
  size_t nOffset = 0;
  bool bUel = false;
  std::string text;  // the line without its line feed (a carriage return stays)
};

// Reads UEL sequences and PJL lines starting at pos.  Stops, with pos at
// the first byte that is neither, at the end of the data, or right after a
// line "@PJL ENTER LANGUAGE=...".  Returns false, with error filled, for a
// PJL line that the data ends inside.
bool ReadPjlItems(std::span<const uint8_t> data, size_t& pos, std::vector<PjlItem>& items, InspectError& error);

// The language that a line "@PJL ENTER LANGUAGE=<name>" switches to, or an
// empty text when the line is no such command.
std::string EnteredLanguage(const PjlItem& item);

// The line as printable text: control bytes shown as escapes (\r, \t,
// \xNN), a backslash doubled, every other byte unchanged (PJL texts of the
// job are UTF-8).
std::string PrintablePjl(const std::string& text);
