/*
 * Turns a list of entries into one component archive on disk: it packs them, signs the result on
 * request, damages it on request and compresses it with LZMA. Damage comes after signing, so a
 * flipped bit leaves the signature as it was made.
 */
#include "tests/support/package_archives.h"

#include <gtest/gtest.h>

#include "tests/support/p2_writer.h"
#include "tests/support/temp_dir.h"

void writeComponentArchive(const std::vector<ComponentEntry>& entries, bool sign, Damage damage,
                           const std::string& outPath) {
  P2Writer archive;
  for (const ComponentEntry& e : entries) {
    const std::string data = e.sourceFile.empty() ? e.data : readFile(e.sourceFile);
    switch (e.type) {
      case ComponentEntry::kFolder: archive.folder(e.path); break;
      case ComponentEntry::kPack200: archive.pack200(e.path, data); break;
      case ComponentEntry::kFile: archive.file(e.path, data); break;
    }
  }
  std::string bytes = sign && damage != Damage::kUnsigned ? archive.signedWith(testKey4096()) : archive.bytes();
  if (damage == Damage::kFlipSignedByte) {
    // The last byte before the signature block: inside the signed range.
    size_t block = bytes.rfind("qvArcSpBlock_DigitalSignature1");
    // The lower bound keeps block - 3 from wrapping around, since size_t is unsigned.
    if (block == std::string::npos || block < 4) {
      ADD_FAILURE() << "no signature block to damage";
    } else {
      bytes[block - 3] ^= 0x01;
    }
  }
  // The uncompressed archive sits beside outPath until the compressor has read it.
  const std::string p2 = outPath + ".p2";
  writeFile(p2, bytes);
  lzmaCompressFile(p2, outPath);
  removeTree(p2);
}

std::string testPublicKeyHex() { return testKey4096().publicKeyHex(); }
