#pragma once
// p2 archives: entries (type, path, length, data) one after another, ended
// by an empty type, the end of the file or, when signed, the signature block
// "qvArcSpBlock_DigitalSignature1" that carries the signed length and the
// RSA-PSS signature in hex. The tail's embedded files use the same entries.

#include <cstdio>
#include <string>

struct Rsa_key;

/// What the archives of a run are checked against. `present` false: no key, archives unchecked.
/// `present` true with rsa null: a key was given but could not be imported, so every check fails
/// (a run must never silently fall back to unchecked archives).
struct ArchiveKey {
  bool present = false;
  Rsa_key* rsa = nullptr;
};

/// What one entry gave.
enum class EntryResult {
  /// An entry was handled; the stream stands at the next one.
  kHandled,
  /// Nothing more: an empty type, the end of the file, the signature block,
  /// or a signature offset already set.
  kEnd,
  /// The entry failed: a refused path, data cut short or not written, or a
  /// failed archive inside it.
  kFailed,
};

/// Handles the entry at the stream's position: writes it below destination
/// (".l2" files through the LZMA tool when its path is given, type 2 through
/// unpack200, an embedded ".p2" through `extractArchive`). Nothing is read
/// when *signatureOffset is already other than -1. The signature block stores
/// its Signature Length in *signatureOffset and its Signature Hex in
/// *signatureText (when given). Ends the process with 1 when an output file
/// cannot be opened and with 101 when unpack200 produced nothing.
EntryResult extractArchiveFileCheckSignature(const char* lzmaToolPath, const char* unpack200Path,
                                             const std::string& destination, FILE* stream, long* signatureOffset,
                                             std::string* signatureText, const ArchiveKey& key);

/// One entry with a fresh signature offset; a signature block is read,
/// dropped and gives kEnd.
EntryResult extractArchiveFileIgnoreSignature(const char* lzmaToolPath, const char* unpack200Path,
                                              const std::string& destination, FILE* stream, const ArchiveKey& key);

/// Unpacks a whole p2 archive into destination, with a key only after its
/// signature has been verified. 0 when extracted; 1 when it failed, and then
/// the destination has been emptied. The archive file is removed either way.
/// Ends the process with 1 when the archive cannot be opened.
int extractArchive(const char* unpack200Path, const std::string& archivePath, const std::string& destination,
                   const ArchiveKey& key);
