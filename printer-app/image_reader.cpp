// PNG and JPEG decoding.  Both libraries report errors by a long jump out
// of the library: each step that calls into a library sets its jump target
// first and holds no C++ object of its own, and the state the jump may
// leave half made lives in a plain record that its owner cleans up.
#include "image_reader.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Ancillary chunks (profiles, text) larger than this are refused.
constexpr png_alloc_size_t kMaxPngChunk = 8u * 1024 * 1024;
// A progressive JPEG with more scans than this is taken for a hostile one
// (each scan makes the decoder go over the whole image again).
constexpr int kMaxJpegScans = 500;
// How many lines are decoded between two looks at the stop check.
constexpr unsigned kStopCheckLines = 64;

// 0.299 and 0.587 in libpng's fixed point (blue takes the rest, 0.114).
constexpr png_fixed_point kPngGrayRed = 29900;
constexpr png_fixed_point kPngGrayGreen = 58700;

struct PngState {
  FILE* pFile = nullptr;
  png_structp pPng = nullptr;
  png_infop pInfo = nullptr;
  char szError[256] = "";
};

struct JpegState {
  FILE* pFile = nullptr;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errorManager{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump;
  char szError[JMSG_LENGTH_MAX] = "";
  bool bCutShort = false;  // the data ended before the image did
  ReadStop pfnStop = nullptr;
  void* pStopData = nullptr;
};

void PngError(png_structp pPng, png_const_charp pszMessage) {
  auto* pState = static_cast<PngState*>(png_get_error_ptr(pPng));
  std::snprintf(pState->szError, sizeof pState->szError, "%s", pszMessage);
  png_longjmp(pPng, 1);
}

// Warnings (an odd colour profile, a text chunk too long) leave the image
// readable; they are not reported.
void PngWarning(png_structp, png_const_charp) {}

bool PngReadHeader(PngState& state) {
  if (setjmp(png_jmpbuf(state.pPng))) return false;
  png_init_io(state.pPng, state.pFile);
  png_set_chunk_malloc_max(state.pPng, kMaxPngChunk);
#if defined(PNG_SKIP_sRGB_CHECK_PROFILE) && defined(PNG_SET_OPTION_SUPPORTED)
  // Profiles that some programs write are not quite sRGB; that is harmless.
  png_set_option(state.pPng, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
  png_read_info(state.pPng, state.pInfo);
  return true;
}

bool PngReadRows(PngState& state, bool bGray, uint8_t* pPixels, size_t nRowBytes, uint32_t nHeight, ReadStop pfnStop,
                 void* pStopData) {
  if (setjmp(png_jmpbuf(state.pPng))) return false;
  // Palette to RGB, gray below 8 bits to 8, a transparent colour to alpha;
  // 16 bits to 8; alpha laid on white.
  png_set_expand(state.pPng);
  png_set_scale_16(state.pPng);
  const bool bColor = (png_get_color_type(state.pPng, state.pInfo) & PNG_COLOR_MASK_COLOR) != 0;
  if (bGray && bColor) png_set_rgb_to_gray_fixed(state.pPng, PNG_ERROR_ACTION_NONE, kPngGrayRed, kPngGrayGreen);
  if (!bGray && !bColor) png_set_gray_to_rgb(state.pPng);
  png_color_16 white{};
  white.red = white.green = white.blue = white.gray = 255;
  png_set_background_fixed(state.pPng, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
  const int nPasses = png_set_interlace_handling(state.pPng);
  png_read_update_info(state.pPng, state.pInfo);
  if (png_get_rowbytes(state.pPng, state.pInfo) != nRowBytes) {
    std::snprintf(state.szError, sizeof state.szError, "unexpected line length %zu",
                  static_cast<size_t>(png_get_rowbytes(state.pPng, state.pInfo)));
    return false;
  }
  for (int nPass = 0; nPass < nPasses; ++nPass) {
    for (uint32_t y = 0; y < nHeight; ++y) {
      if (y % kStopCheckLines == 0 && pfnStop != nullptr && pfnStop(pStopData)) {
        std::snprintf(state.szError, sizeof state.szError, "stopped");
        return false;
      }
      png_read_row(state.pPng, pPixels + y * nRowBytes, nullptr);
    }
  }
  return true;
}

JpegState& JpegOf(j_common_ptr pInfo) { return *static_cast<JpegState*>(pInfo->client_data); }

[[noreturn]] void JpegFail(JpegState& state, const char* pszMessage) {
  std::snprintf(state.szError, sizeof state.szError, "%s", pszMessage);
  std::longjmp(state.jump, 1);
}

[[noreturn]] void JpegError(j_common_ptr pInfo) {
  JpegState& state = JpegOf(pInfo);
  char szMessage[JMSG_LENGTH_MAX];
  (*pInfo->err->format_message)(pInfo, szMessage);
  JpegFail(state, szMessage);
}

// Warnings are not printed; the one that says the data ended early makes
// the image fail once it is decoded (libjpeg fills the rest with gray).
void JpegMessage(j_common_ptr pInfo, int nLevel) {
  if (nLevel >= 0) return;
  ++pInfo->err->num_warnings;
  const int nCode = pInfo->err->msg_code;
  if (nCode == JWRN_JPEG_EOF || nCode == JWRN_HIT_MARKER) JpegOf(pInfo).bCutShort = true;
}

void JpegProgress(j_common_ptr pInfo) {
  JpegState& state = JpegOf(pInfo);
  if (state.pfnStop != nullptr && state.pfnStop(state.pStopData)) JpegFail(state, "stopped");
  if (reinterpret_cast<j_decompress_ptr>(pInfo)->input_scan_number > kMaxJpegScans) {
    JpegFail(state, "too many progressive scans");
  }
}

bool JpegReadHeader(JpegState& state) {
  state.info.err = jpeg_std_error(&state.errorManager);
  state.errorManager.error_exit = JpegError;
  state.errorManager.emit_message = JpegMessage;
  state.info.client_data = &state;  // kept by jpeg_create_decompress
  if (setjmp(state.jump)) return false;
  jpeg_create_decompress(&state.info);
  jpeg_stdio_src(&state.info, state.pFile);
  jpeg_read_header(&state.info, TRUE);
  return true;
}

bool JpegReadRows(JpegState& state, bool bGray, uint8_t* pPixels, size_t nRowBytes) {
  if (setjmp(state.jump)) return false;
  state.progress.progress_monitor = JpegProgress;
  state.info.progress = &state.progress;
  state.info.out_color_space = bGray ? JCS_GRAYSCALE : JCS_RGB;
  state.info.quantize_colors = FALSE;
  jpeg_start_decompress(&state.info);
  if (static_cast<size_t>(state.info.output_width) * static_cast<size_t>(state.info.output_components) != nRowBytes) {
    JpegFail(state, "unexpected line length");
  }
  while (state.info.output_scanline < state.info.output_height) {
    JSAMPROW pRow = pPixels + static_cast<size_t>(state.info.output_scanline) * nRowBytes;
    jpeg_read_scanlines(&state.info, &pRow, 1);
  }
  if (state.bCutShort) JpegFail(state, "the data ends before the image does");
  jpeg_finish_decompress(&state.info);
  return true;
}

}  // namespace

struct ImageReading {
  ImageKind kind = ImageKind::kPng;
  ImageInfo info;
  PngState png;
  JpegState jpeg;
  ~ImageReading() {
    if (png.pPng != nullptr) png_destroy_read_struct(&png.pPng, &png.pInfo, nullptr);
    if (jpeg.info.err != nullptr) jpeg_destroy_decompress(&jpeg.info);  // safe when never created
    if (png.pFile != nullptr) std::fclose(png.pFile);
    if (jpeg.pFile != nullptr) std::fclose(jpeg.pFile);
  }
};

void ImageReadingDeleter::operator()(ImageReading* pReading) const { delete pReading; }

ImageReadingPtr OpenImage(ImageKind kind, const char* pszPath, ImageInfo& info, std::string& error) {
  ImageReadingPtr reading(new ImageReading);
  reading->kind = kind;
  FILE* pFile = std::fopen(pszPath, "rbe");
  if (pFile == nullptr) {
    error = std::string("cannot open the image: ") + std::strerror(errno);
    return nullptr;
  }
  ImageInfo& header = reading->info;
  if (kind == ImageKind::kPng) {
    PngState& state = reading->png;
    state.pFile = pFile;
    state.pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    state.pInfo = state.pPng != nullptr ? png_create_info_struct(state.pPng) : nullptr;
    if (state.pInfo == nullptr) {
      error = "cannot read the PNG image: out of memory";
      return nullptr;
    }
    if (!PngReadHeader(state)) {
      error = std::string(std::strncmp(state.szError, "Not a PNG", 9) == 0 ? "not a PNG image: "
                                                                           : "the PNG image is damaged: ") +
              state.szError;
      return nullptr;
    }
    header.nWidth = static_cast<int>(png_get_image_width(state.pPng, state.pInfo));
    header.nHeight = static_cast<int>(png_get_image_height(state.pPng, state.pInfo));
    header.bColor = (png_get_color_type(state.pPng, state.pInfo) & PNG_COLOR_MASK_COLOR) != 0;
    header.nXPpi = static_cast<int>(png_get_x_pixels_per_inch(state.pPng, state.pInfo));
    header.nYPpi = static_cast<int>(png_get_y_pixels_per_inch(state.pPng, state.pInfo));
  } else {
    JpegState& state = reading->jpeg;
    state.pFile = pFile;
    if (!JpegReadHeader(state)) {
      error = std::string(std::strncmp(state.szError, "Not a JPEG", 10) == 0 ? "not a JPEG image: "
                                                                             : "the JPEG image is damaged: ") +
              state.szError;
      return nullptr;
    }
    header.nWidth = static_cast<int>(state.info.image_width);
    header.nHeight = static_cast<int>(state.info.image_height);
    header.bColor = state.info.num_components > 1;
    switch (state.info.density_unit) {
      case 1:  // dots per inch
        header.nXPpi = state.info.X_density;
        header.nYPpi = state.info.Y_density;
        break;
      case 2:  // dots per centimetre
        header.nXPpi = state.info.X_density * 254 / 100;
        header.nYPpi = state.info.Y_density * 254 / 100;
        break;
      default:  // none, or only the aspect ratio
        break;
    }
  }
  info = header;
  return reading;
}

bool ReadImagePixels(ImageReading& reading, bool bGray, ReadStop pfnStop, void* pStopData, std::vector<uint8_t>& pixels,
                     std::string& error) {
  const size_t nRowBytes = static_cast<size_t>(reading.info.nWidth) * (bGray ? 1 : 3);
  pixels.assign(nRowBytes * static_cast<size_t>(reading.info.nHeight), 255);
  bool bRead = false;
  const char* pszWhy = nullptr;
  if (reading.kind == ImageKind::kPng) {
    bRead = PngReadRows(reading.png, bGray, pixels.data(), nRowBytes, static_cast<uint32_t>(reading.info.nHeight),
                        pfnStop, pStopData);
    pszWhy = reading.png.szError;
  } else {
    reading.jpeg.pfnStop = pfnStop;
    reading.jpeg.pStopData = pStopData;
    bRead = JpegReadRows(reading.jpeg, bGray, pixels.data(), nRowBytes);
    pszWhy = reading.jpeg.szError;
  }
  if (!bRead) {
    pixels.clear();
    pixels.shrink_to_fit();
    if (std::strcmp(pszWhy, "stopped") == 0) {
      error = pszWhy;
    } else {
      error =
          std::string(reading.kind == ImageKind::kPng ? "the PNG image is damaged: " : "the JPEG image is damaged: ") +
          pszWhy;
    }
  }
  return bRead;
}

bool ImageSizeFromStart(std::string_view bytes, ImageKind& kind, int& nWidth, int& nHeight) {
  const auto byteAt = [&](size_t n) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[n])); };
  const auto be16 = [&](size_t n) { return static_cast<int>(byteAt(n) << 8 | byteAt(n + 1)); };
  if (bytes.size() >= 24 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n" && bytes.substr(12, 4) == "IHDR") {
    // Big-endian width and height; more than 31 bits is no PNG.
    const auto be32 = [&](size_t n) {
      return byteAt(n) << 24 | byteAt(n + 1) << 16 | byteAt(n + 2) << 8 | byteAt(n + 3);
    };
    if (be32(16) > 0x7fffffffu || be32(20) > 0x7fffffffu) return false;
    kind = ImageKind::kPng;
    nWidth = static_cast<int>(be32(16));
    nHeight = static_cast<int>(be32(20));
    return true;
  }
  if (bytes.size() < 4 || byteAt(0) != 0xff || byteAt(1) != 0xd8) return false;
  // JPEG segments up to the first start of frame: SOF0-SOF15 less DHT (c4),
  // JPG (c8) and DAC (cc).
  size_t n = 2;
  while (n + 4 <= bytes.size()) {
    if (byteAt(n) != 0xff) return false;
    const unsigned marker = byteAt(n + 1);
    if (marker == 0xff) {  // fill byte
      ++n;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
      n += 2;
      continue;
    }
    const size_t nLength = static_cast<size_t>(be16(n + 2));
    if (nLength < 2) return false;
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      if (n + 9 > bytes.size()) return false;
      kind = ImageKind::kJpeg;
      nHeight = be16(n + 5);
      nWidth = be16(n + 7);
      return true;
    }
    n += 2 + nLength;
  }
  return false;
}
