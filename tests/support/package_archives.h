#pragma once
// Component archives of a package (GU, JRE, App): p2 entries, signed with the
// test key and LZMA-wrapped as the tail carries them (".p2.l2").

#include <string>
#include <vector>

/// One entry of a component archive.
struct ComponentEntry {
  enum Type { kFile = 0, kFolder = 1, kPack200 = 2 };
  Type type = kFile;
  std::string path;
  /// For kPack200 the file as unpack200 must rebuild it.
  std::string data;
  /// When set, the data are this file's bytes.
  std::string sourceFile;
};

/// Ways to spoil an archive after it was signed.
enum class Damage { kNone, kFlipSignedByte, kUnsigned };

/// Writes the entries as a p2 archive (signed unless `sign` is false or the
/// damage says so), LZMA-compressed into outPath.
void writeComponentArchive(const std::vector<ComponentEntry>& entries, bool sign, Damage damage,
                           const std::string& outPath);

/// The hex text of the test public key as the tail carries it.
std::string testPublicKeyHex();
