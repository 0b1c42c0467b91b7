/*
 * Builds archive bytes in memory for tests, from single entries up to a signed archive. Signing
 * runs in one line: signArchive hashes and signs the entries through signatureBytes and
 * signDigest, then appends the hex result as a last entry. Compression goes through an outside
 * tool instead, so lzmaCompress moves its data through temp files. Errors are recorded as test
 * failures without stopping the caller, and the signing functions then return an empty string.
 */
#include "tests/support/p2_writer.h"

#include <tomcrypt.h>

#include <gtest/gtest.h>

#include "archive/crypt.h"
#include "tests/support/package_layout.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kStandInMagic[] = "STANDIN-PACK200\n";

std::string signDigest(const MixedDigest& digest, const TestKey& key) {
  // LibTomCrypt does its RSA arithmetic through this global, so it must be set before the key is
  // imported.
  ltc_mp = ltm_desc;
  rsa_key privateKey;
  if (rsa_import(reinterpret_cast<const unsigned char*>(key.privateDer.data()), key.privateDer.size(),
                 &privateKey) != CRYPT_OK) {
    ADD_FAILURE() << "private test key does not import";
    return std::string();
  }
  register_prng(&sprng_desc);
  // The buffer has 16 bytes to spare: a 2048-bit key gives 272 bytes for a signature of 256. The
  // call stores the real length, and the resize below cuts the rest.
  std::string signature(key.bits / 8 + 16, '\0');
  unsigned long length = signature.size();
  // find_hash and find_prng look names up in LibTomCrypt's tables, so "mixed" has to be registered
  // by the time this runs, as sprng is above.
  const int err = rsa_sign_hash_ex(digest.data(), digest.size(), reinterpret_cast<unsigned char*>(signature.data()),
                                   &length, LTC_PKCS_1_PSS, nullptr, find_prng("sprng"), find_hash("mixed"), 64,
                                   &privateKey);
  rsa_free(&privateKey);
  if (err != CRYPT_OK) ADD_FAILURE() << "rsa_sign_hash_ex: " << error_to_string(err);
  signature.resize(err == CRYPT_OK ? length : 0);
  return signature;
}

}  // namespace

// The size is counted in bytes and the data gets no 0 byte after it, so a reader has to rely on
// the length; data may therefore hold zeros itself.
std::string fileEntry(const std::string& path, const std::string& data, const std::string& type) {
  return stringField(type) + stringField(path) + intField(static_cast<long>(data.size())) + data;
}

std::string folderEntry(const std::string& path) { return intField(1) + stringField(path); }

void writeEmbeddedFile(FILE* out, const std::string& path, const std::string& data) {
  const std::string entry = fileEntry(path, data);
  if (fwrite(entry.data(), 1, entry.size(), out) != entry.size()) ADD_FAILURE() << "cannot write entry " << path;
}

std::string packForStandInUnpack200(const std::string& data) {
  return kStandInMagic + std::string(data.rbegin(), data.rend());
}

std::string signatureBytes(const std::string& data, const TestKey& key) {
  hash_state state;
  if (initHash(&state) != 1 ||
      updateHash(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    ADD_FAILURE() << "mixed hash failed";
    return std::string();
  }
  std::optional<MixedDigest> digest = doFinal(&state);
  if (!digest) {
    ADD_FAILURE() << "mixed hash failed";
    return std::string();
  }
  return signDigest(*digest, key);
}

// The fields are built first because their total size goes ahead of them. With a 2048-bit key the
// hex text alone counts 513 bytes: 512 digits and the closing 0.
std::string signatureBlock(long signatureLength, const std::string& hex) {
  const std::string fields = intField(signatureLength) + stringField(hex);
  return intField(0) + stringField("qvArcSpBlock_DigitalSignature1") + intField(static_cast<long>(fields.size())) +
         fields;
}

// The size of the entries is both the length that is signed and the offset where the block starts,
// so the signature never covers its own block.
std::string signArchive(const std::string& entries, const TestKey& key) {
  return entries + signatureBlock(static_cast<long>(entries.size()), signatureHex(entries, key));
}

void lzmaCompressFile(const std::string& in, const std::string& out) {
  // The test runtime takes a minute and a half alone, more on a busy machine.
  RunOptions options;
  options.timeoutSeconds = 900;
  ProcessResult result = runProcess({kLzmaAlonePath, "e", in, out}, options);
  if (result.exitCode != 0) ADD_FAILURE() << "lzma_alone e failed: " << result.err;
}

// The tool takes only paths, hence the two files; the result is read into memory before the temp
// folder goes out of scope.
std::string lzmaCompress(const std::string& data) {
  TempDir dir("qvlzma");
  writeFile(dir.sub("in"), data);
  lzmaCompressFile(dir.sub("in"), dir.sub("out"));
  return readFile(dir.sub("out"));
}
