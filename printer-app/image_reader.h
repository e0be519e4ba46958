// Reading PNG and JPEG images whole into memory with libpng and libjpeg:
// first the header (size, colour, resolution), then, once the caller has
// checked the size, the pixels as 8-bit gray or sRGB, transparency laid on
// white.  Damaged and cut-short files fail with the library's reason;
// nothing is read past the first error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class ImageKind { kPng, kJpeg };

struct ImageInfo {
  int nWidth = 0, nHeight = 0;
  bool bColor = false;       // the image has colour (else gray)
  int nXPpi = 0, nYPpi = 0;  // pixels per inch, 0 when the file says none
};

// An image file open for reading; closed with the object.
struct ImageReading;
struct ImageReadingDeleter {
  void operator()(ImageReading* pReading) const;
};
using ImageReadingPtr = std::unique_ptr<ImageReading, ImageReadingDeleter>;

// Opens the file and reads its header into info.  nullptr with error set
// ("not a PNG image: ...", "the JPEG image is damaged: ...").
ImageReadingPtr OpenImage(ImageKind kind, const char* pszPath, ImageInfo& info, std::string& error);

// Asked now and then while the pixels are decoded; true stops the reading.
using ReadStop = bool (*)(void* pData);

// Reads the pixels, top line first: one byte a pixel when bGray, else
// three (R, G, B).  Colour images read as gray take 0.299 R + 0.587 G +
// 0.114 B.  Returns false with error set, also when pfnStop stopped it
// (error "stopped").
bool ReadImagePixels(ImageReading& reading, bool bGray, ReadStop pfnStop, void* pStopData, std::vector<uint8_t>& pixels,
                     std::string& error);

// The kind and size of a PNG or JPEG image from its first bytes, without a
// library (enough to refuse an image before it is received whole).  False
// when the bytes are neither, or end before the size.
bool ImageSizeFromStart(std::string_view bytes, ImageKind& kind, int& nWidth, int& nHeight);
