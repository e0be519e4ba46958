// Writes benchmark pages as a PPM (P6) stream on standard output.
//   bench_pages photo|white WIDTH HEIGHT COUNT
// "photo": smooth colour fields with fine grain, as a scanned photograph
// has (few repeated pixels); "white": blank pages.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s photo|white WIDTH HEIGHT COUNT\n", argv[0]);
    return 2;
  }
  bool bPhoto = strcmp(argv[1], "photo") == 0;
  int nWidth = atoi(argv[2]), nHeight = atoi(argv[3]), nCount = atoi(argv[4]);
  std::vector<uint8_t> line(static_cast<size_t>(nWidth) * 3);
  uint32_t nSeed = 2463534242u;
  for (int p = 0; p < nCount; ++p) {
    printf("P6\n%d %d\n255\n", nWidth, nHeight);
    for (int y = 0; y < nHeight; ++y) {
      for (int x = 0; x < nWidth; ++x) {
        uint8_t* px = &line[static_cast<size_t>(x) * 3];
        if (!bPhoto) {
          px[0] = px[1] = px[2] = 255;
          continue;
        }
        nSeed ^= nSeed << 13;
        nSeed ^= nSeed >> 17;
        nSeed ^= nSeed << 5;
        int nGrain = static_cast<int>(nSeed & 7) - 3;
        int r = (x * 255 / nWidth + p * 40) % 256;
        int g = (y * 255 / nHeight + 60) % 256;
        int b = ((x + y) * 255 / (nWidth + nHeight) + 120) % 256;
        px[0] = static_cast<uint8_t>(std::clamp(r + nGrain, 0, 255));
        px[1] = static_cast<uint8_t>(std::clamp(g + nGrain, 0, 255));
        px[2] = static_cast<uint8_t>(std::clamp(b - nGrain, 0, 255));
      }
      fwrite(line.data(), 1, line.size(), stdout);
    }
  }
  return 0;
}
