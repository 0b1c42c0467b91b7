#pragma once
// Builds p2 archives and the tail's embedded-file entries for tests, signs
// them with a test key (RSA-PSS over the mixed digest, salt 64, as the
// packaging side does) and LZMA-wraps files with the real lzma_alone.
//
// Entry bytes: type, path and length as 0-terminated text fields, then the
// data. The signature block is the entry "qvArcSpBlock_DigitalSignature1"
// whose length field counts its two fields below (0 bytes included), then
// the Signature Length (the block's own offset) and the signature in hex.

#include <cstdio>
#include <string>

#include "tests/support/test_keys.h"

/// Path of Debian's lzma_alone ("d IN OUT" / "e IN OUT"), the LZMA tool the
/// tail carries as "lzma64".
inline constexpr const char* kLzmaAlonePath = QV_LZMA_ALONE;
/// The stand-in unpack200 (tests/support/tools/fake_unpack200.cc).
inline constexpr const char* kFakeUnpack200Path = QV_FAKE_UNPACK200;

/// One entry of type 0 (or the type given): type, path, length, data. This is
/// also the form of the tail's embedded files.
std::string fileEntry(const std::string& path, const std::string& data, const std::string& type = "0");
/// A folder entry: type 1 and the path, no length and no data.
std::string folderEntry(const std::string& path);
void writeEmbeddedFile(FILE* out, const std::string& path, const std::string& data);

/// The form the stand-in unpack200 expands: its magic line followed by the
/// file's bytes in reverse order.
std::string packForStandInUnpack200(const std::string& data);

/// RSA-PSS signature (mixed digest, salt 64) of data: its bytes, and as the
/// upper-case hex text archives carry.
std::string signatureBytes(const std::string& data, const TestKey& key);
inline std::string signatureHex(const std::string& data, const TestKey& key) {
  return upperHex(signatureBytes(data, key));
}
/// The signature block for a signature over bytes [0, signatureLength).
std::string signatureBlock(long signatureLength, const std::string& hex);
/// entries followed by the signature block that signs them.
std::string signArchive(const std::string& entries, const TestKey& key);

class P2Writer {
 public:
  P2Writer& file(const std::string& path, const std::string& data) { return raw(fileEntry(path, data)); }
  P2Writer& folder(const std::string& path) { return raw(folderEntry(path)); }
  /// A type 2 entry holding data in the stand-in's packed form.
  P2Writer& pack200(const std::string& path, const std::string& data) {
    return raw(fileEntry(path, packForStandInUnpack200(data), "2"));
  }
  /// Any bytes, for damaged archives.
  P2Writer& raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }

  /// The entries without an end: an unsigned archive ends with the file.
  const std::string& bytes() const { return bytes_; }
  std::string signedWith(const TestKey& key) const { return signArchive(bytes_, key); }

 private:
  std::string bytes_;
};

/// Runs `lzma_alone e in out` (LZMA-alone, the size in the header); fails
/// the test when it does not work.
void lzmaCompressFile(const std::string& in, const std::string& out);
/// The LZMA-alone form of data (the bytes of a ".l2" file).
std::string lzmaCompress(const std::string& data);
