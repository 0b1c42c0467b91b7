#pragma once
// Committed RSA test key pairs (DER files in tests/support/keys/), made with
//   openssl genrsa -traditional -out kBITS.pem BITS
//   openssl rsa -in kBITS.pem -traditional -outform DER -out rsaBITS_private.der
//   openssl rsa -in kBITS.pem -pubout -outform DER -out rsaBITS_public.der
//   openssl rsa -in kBITS.pem -RSAPublicKey_out -outform DER -out rsaBITS_public_pkcs1.der
// for BITS 4096 (the size packages use) and 2048; the 2049-bit pair (a
// modulus of 8k+1 bits) was made from two primes of 1025 and 1024 bits, as
// the tools round such sizes down.

#include <memory>
#include <string>

#include "archive/crypt.h"
#include "archive/p2archive.h"

struct TestKey {
  int bits = 0;
  /// X.509 SubjectPublicKeyInfo, the form the tail carries.
  std::string publicDer;
  /// The bare PKCS #1 RSAPublicKey of the same key.
  std::string publicPkcs1Der;
  /// PKCS #1 RSAPrivateKey, for signing.
  std::string privateDer;

  /// publicDer as upper-case hex text, as the tail's Signature Public Key.
  std::string publicKeyHex() const;
};

/// Bytes as upper-case hex text (the form packages write).
std::string upperHex(const std::string& bytes);

const TestKey& testKey4096();
const TestKey& testKey2048();
const TestKey& testKey2049();

struct PublicKeyDeleter {
  void operator()(Rsa_key* key) const { freePublicKey(key); }
};
using PublicKey = std::unique_ptr<Rsa_key, PublicKeyDeleter>;

/// The public key imported by the product's own import (fails the test when
/// it does not import).
PublicKey importPublicKey(const TestKey& key);

/// An ArchiveKey for a key imported above (which must outlive it).
inline ArchiveKey archiveKey(const PublicKey& key) { return ArchiveKey{true, key.get()}; }
