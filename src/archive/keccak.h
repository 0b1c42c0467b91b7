#pragma once
// Keccak-256 as submitted to the SHA-3 competition: rate 1088 bits, capacity
// 512, padding pad10*1 with no domain bits (0x01 ... 0x80), which is why its
// digests differ from FIPS 202 SHA3-256.

#include <cstdint>

namespace keccak {

constexpr int kRateBytes = 136;
constexpr int kRateLanes = kRateBytes / 8;
constexpr int kRateBits = kRateBytes * 8;

struct KeccakState {
  /// Byte i of a block goes into lane i/8, least significant byte first.
  uint64_t lanes[25];
  /// Bits absorbed into the current block (0 to 1087); -1 once finalised.
  int bitCount;
};

/// 0 for success, 1 for refusal, as the sponge's callers expect.
int Init(KeccakState* sponge);
/// bitLength must be a multiple of 8 while more data may follow.
int Update(KeccakState* sponge, const unsigned char* data, unsigned long long bitLength);
int Final(KeccakState* sponge, unsigned char* out, unsigned long byteLength);

/// Combines laneCount little-endian lanes of input into the state (none when
/// input is null), then applies Keccak-f[1600].
void KeccakF(uint64_t lanes[25], const unsigned char* input, int laneCount);

}  // namespace keccak
