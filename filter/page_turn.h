// Turning pages: the quarter turn of whole pages and the pixel reversal of
// single lines that, with the lines sent last to first, makes a half turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Turns the RGB page of nHeight lines of nWidth pixels a quarter turn
// clockwise: nWidth lines of nHeight pixels, turned line y being source
// column y read from the bottom line up.  Returns nullptr when no memory.
std::unique_ptr<uint8_t[]> TurnPageQuarter(const uint8_t* pPage, size_t nWidth, size_t nHeight);

// Copies the nPixels RGB pixels of pSrc to pDst in reverse order.
void ReverseRgbLine(uint8_t* pDst, const uint8_t* pSrc, size_t nPixels);
