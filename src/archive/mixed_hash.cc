/*
 * Adapts two hashes to libtomcrypt's descriptor calls: Keccak alone, and a mixed one that feeds
 * the same bytes to SHA-256 and Keccak and joins both digests. The two halves lie side by side in
 * one hash_state, as MixedState arranges them, so neither disturbs the other.
 */
#include "archive/mixed_hash.h"

#include <cstddef>

namespace mixedhash {
namespace {

keccak::KeccakState* keccakPart(hash_state* state) {
  return &reinterpret_cast<MixedState*>(state)->keccak;
}

}  // namespace

int sha3_256_init(hash_state* state) {
  LTC_ARGCHK(state != NULL);
  return keccak::Init(keccakPart(state)) == 0 ? CRYPT_OK : -1;
}

int sha3_256_process(hash_state* state, const unsigned char* bytes, unsigned long length) {
  // Keccak counts bits; widening before the multiplication keeps it from overflowing where
  // unsigned long has 32 bits.
  return keccak::Update(keccakPart(state), bytes, static_cast<unsigned long long>(length) * 8) == 0 ? CRYPT_OK : -1;
}

int sha3_256_done(hash_state* state, unsigned char* out) {
  return keccak::Final(keccakPart(state), out, 32) == 0 ? CRYPT_OK : -1;
}

int mixed_init(hash_state* state) {
  LTC_ARGCHK(state != NULL);
  sha256_init(state);
  mixedhash::sha3_256_init(state);
  return CRYPT_OK;
}

int mixed_process(hash_state* state, const unsigned char* bytes, unsigned long length) {
  // Both halves take the bytes even when the first reports an error; the SHA-256 error then wins.
  const int shaResult = sha256_process(state, bytes, length);
  const int keccakResult = mixedhash::sha3_256_process(state, bytes, length);
  return shaResult != CRYPT_OK ? shaResult : keccakResult;
}

int mixed_done(hash_state* state, unsigned char* out) {
  sha256_done(state, out);
  // Bytes 0 to 31 are SHA-256, 32 to 63 Keccak.
  mixedhash::sha3_256_done(state, out + 32);
  return CRYPT_OK;
}

const ltc_hash_descriptor mixed_desc = {
    "mixed", 20, 64, 64, {1, 3, 14, 3, 2, 52}, 6, &mixed_init, &mixed_process, &mixed_done, nullptr, nullptr,
};

const ltc_hash_descriptor sha3_256_desc = {
    "sha3_256", 21, 32, 64, {1, 3, 14, 3, 2, 53}, 6, &sha3_256_init, &sha3_256_process, &sha3_256_done, nullptr,
    nullptr,
};

}  // namespace mixedhash
