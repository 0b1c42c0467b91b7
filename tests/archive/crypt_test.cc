/*
 * Compares the hashing and signature code with literal digests and with the openssl command. Data
 * goes through initHash, updateHash and doFinal into a 64-byte digest, which verifySignature then
 * checks against a signature and an imported public key. initHash has to come before a lookup by
 * hash name, since it fills libtomcrypt's global hash table, which the tests in this process
 * share. Checks whose log text matters run in a forked child, with the result as its exit status.
 */
#include "archive/crypt.h"

#include <tomcrypt.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/keccak.h"
#include "support/streamutils.h"
#include "tests/fixtures/p2_writer.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/test_keys.h"

namespace {

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// bytesToHex also writes a closing 0 byte, hence the room for 2n + 1 characters; resizing to its
// return value 2n drops that byte again. For n = 0 nothing is written and the result is empty.
std::string hexOf(const unsigned char* bytes, size_t n) {
  std::string hex(2 * n + 1, '\0');
  hex.resize(bytesToHex(hex.data(), bytes, static_cast<int>(n)));
  return hex;
}

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string data(n, '\0');
  for (char& c : data) c = static_cast<char>(generator());
  return data;
}

// The mixed digest of data fed in pieces of pieceSize bytes (0: at once).
MixedDigest mixedDigest(const std::string& data, size_t pieceSize = 0) {
  hash_state state;
  EXPECT_EQ(initHash(&state), 1);
  // A step larger than the data makes one piece. Empty data skips the loop altogether, so the
  // digest is then taken with no updateHash call.
  if (pieceSize == 0) pieceSize = data.size() + 1;
  for (size_t at = 0; at < data.size(); at += pieceSize) {
    // The last piece is what remains: 123457 bytes in steps of 50000 go in as 50000, 50000 and
    // 23457.
    EXPECT_EQ(updateHash(&state, bytesOf(data) + at, std::min(pieceSize, data.size() - at)), 1);
  }
  std::optional<MixedDigest> digest = doFinal(&state);
  EXPECT_TRUE(digest.has_value());
  return digest.value_or(MixedDigest{});
}

std::string mixedDigestHex(const std::string& data, size_t pieceSize = 0) {
  const MixedDigest digest = mixedDigest(data, pieceSize);
  return hexOf(digest.data(), digest.size());
}

// What openssl (a separate implementation) says for a digest of data.
std::string opensslDigestHex(const std::string& algorithm, const std::string& data) {
  TempDir dir("qvdigest");
  writeFile(dir.sub("data"), data);
  // With -r the output is the digest, a space and the file name, so the digest is the text up to
  // the first space.
  ProcessResult result = runProcess({"openssl", "dgst", "-" + algorithm, "-r", dir.sub("data")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.out.substr(0, result.out.find(' '));
}

// SHA3-256 (FIPS 202) through this sponge's absorption and permutation: the
// data, then the FIPS padding (0x06 ... 0x80) absorbed as plain bytes. Only
// the padding differs from Keccak-256, so this checks the sponge against an
// independent SHA3 for any length.
std::string fipsSha3ThroughSponge(const std::string& data) {
  keccak::KeccakState sponge;
  keccak::Init(&sponge);
  EXPECT_EQ(keccak::Update(&sponge, bytesOf(data), data.size() * 8ULL), 0);
  // 1 to 136 bytes at SHA3-256's rate of 136, so data that ends on a block edge gets a whole block
  // of padding. For 135 bytes a single byte is left and is both front and back: the two XORs below
  // then make it 0x86.
  std::string padding(keccak::kRateBytes - data.size() % keccak::kRateBytes, '\0');
  padding.front() ^= 0x06;
  padding.back() ^= static_cast<char>(0x80);
  // This fills the last block, so the sponge has permuted it and the digest can be read from the
  // lanes. keccak::Final would add the other padding on top.
  EXPECT_EQ(keccak::Update(&sponge, bytesOf(padding), padding.size() * 8ULL), 0);
  unsigned char out[32];
  // Lanes give their bytes lowest first: byte 10 is bits 16 to 23 of lane 1.
  for (int i = 0; i < 32; ++i) out[i] = static_cast<unsigned char>(sponge.lanes[i / 8] >> (8 * (i % 8)));
  return hexOf(out, 32);
}

std::string keccak256Hex(const std::string& data) {
  hash_state state;
  EXPECT_EQ(initHash(&state), 1);
  // find_hash gives -1 for an unknown name, which would index before the table, so initHash must
  // have registered the hash. The init call below then restarts the state for this hash alone.
  const ltc_hash_descriptor& sha3 = hash_descriptor[find_hash("sha3_256")];
  EXPECT_EQ(sha3.init(&state), CRYPT_OK);
  EXPECT_EQ(sha3.process(&state, bytesOf(data), data.size()), CRYPT_OK);
  unsigned char out[32];
  EXPECT_EQ(sha3.done(&state, out), CRYPT_OK);
  return hexOf(out, 32);
}

TEST(KeccakTest, KnownDigestsOfTheCompetitionPadding) {
  const struct {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
      {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
      {"The quick brown fox jumps over the lazy dog",
       "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15"},
  };
  for (const auto& c : cases) EXPECT_EQ(keccak256Hex(c.input), c.digest) << '"' << c.input << '"';
  // Not FIPS 202: SHA3-256 of the empty input is a7ffc6f8...
  EXPECT_NE(keccak256Hex(""), opensslDigestHex("sha3-256", ""));
}

TEST(KeccakTest, PermutationMatchesAnIndependentSha3AroundBlockEdges) {
  // 136 bytes is one block and 272 two; the neighbours leave one byte free or start a new block.
  // The length is also the seed.
  for (size_t length : {0, 1, 135, 136, 137, 271, 272, 273, 50000}) {
    const std::string data = randomBytes(length, static_cast<unsigned>(length));
    EXPECT_EQ(fipsSha3ThroughSponge(data), opensslDigestHex("sha3-256", data)) << length << " bytes";
  }
}

TEST(KeccakTest, RefusesDataAfterTheDigestAndAfterAPartialByte) {
  keccak::KeccakState sponge;
  unsigned char out[32];
  const unsigned char byte = 0xA5;

  keccak::Init(&sponge);
  EXPECT_EQ(keccak::Final(&sponge, out, 32), 0);
  // -1 marks a finished sponge; the calls below must refuse it until Init runs again.
  EXPECT_EQ(sponge.bitCount, -1);
  EXPECT_EQ(keccak::Update(&sponge, &byte, 8), 1);
  EXPECT_EQ(keccak::Final(&sponge, out, 32), 1);

  keccak::Init(&sponge);
  // Lengths are in bits. Three bits leave a partial byte, after which no more data can be joined
  // on, but the digest can still be taken.
  EXPECT_EQ(keccak::Update(&sponge, &byte, 3), 0);
  EXPECT_EQ(sponge.bitCount, 3);
  EXPECT_EQ(keccak::Update(&sponge, &byte, 8), 1);
  EXPECT_EQ(keccak::Final(&sponge, out, 32), 0);
}

TEST(MixedDigestTest, IsSha256FollowedByKeccak256) {
  for (size_t length : {0, 3, 135, 136, 137, 5000}) {
    const std::string data = randomBytes(length, 7 + static_cast<unsigned>(length));
    const std::string digest = mixedDigestHex(data);
    ASSERT_EQ(digest.size(), 128u);
    EXPECT_EQ(digest.substr(0, 64), opensslDigestHex("sha256", data)) << length << " bytes";
    EXPECT_EQ(digest.substr(64), keccak256Hex(data)) << length << " bytes";
  }
  EXPECT_EQ(mixedDigestHex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
            "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
}

TEST(MixedDigestTest, PiecesOfAnySizeGiveTheSameDigest) {
  // 123457 is one byte more than 1929 SHA-256 blocks of 64 and 105 more than 907 Keccak blocks of
  // 136, so both hashes end on a partial block.
  const std::string data = randomBytes(123457, 99);
  const std::string atOnce = mixedDigestHex(data);
  for (size_t piece : {1, 135, 136, 137, 50000}) EXPECT_EQ(mixedDigestHex(data, piece), atOnce) << piece;
}

TEST(MixedDigestTest, DescriptorsAsRegistered) {
  hash_state state;
  ASSERT_EQ(initHash(&state), 1);
  const struct {
    const char* name;
    unsigned char id;
    unsigned long digestSize;
    unsigned long lastArc;
  } cases[] = {{"mixed", 20, 64, 52}, {"sha3_256", 21, 32, 53}};
  for (const auto& c : cases) {
    const int index = find_hash(c.name);
    ASSERT_GE(index, 0) << c.name;
    const ltc_hash_descriptor& d = hash_descriptor[index];
    EXPECT_EQ(d.ID, c.id) << c.name;
    EXPECT_EQ(d.hashsize, c.digestSize) << c.name;
    EXPECT_EQ(d.blocksize, 64u) << c.name;
    EXPECT_EQ(std::vector<unsigned long>(d.OID, d.OID + d.OIDlen),
              (std::vector<unsigned long>{1, 3, 14, 3, 2, c.lastArc}))
        << c.name;
    EXPECT_EQ(d.test, nullptr) << c.name;
    EXPECT_EQ(d.hmac_block, nullptr) << c.name;
  }
  EXPECT_GE(find_hash("sha256"), 0);
}

TEST(MixedDigestTest, InitAgainKeepsTheSlotsAndStartsAFreshState) {
  hash_state state;
  ASSERT_EQ(initHash(&state), 1);
  const int slot = find_hash("mixed");
  // These 8 bytes are not finished with doFinal; if the second initHash kept them, the digest
  // would be that of "leftoverabc".
  ASSERT_EQ(updateHash(&state, bytesOf("leftover"), 8), 1);
  ASSERT_EQ(initHash(&state), 1);
  EXPECT_EQ(find_hash("mixed"), slot);
  ASSERT_EQ(updateHash(&state, bytesOf("abc"), 3), 1);
  std::optional<MixedDigest> digest = doFinal(&state);
  ASSERT_TRUE(digest);
  EXPECT_EQ(hexOf(digest->data(), digest->size()), mixedDigestHex("abc"));
}

// --- public keys and signatures ---

TEST(PublicKeyTest, ImportsBothDerForms) {
  for (const TestKey* key : {&testKey4096(), &testKey2048()}) {
    for (const std::string* der : {&key->publicDer, &key->publicPkcs1Der}) {
      Rsa_key* imported = loadDEREncodedPublicKey(bytesOf(*der), der->size());
      ASSERT_NE(imported, nullptr) << key->bits << " bits, " << der->size() << " DER bytes";
      EXPECT_EQ(ltc_mp.count_bits(reinterpret_cast<rsa_key*>(imported)->N), key->bits);
      freePublicKey(imported);
    }
  }
  EXPECT_EQ(testKey4096().publicDer.size(), 550u);
  EXPECT_EQ(testKey4096().publicKeyHex().size(), 1100u);
}

TEST(PublicKeyTest, RefusesWhatIsNoPublicKey) {
  const std::string& good = testKey4096().publicDer;
  const struct {
    const char* what;
    std::string der;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 20)},
      {"random bytes", randomBytes(550, 3)},
  };
  for (const auto& c : cases) {
    ProcessResult child = forkAndCapture([&] {
      Rsa_key* key = loadDEREncodedPublicKey(bytesOf(c.der), c.der.size());
      return key == nullptr ? 0 : 1;
    });
    EXPECT_EQ(child.exitCode, 0) << c.what;
    EXPECT_EQ(child.out, "ERROR - unable to import public key.\n") << c.what;
  }
}

// One change to a valid signature or its data, and how the check must end. The output shows how
// far it got: with a wrong length it stops before the PSS decode.
struct SignatureCase {
  const char* what;
  const TestKey* signer;
  /// Changes the signature bytes or the signed data.
  std::function<void(std::string& signature, std::string& data)> change;
  int expected;
  const char* expectedOutput;
};

TEST(VerifySignatureTest, ChecksPssOverTheMixedDigest) {
  const std::string data = randomBytes(3000, 11);
  const SignatureCase cases[] = {
      {"valid, 4096 bits", &testKey4096(), [](std::string&, std::string&) {}, 1, "Doing PSS decode\n"},
      {"one flipped bit in the data", &testKey4096(), [](std::string&, std::string& d) { d[1234] ^= 0x10; }, 0,
       "Doing PSS decode\n"},
      // The block the RSA operation gives is no PSS encoding at all then.
      {"one flipped bit in the signature", &testKey4096(), [](std::string& s, std::string&) { s[100] ^= 0x01; }, 0,
       "Doing PSS decode\nERROR - signature verification failed.\n"},
      {"one byte short", &testKey4096(), [](std::string& s, std::string&) { s.pop_back(); }, 0,
       "ERROR - signature verification failed.\n"},
      {"one byte long", &testKey4096(), [](std::string& s, std::string&) { s.push_back('\0'); }, 0,
       "ERROR - signature verification failed.\n"},
      {"not below the modulus", &testKey4096(), [](std::string& s, std::string&) { s.assign(s.size(), '\xff'); }, 0,
       "1) RSA Decode failed\nERROR - signature verification failed.\n"},
      {"made with the other key", &testKey2048(), [](std::string&, std::string&) {}, 0,
       "ERROR - signature verification failed.\n"},
  };
  // The signer may differ, the checking key does not: a 2048-bit key's signature is 256 bytes
  // where this key needs 512.
  PublicKey key = importPublicKey(testKey4096());
  for (const SignatureCase& c : cases) {
    // Signed before the change, on a copy for each case, so the signature belongs to the unchanged
    // data and cases do not affect one another.
    std::string signature = signatureBytes(data, *c.signer);
    std::string checked = data;
    c.change(signature, checked);
    const MixedDigest digest = mixedDigest(checked);
    ProcessResult child = forkAndCapture(
        [&] { return verifySignature(bytesOf(signature), signature.size(), digest.data(), key.get()); });
    EXPECT_EQ(child.exitCode, c.expected) << c.what;
    EXPECT_EQ(child.out, c.expectedOutput) << c.what;
  }
}

// With a modulus of 8k+1 bits the signature has one byte more than the PSS
// encoding inside it.
TEST(VerifySignatureTest, ModulusOfEightKPlusOneBits) {
  const TestKey& signer = testKey2049();
  PublicKey key = importPublicKey(signer);
  ASSERT_EQ(ltc_mp.count_bits(reinterpret_cast<rsa_key*>(key.get())->N), 2049);
  const std::string data = randomBytes(3000, 12);
  const std::string signature = signatureBytes(data, signer);
  // 2049 bits need 257 bytes, while the PSS encoding takes 2048 bits, or 256 bytes, so the decoded
  // block has one leading byte to spare.
  ASSERT_EQ(signature.size(), 257u);
  std::string changed = data;
  changed[7] ^= 0x01;
  for (const auto& [checked, expected] : {std::pair{data, 1}, std::pair{changed, 0}}) {
    const MixedDigest digest = mixedDigest(checked);
    ProcessResult child = forkAndCapture(
        [&] { return verifySignature(bytesOf(signature), signature.size(), digest.data(), key.get()); });
    EXPECT_EQ(child.exitCode, expected) << child.out;
  }
}

// Signatures that are valid RSA-PSS, but not with the settings of the
// archives (salt 64, the mixed hash for PSS and MGF1), are refused.
TEST(VerifySignatureTest, RefusesOtherPssSettings) {
  hash_state state;
  ASSERT_EQ(initHash(&state), 1);
  ASSERT_EQ(register_hash(&sha256_desc), find_hash("sha256"));
  register_prng(&sprng_desc);
  const TestKey& signer = testKey2048();
  PublicKey key = importPublicKey(signer);  // also chooses libtommath for the import below
  rsa_key privateKey;
  ASSERT_EQ(rsa_import(bytesOf(signer.privateDer), signer.privateDer.size(), &privateKey), CRYPT_OK);
  // Signing takes a ready digest, so 64 fixed bytes will do; the check gets the same bytes, which
  // leaves the PSS settings as the only difference.
  std::string digest(64, '\x5a');
  const struct {
    const char* what;
    const char* hash;
    unsigned long salt;
  } cases[] = {{"salt 32", "mixed", 32}, {"salt 0", "mixed", 0}, {"SHA-256 for PSS and MGF1", "sha256", 64}};
  for (const auto& c : cases) {
    unsigned char signature[512];
    // In: the room of 512 bytes. Out: the signature's length, 256 for this key. It has to be set
    // again for each case.
    unsigned long length = sizeof signature;
    ASSERT_EQ(rsa_sign_hash_ex(bytesOf(digest), 64, signature, &length, LTC_PKCS_1_PSS, nullptr, find_prng("sprng"),
                               find_hash(c.hash), c.salt, &privateKey),
              CRYPT_OK)
        << c.what;
    ProcessResult child =
        forkAndCapture([&] { return verifySignature(signature, length, bytesOf(digest), key.get()); });
    EXPECT_EQ(child.exitCode, 0) << c.what;
  }
  rsa_free(&privateKey);
}

}  // namespace
