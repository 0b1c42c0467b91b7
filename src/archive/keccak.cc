/*
 * Absorbs message bits into a 1600-bit sponge state and squeezes a digest of the wanted length out
 * of it. Init clears the state, Update XORs the message into the first 136 bytes and permutes
 * after each full block, and Final pads, permutes and reads the output. The three share bitCount,
 * which says where the next bit goes and, at -1, makes Update and Final refuse until Init runs
 * again. Whole blocks go in lane by lane through KeccakF, the bytes at either end one at a time.
 */
#include "archive/keccak.h"

#include <cstring>

namespace keccak {
namespace {

// One constant for each round, XORed into lane (0, 0) alone. Without them an all-zero state would
// stay zero through every round, since theta, the rotations and chi all map zero to zero.
constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808AULL, 0x8000000080008000ULL,
    0x000000000000808BULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008AULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000AULL,
    0x000000008000808BULL, 0x800000000000008BULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800AULL, 0x800000008000000AULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// n = 0 is handled apart because shifting a 64-bit value by 64 is undefined in C++.
inline uint64_t rotl(uint64_t v, int n) { return n == 0 ? v : (v << n) | (v >> (64 - n)); }

// Takes p[7] first so that p[0] ends in the lowest byte: 01 02 00 00 00 00 00 00 gives 0x0201.
// Going byte by byte makes the result independent of the host's byte order and of the alignment of
// p.
inline uint64_t loadLittleEndian(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Byte 9, for example, is XORed into bits 8 to 15 of lane 1. The callers keep index below 136, so
// the input touches only lanes 0 to 16 and the capacity lanes change through the permutation
// alone.
inline void xorByte(KeccakState* sponge, int index, unsigned char byte) {
  sponge->lanes[index / 8] ^= uint64_t{byte} << (8 * (index % 8));
}

inline unsigned char stateByte(const KeccakState* sponge, int index) {
  return static_cast<unsigned char>(sponge->lanes[index / 8] >> (8 * (index % 8)));
}

// One round on the lanes held in locals; the names are a<x><y>.
#define KECCAK_ROUND(rc)                                                                 \
  do {                                                                                   \
    const uint64_t c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;                                      \
    const uint64_t c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;                                      \
    const uint64_t c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;                                      \
    const uint64_t c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;                                      \
    const uint64_t c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;                                      \
    const uint64_t d0 = c4 ^ rotl(c1, 1);                                                 \
    const uint64_t d1 = c0 ^ rotl(c2, 1);                                                 \
    const uint64_t d2 = c1 ^ rotl(c3, 1);                                                 \
    const uint64_t d3 = c2 ^ rotl(c4, 1);                                                 \
    const uint64_t d4 = c3 ^ rotl(c0, 1);                                                 \
    /* rho and pi: b[y][2x+3y] = rotl(a[x][y] ^ d[x], r[x][y]) */                         \
    const uint64_t b00 = a00 ^ d0;                                                        \
    const uint64_t b13 = rotl(a01 ^ d0, 36);                                              \
    const uint64_t b21 = rotl(a02 ^ d0, 3);                                               \
    const uint64_t b34 = rotl(a03 ^ d0, 41);                                              \
    const uint64_t b42 = rotl(a04 ^ d0, 18);                                              \
    const uint64_t b02 = rotl(a10 ^ d1, 1);                                               \
    const uint64_t b10 = rotl(a11 ^ d1, 44);                                              \
    const uint64_t b23 = rotl(a12 ^ d1, 10);                                              \
    const uint64_t b31 = rotl(a13 ^ d1, 45);                                              \
    const uint64_t b44 = rotl(a14 ^ d1, 2);                                               \
    const uint64_t b04 = rotl(a20 ^ d2, 62);                                              \
    const uint64_t b12 = rotl(a21 ^ d2, 6);                                               \
    const uint64_t b20 = rotl(a22 ^ d2, 43);                                              \
    const uint64_t b33 = rotl(a23 ^ d2, 15);                                              \
    const uint64_t b41 = rotl(a24 ^ d2, 61);                                              \
    const uint64_t b01 = rotl(a30 ^ d3, 28);                                              \
    const uint64_t b14 = rotl(a31 ^ d3, 55);                                              \
    const uint64_t b22 = rotl(a32 ^ d3, 25);                                              \
    const uint64_t b30 = rotl(a33 ^ d3, 21);                                              \
    const uint64_t b43 = rotl(a34 ^ d3, 56);                                              \
    const uint64_t b03 = rotl(a40 ^ d4, 27);                                              \
    const uint64_t b11 = rotl(a41 ^ d4, 20);                                              \
    const uint64_t b24 = rotl(a42 ^ d4, 39);                                              \
    const uint64_t b32 = rotl(a43 ^ d4, 8);                                               \
    const uint64_t b40 = rotl(a44 ^ d4, 14);                                              \
    /* chi along each row x, then iota */                                                 \
    a00 = b00 ^ (~b10 & b20) ^ (rc);                                                      \
    a10 = b10 ^ (~b20 & b30);                                                             \
    a20 = b20 ^ (~b30 & b40);                                                             \
    a30 = b30 ^ (~b40 & b00);                                                             \
    a40 = b40 ^ (~b00 & b10);                                                             \
    a01 = b01 ^ (~b11 & b21);                                                             \
    a11 = b11 ^ (~b21 & b31);                                                             \
    a21 = b21 ^ (~b31 & b41);                                                             \
    a31 = b31 ^ (~b41 & b01);                                                             \
    a41 = b41 ^ (~b01 & b11);                                                             \
    a02 = b02 ^ (~b12 & b22);                                                             \
    a12 = b12 ^ (~b22 & b32);                                                             \
    a22 = b22 ^ (~b32 & b42);                                                             \
    a32 = b32 ^ (~b42 & b02);                                                             \
    a42 = b42 ^ (~b02 & b12);                                                             \
    a03 = b03 ^ (~b13 & b23);                                                             \
    a13 = b13 ^ (~b23 & b33);                                                             \
    a23 = b23 ^ (~b33 & b43);                                                             \
    a33 = b33 ^ (~b43 & b03);                                                             \
    a43 = b43 ^ (~b03 & b13);                                                             \
    a04 = b04 ^ (~b14 & b24);                                                             \
    a14 = b14 ^ (~b24 & b34);                                                             \
    a24 = b24 ^ (~b34 & b44);                                                             \
    a34 = b34 ^ (~b44 & b04);                                                             \
    a44 = b44 ^ (~b04 & b14);                                                             \
  } while (0)

// Works on local copies whose names the round macro relies on, and stores them back once after all
// 24 rounds.
void permute(uint64_t s[25]) {
  // Lane (x, y) is s[x + 5y].
  uint64_t a00 = s[0], a10 = s[1], a20 = s[2], a30 = s[3], a40 = s[4];
  uint64_t a01 = s[5], a11 = s[6], a21 = s[7], a31 = s[8], a41 = s[9];
  uint64_t a02 = s[10], a12 = s[11], a22 = s[12], a32 = s[13], a42 = s[14];
  uint64_t a03 = s[15], a13 = s[16], a23 = s[17], a33 = s[18], a43 = s[19];
  uint64_t a04 = s[20], a14 = s[21], a24 = s[22], a34 = s[23], a44 = s[24];
  for (int round = 0; round < 24; round += 2) {
    KECCAK_ROUND(kRoundConstants[round]);
    KECCAK_ROUND(kRoundConstants[round + 1]);
  }
  s[0] = a00, s[1] = a10, s[2] = a20, s[3] = a30, s[4] = a40;
  s[5] = a01, s[6] = a11, s[7] = a21, s[8] = a31, s[9] = a41;
  s[10] = a02, s[11] = a12, s[12] = a22, s[13] = a32, s[14] = a42;
  s[15] = a03, s[16] = a13, s[17] = a23, s[18] = a33, s[19] = a43;
  s[20] = a04, s[21] = a14, s[22] = a24, s[23] = a34, s[24] = a44;
}

#undef KECCAK_ROUND

}  // namespace

// laneCount may be at most 25, and input must then hold 8 bytes for each lane; Update passes 17
// lanes, which is 136 bytes. The permutation runs even when input is null.
void KeccakF(uint64_t lanes[25], const unsigned char* input, int laneCount) {
  if (input != nullptr) {
    for (int i = 0; i < laneCount; ++i) lanes[i] ^= loadLittleEndian(input + 8 * i);
  }
  permute(lanes);
}

// Has to run before the first Update or Final, and again before a finalised state can be reused,
// as it replaces the -1 in bitCount.
int Init(KeccakState* sponge) {
  std::memset(sponge->lanes, 0, sizeof sponge->lanes);
  sponge->bitCount = 0;
  return 0;
}

// Refuses, with the state unchanged, once the digest is finalised or when an earlier call ended
// inside a byte, because the byte-wise steps below cannot start at such a place.
int Update(KeccakState* sponge, const unsigned char* data, unsigned long long bitLength) {
  if (sponge->bitCount < 0 || sponge->bitCount % 8 != 0) return 1;
  // Top up a partly filled block first, so that whole blocks can be taken
  // straight from the data.
  while (bitLength >= 8 && sponge->bitCount != 0) {
    xorByte(sponge, sponge->bitCount / 8, *data++);
    bitLength -= 8;
    sponge->bitCount += 8;
    if (sponge->bitCount == kRateBits) {
      permute(sponge->lanes);
      sponge->bitCount = 0;
    }
  }
  // Either the block is empty here or fewer than 8 bits are left. On an empty block 300 bytes
  // (2400 bits) go in as two blocks of 1088, leaving 224 bits, or 28 bytes, for the next loop.
  while (bitLength >= kRateBits) {
    KeccakF(sponge->lanes, data, kRateLanes);
    data += kRateBytes;
    bitLength -= kRateBits;
  }
  // At most 135 bytes remain and they start at an empty block, so it cannot fill up here and no
  // permutation is needed.
  while (bitLength >= 8) {
    xorByte(sponge, sponge->bitCount / 8, *data++);
    bitLength -= 8;
    sponge->bitCount += 8;
  }
  if (bitLength > 0) {
    // A last piece of 1 to 7 bits is taken from the top of its byte and moved to the bottom: 3
    // bits of 0xA0 become 0x05. bitCount is then no multiple of 8, so only Final may follow.
    xorByte(sponge, sponge->bitCount / 8, static_cast<unsigned char>(*data >> (8 - bitLength)));
    sponge->bitCount += static_cast<int>(bitLength);
  }
  return 0;
}

// Writes byteLength bytes to out. A length of 0 writes nothing but still finalises the state.
int Final(KeccakState* sponge, unsigned char* out, unsigned long byteLength) {
  if (sponge->bitCount < 0) return 1;
  constexpr int kLastByte = kRateBytes - 1;
  // 1087 bits are 135 whole bytes and 7 bits, so the one free bit is the top bit of byte 135.
  if (sponge->bitCount == kRateBits - 1) {
    // The first pad bit fills the block; the closing bit needs a block of its own.
    xorByte(sponge, kLastByte, 0x80);
    permute(sponge->lanes);
    xorByte(sponge, kLastByte, 0x80);
    permute(sponge->lanes);
  } else {
    // After whole bytes the first pad bit is 0x01 in the next byte. After exactly 135 bytes both
    // pad bits share byte 135, which receives 0x81 in all.
    xorByte(sponge, sponge->bitCount / 8, static_cast<unsigned char>(1u << (sponge->bitCount % 8)));
    xorByte(sponge, kLastByte, 0x80);
    permute(sponge->lanes);
  }
  unsigned long written = 0;
  for (;;) {
    // Each pass gives up to 136 bytes, with a permutation between passes: 200 bytes come as 136
    // and 64, a 32-byte digest in one pass.
    const unsigned long piece = byteLength - written < kRateBytes ? byteLength - written : kRateBytes;
    for (unsigned long i = 0; i < piece; ++i) out[written + i] = stateByte(sponge, static_cast<int>(i));
    written += piece;
    if (written >= byteLength) break;
    permute(sponge->lanes);
  }
  sponge->bitCount = -1;
  return 0;
}

}  // namespace keccak
