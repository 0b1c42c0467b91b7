#pragma once
// The hash descriptors "mixed" and "sha3_256" in libtomcrypt's calling form.
// Their functions live in a namespace: libtomcrypt has C functions of the
// same names for its own, different, SHA3; calls name the namespace, since
// argument-dependent lookup also finds those.

#include <tomcrypt.h>

#include "archive/keccak.h"

namespace mixedhash {

/// Both halves side by side inside libtomcrypt's hash_state, because the
/// library's PSS and MGF1 code make hash states of that type themselves.
struct MixedState {
  struct sha256_state sha256;
  keccak::KeccakState keccak;
};
static_assert(sizeof(MixedState) <= sizeof(hash_state), "the mixed state must fit libtomcrypt's hash_state");
static_assert(alignof(MixedState) <= alignof(hash_state), "the mixed state must be aligned as hash_state is");
static_assert(offsetof(MixedState, sha256) == 0, "sha256_init writes the state's sha256 member at offset 0");

int mixed_init(hash_state* state);
int mixed_process(hash_state* state, const unsigned char* bytes, unsigned long length);
int mixed_done(hash_state* state, unsigned char* out);

int sha3_256_init(hash_state* state);
int sha3_256_process(hash_state* state, const unsigned char* bytes, unsigned long length);
int sha3_256_done(hash_state* state, unsigned char* out);

extern const ltc_hash_descriptor mixed_desc;
extern const ltc_hash_descriptor sha3_256_desc;

}  // namespace mixedhash
