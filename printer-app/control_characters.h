// Control characters in values that clients give: PAPPL 1.3.1 writes names
// and texts into its state file one setting a line, without escaping line
// breaks, so a line break in a value writes lines of its own there.
#pragma once

#include <string>
#include <string_view>

// Whether text holds a control character (bytes 0x00-0x1f and 0x7f).
bool HasControlCharacter(std::string_view text);

// The text with each control character replaced by a space.
std::string WithoutControlCharacters(std::string_view text);
