/*
 * Loads RSA test keys of three sizes from DER files in the source tree and imports their public
 * halves. Each key is read on first use and kept in a function-local static, so later calls in the
 * same process share one object.
 */
#include "tests/support/test_keys.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TestKey loadKey(int bits) {
  const std::string base = std::string(QV_SOURCE_DIR) + "/tests/support/keys/rsa" + std::to_string(bits);
  TestKey key;
  key.bits = bits;
  key.publicDer = readFile(base + "_public.der");
  key.publicPkcs1Der = readFile(base + "_public_pkcs1.der");
  key.privateDer = readFile(base + "_private.der");
  return key;
}

}  // namespace

std::string upperHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // The unsigned loop variable keeps bytes from 0x80 up from becoming negative indexes; 0x0A gives
  // "0A".
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0f]);
  }
  return hex;
}

std::string TestKey::publicKeyHex() const { return upperHex(publicDer); }

const TestKey& testKey4096() {
  static const TestKey key = loadKey(4096);
  return key;
}

const TestKey& testKey2048() {
  static const TestKey key = loadKey(2048);
  return key;
}

const TestKey& testKey2049() {
  static const TestKey key = loadKey(2049);
  return key;
}

PublicKey importPublicKey(const TestKey& key) {
  PublicKey imported(loadDEREncodedPublicKey(reinterpret_cast<const unsigned char*>(key.publicDer.data()),
                                             key.publicDer.size()));
  // The check does not stop the test, so a null key still reaches the caller.
  EXPECT_NE(imported, nullptr) << "test key of " << key.bits << " bits does not import";
  return imported;
}
