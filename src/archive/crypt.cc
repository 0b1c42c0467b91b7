#include "archive/crypt.h"

#include <cstdio>
#include <vector>

#include "archive/mixed_hash.h"

namespace {

constexpr int kSaltLength = 64;

int mixedHashIndex() { return find_hash("mixed"); }

// The checks of an RSA-PSS verification, done one by one so that each
// failure can be told on the console. CRYPT_OK with *valid set to whether
// the PSS encoding matched, or the error.
int checkPssSignature(const unsigned char* signature, unsigned long signatureLength, const unsigned char* digest,
                      rsa_key* key, int* valid) {
  *valid = 0;
  const int hashIndex = mixedHashIndex();
  if (int err = hash_is_valid(hashIndex); err != CRYPT_OK) return err;
  const unsigned long modulusBits = ltc_mp.count_bits(key->N);
  const unsigned long modulusBytes = ltc_mp.unsigned_size(key->N);
  if (signatureLength != modulusBytes) return CRYPT_INVALID_PACKET;

  std::vector<unsigned char> block(signatureLength);
  unsigned long blockLength = signatureLength;
  if (int err = rsa_exptmod(signature, signatureLength, block.data(), &blockLength, PK_PUBLIC, key); err != CRYPT_OK) {
    puts("1) RSA Decode failed");
    return err;
  }
  if (blockLength != signatureLength) {
    puts("2) RSA Decode failed");
    return CRYPT_INVALID_PACKET;
  }
  puts("Doing PSS decode");
  // With a modulus of 8k+1 bits the encoded message is one byte shorter than
  // the modulus, and its leading zero byte is not part of it.
  const unsigned char* encoded = block.data();
  unsigned long encodedLength = blockLength;
  if (modulusBits % 8 == 1) {
    ++encoded;
    --encodedLength;
  }
  return pkcs_1_pss_decode(digest, kMixedDigestSize, encoded, encodedLength, kSaltLength, hashIndex, modulusBits,
                           valid);
}

}  // namespace

int initHash(Hash_state* state) {
  if (register_hash(&mixedhash::mixed_desc) == -1 || register_hash(&sha256_desc) == -1 ||
      register_hash(&mixedhash::sha3_256_desc) == -1) {
    fputs("WARNING: Error registering mixed hash", stdout);
    fflush(stdout);
    return 0;
  }
  hash_descriptor[mixedHashIndex()].init(state);
  return 1;
}

int updateHash(Hash_state* state, const unsigned char* bytes, unsigned long length) {
  return hash_descriptor[mixedHashIndex()].process(state, bytes, length) == CRYPT_OK ? 1 : 0;
}

std::optional<MixedDigest> doFinal(Hash_state* state) {
  MixedDigest digest{};
  if (hash_descriptor[mixedHashIndex()].done(state, digest.data()) != CRYPT_OK) return std::nullopt;
  return digest;
}

Rsa_key* loadDEREncodedPublicKey(const unsigned char* der, unsigned long length) {
  ltc_mp = ltm_desc;
  auto* key = new rsa_key{};
  // libtomcrypt aborts the process on empty input instead of refusing it.
  if (der == nullptr || length == 0 || rsa_import(der, length, key) != CRYPT_OK) {
    puts("ERROR - unable to import public key.");
    fflush(stdout);
    delete key;
    return nullptr;
  }
  return key;
}

void freePublicKey(Rsa_key* key) {
  if (key == nullptr) return;
  rsa_free(key);
  delete key;
}

int verifySignature(const unsigned char* signature, unsigned long signatureLength, const unsigned char* digest,
                    Rsa_key* key) {
  int valid = 0;
  const int err = checkPssSignature(signature, signatureLength, digest, key, &valid);
  if (err != CRYPT_OK) puts("ERROR - signature verification failed.");
  fflush(stdout);
  return err == CRYPT_OK && valid == 1 ? 1 : 0;
}
