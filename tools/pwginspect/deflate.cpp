// A small zlib compressor: LZ77 matches and fixed Huffman codes.
#include "deflate.h"

#include <array>

#include "checksums.h"

namespace {

// Must stay a power of two, because ZlibCompress masks positions with kWindowSize - 1 to index
// prev.
constexpr size_t kWindowSize = 32768;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 16;        // candidates tried per position
constexpr size_t kGoodMatch = 128;   // a match this long ends the search

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The bits of nCode (nLength bits) in reverse order: Huffman codes are
// sent from their highest bit, the bit stream fills bytes from the lowest.
constexpr uint32_t Reverse(uint32_t nCode, int nLength) {
  uint32_t nOut = 0;
  for (int i = 0; i < nLength; ++i) nOut |= ((nCode >> i) & 1u) << (nLength - 1 - i);
  return nOut;
}

struct Code {
  uint16_t nBits;    // already reversed
  uint8_t nLength;
};

// The fixed literal/length code of each of the 288 symbols.
constexpr std::array<Code, 288> MakeFixedCodes() {
  std::array<Code, 288> codes{};
  for (uint32_t s = 0; s < 288; ++s) {
    if (s < 144) codes[s] = {static_cast<uint16_t>(Reverse(0x30 + s, 8)), 8};
    else if (s < 256) codes[s] = {static_cast<uint16_t>(Reverse(0x190 + s - 144, 9)), 9};
    else if (s < 280) codes[s] = {static_cast<uint16_t>(Reverse(s - 256, 7)), 7};
    else codes[s] = {static_cast<uint16_t>(Reverse(0xc0 + s - 280, 8)), 8};
  }
  return codes;
}

// The length slot (0 to 28) of each match length.
constexpr std::array<uint8_t, kMaxMatch + 1> MakeLengthSlots() {
  std::array<uint8_t, kMaxMatch + 1> slots{};
  for (size_t n = kMinMatch; n <= kMaxMatch; ++n) {
    // Finds the last slot whose base is not above n: length 20 gets slot 12 with base 19. Length
    // 258 has slot 28 to itself, although slot 27 could reach it by its extra bits.
    uint8_t k = 0;
    while (k + 1 < 29 && kLengthBase[k + 1] <= n) ++k;
    slots[n] = k;
  }
  return slots;
}

// The distance slot (0 to 29) of (distance - 1) / 128 for distances above
// 256, and of distance - 1 below.
constexpr std::array<uint8_t, 512> MakeDistanceSlots() {
  std::array<uint8_t, 512> slots{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t nSmall = i + 1;
    // The smallest distance of a group of 128 stands for the whole group, since every slot base
    // above 256 is one more than a multiple of 128.
    uint32_t nLarge = i * 128 + 1;
    uint8_t k = 0, m = 0;
    while (k + 1 < 30 && kDistanceBase[k + 1] <= nSmall) ++k;
    while (m + 1 < 30 && kDistanceBase[m + 1] <= nLarge) ++m;
    slots[i] = k;
    slots[256 + i] = m;
  }
  return slots;
}

constexpr std::array<Code, 288> kFixedCodes = MakeFixedCodes();
constexpr std::array<uint8_t, kMaxMatch + 1> kLengthSlots = MakeLengthSlots();
constexpr std::array<uint8_t, 512> kDistanceSlots = MakeDistanceSlots();

// Appends bit fields, lowest bit first, to a byte vector.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
  void Put(uint32_t nValue, int nLength) {
    // nValue must have no bits set above nLength, or they would spill into the next field. Fewer
    // than 8 bits wait here between calls, so the 64-bit buffer has ample room.
    m_nBits |= uint64_t{nValue} << m_nCount;
    m_nCount += nLength;
    while (m_nCount >= 8) {
      m_out.push_back(static_cast<uint8_t>(m_nBits));
      m_nBits >>= 8;
      m_nCount -= 8;
    }
  }
  // Pads the last byte with zero bits.
  void Flush() {
    if (m_nCount > 0) Put(0, 8 - m_nCount);
  }

 private:
  std::vector<uint8_t>& m_out;
  uint64_t m_nBits = 0;
  int m_nCount = 0;
};

void PutSymbol(BitWriter& bits, uint32_t nSymbol) {
  bits.Put(kFixedCodes[nSymbol].nBits, kFixedCodes[nSymbol].nLength);
}

void PutMatch(BitWriter& bits, size_t nLength, size_t nDistance) {
  uint8_t nSlot = kLengthSlots[nLength];
  PutSymbol(bits, 257 + nSlot);
  // Length 20 is sent as symbol 269 and the value 1 in two extra bits. Extra bits are plain
  // numbers and go out unreversed, unlike the Huffman codes.
  if (kLengthExtra[nSlot] > 0) bits.Put(static_cast<uint32_t>(nLength - kLengthBase[nSlot]), kLengthExtra[nSlot]);
  size_t d = nDistance - 1;
  // Distance 300 gives d = 299 and index 256 + 2, hence slot 16 with base 257; the extra bits then
  // carry 43. The largest distance, 32768, reaches index 511, the last entry.
  uint8_t nDist = d < 256 ? kDistanceSlots[d] : kDistanceSlots[256 + (d >> 7)];
  bits.Put(Reverse(nDist, 5), 5);
  if (kDistanceExtra[nDist] > 0) bits.Put(static_cast<uint32_t>(nDistance - kDistanceBase[nDist]), kDistanceExtra[nDist]);
}

uint32_t Hash3(const uint8_t* p) {
  // Reads three bytes, so callers first make sure that at least kMinMatch bytes are left.
  uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() / 8 + 64);
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);  // no dictionary; check bits
  BitWriter bits(out);
  bits.Put(1, 1);  // last block
  bits.Put(1, 2);  // fixed Huffman codes

  const size_t n = data.size();
  const uint8_t* d = data.data();
  std::vector<int64_t> head(size_t{1} << kHashBits, -1);
  std::vector<int64_t> prev(kWindowSize, -1);
  // Puts p at the front of the chain for its hash: head holds the newest position, prev the one
  // before it, and -1 ends the chain. Positions must be inserted in rising order.
  auto Insert = [&](size_t p) {
    if (p + kMinMatch > n) return;
    uint32_t h = Hash3(d + p);
    prev[p & (kWindowSize - 1)] = head[h];
    head[h] = static_cast<int64_t>(p);
  };

  size_t pos = 0;
  while (pos < n) {
    size_t nBest = 0;
    size_t nBestDistance = 0;
    if (pos + kMinMatch <= n) {
      size_t nLimit = n - pos < kMaxMatch ? n - pos : kMaxMatch;
      int64_t cand = head[Hash3(d + pos)];
      for (int nChain = 0; nChain < kMaxChain && cand >= 0; ++nChain) {
        size_t c = static_cast<size_t>(cand);
        if (pos - c > kWindowSize) break;
        // A longer match must also agree at offset nBest, so this one comparison rejects most
        // useless candidates. The index stays inside the data because the search ends once nBest
        // reaches nLimit.
        if (d[c + nBest] == d[pos + nBest]) {
          // Equal hashes do not prove equal bytes, so counting starts at zero. The match may run
          // past pos into itself: ten zero bytes become one literal and a match of length 9 at
          // distance 1.
          size_t nLength = 0;
          while (nLength < nLimit && d[c + nLength] == d[pos + nLength]) ++nLength;
          if (nLength > nBest) {
            nBest = nLength;
            nBestDistance = pos - c;
            if (nBest >= kGoodMatch || nBest == nLimit) break;
          }
        }
        int64_t next = prev[c & (kWindowSize - 1)];
        if (next >= cand) break;  // a link overwritten by a newer position
        cand = next;
      }
    }
    if (nBest >= kMinMatch) {
      PutMatch(bits, nBest, nBestDistance);
      // Every position inside the match is entered too, so that later data can match from the
      // middle of it. This follows the search, or pos would find itself at distance 0.
      for (size_t i = 0; i < nBest; ++i) Insert(pos + i);
      pos += nBest;
    } else {
      PutSymbol(bits, d[pos]);
      Insert(pos);
      ++pos;
    }
  }
  PutSymbol(bits, 256);  // end of block
  // The checksum bytes bypass the bit writer, so its last partial byte must be out before them.
  // Empty input skips the loop and still gives a whole stream, with a checksum of 1.
  bits.Flush();
  uint32_t nAdler = Adler32(data);
  // The checksum goes out highest byte first, unlike the bit stream.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(nAdler >> shift));
  return out;
}
