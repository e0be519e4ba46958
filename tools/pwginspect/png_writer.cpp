// Writing a decoded page as a PNG image, with libpng.  The file is built in
// memory, so that the caller writes it in one go and reports one error.
#include "png_writer.h"

#include <png.h>

#include <csetjmp>

namespace {

// libpng's output callback: appends to the vector behind the io pointer.
void AppendToVector(png_structp pPng, png_bytep pData, png_size_t nLength) {
  auto* pOut = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pPng));
  pOut->insert(pOut->end(), pData, pData + nLength);
}

void NoFlush(png_structp) {}

// Frees libpng's structures on every return, the error jump included.
struct PngWriteStruct {
  png_structp pPng = nullptr;
  png_infop pInfo = nullptr;
  ~PngWriteStruct() { png_destroy_write_struct(&pPng, pInfo != nullptr ? &pInfo : nullptr); }
};

// Encodes into out; false after a libpng error.  Kept free of C++ objects
// with destructors between setjmp and the libpng calls that may jump back.
bool Encode(PngWriteStruct& png, uint32_t nWidth, uint32_t nHeight, uint32_t nChannels, const uint8_t* pPixels,
            std::vector<uint8_t>* pOut) {
  if (setjmp(png_jmpbuf(png.pPng))) return false;
  png_set_write_fn(png.pPng, pOut, AppendToVector, NoFlush);
  png_set_IHDR(png.pPng, png.pInfo, nWidth, nHeight, 8, nChannels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png.pPng, png.pInfo);
  const size_t nLine = size_t{nWidth} * nChannels;
  for (uint32_t y = 0; y < nHeight; ++y) png_write_row(png.pPng, pPixels + y * nLine);
  png_write_end(png.pPng, png.pInfo);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(uint32_t nWidth, uint32_t nHeight, uint32_t nChannels, std::span<const uint8_t> pixels) {
  std::vector<uint8_t> out;
  PngWriteStruct png;
  png.pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png.pPng == nullptr) return {};
  png.pInfo = png_create_info_struct(png.pPng);
  if (png.pInfo == nullptr) return {};
  if (!Encode(png, nWidth, nHeight, nChannels, pixels.data(), &out)) return {};
  return out;
}
