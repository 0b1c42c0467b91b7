#pragma once
// The mixed digest (SHA-256 of the data followed by its Keccak-256) and the
// RSA-PSS check of archive signatures, on libtomcrypt with libtommath.

#include <array>
#include <optional>

struct Rsa_key;      // libtomcrypt's rsa_key
union Hash_state;    // libtomcrypt's hash_state

constexpr int kMixedDigestSize = 64;
using MixedDigest = std::array<unsigned char, kMixedDigestSize>;

/// Registers the hashes "mixed", "sha256" and "sha3_256" (again is harmless)
/// and starts a mixed digest in state. 0 (after a warning on standard output)
/// when a registration failed, else 1.
int initHash(Hash_state* state);

/// 1 when the bytes were taken in, else 0.
int updateHash(Hash_state* state, const unsigned char* bytes, unsigned long length);

/// The 64-byte digest, or none when the hash reports an error.
std::optional<MixedDigest> doFinal(Hash_state* state);

/// Imports an X.509 SubjectPublicKeyInfo or a bare PKCS #1 RSAPublicKey. Null
/// (after a message on standard output) when the bytes are no RSA key.
Rsa_key* loadDEREncodedPublicKey(const unsigned char* der, unsigned long length);

/// Releases a key from `loadDEREncodedPublicKey` (runs keep theirs for life).
void freePublicKey(Rsa_key* key);

/// 1 when signature is a valid RSA-PSS signature (mixed hash for PSS and
/// MGF1, 64 bytes of salt) of the 64-byte digest, else 0.
int verifySignature(const unsigned char* signature, unsigned long signatureLength, const unsigned char* digest,
                    Rsa_key* key);
