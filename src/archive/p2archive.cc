#include "archive/p2archive.h"

#include <fcntl.h>
#include <tomcrypt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/crypt.h"
#include "archive/extraction_exit.h"
#include "support/file.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/root_trust.h"
#include "support/spawner.h"
#include "support/streamutils.h"

namespace {

constexpr char kSpecialBlockPrefix[] = "qvArcSpBlock_";
constexpr char kSignatureBlockKind[] = "DigitalSignature1";
constexpr char kSignatureBlockName[] = "qvArcSpBlock_DigitalSignature1";

constexpr size_t kTypeFieldSize = 40;
constexpr size_t kSignatureHexSize = 8192;
// readString gives at most one character less than the size, so a signature text longer than 4095
// characters differs between the two readings and the archive is refused.
constexpr size_t kRereadSignatureHexSize = 4096;
constexpr size_t kCopyBufferSize = 1000000;
constexpr size_t kHashReadSize = 50000;
// The joined output path, its 0 byte included, must fit the path buffers
// every other part of the system uses.
constexpr size_t kPathBufferSize = 5000;

constexpr char kStars71[] = "***********************************************************************\n";

// Entry data of every extraction pass through this one buffer, so that no
// entry is ever held in memory whole.
unsigned char* archiveBuffer() {
  // Allocated on first use and kept until the process ends. Only one copy may use it at a time; an
  // embedded archive is opened only after the copy that produced it has finished.
  static std::vector<unsigned char> buffer(kCopyBufferSize);
  return buffer.data();
}

bool endsWith(const std::string& text, const char* suffix) {
  const size_t length = strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

struct EntryHead {
  long type = 0;
  std::string path;
};

// Type and path, read the same way by the walk and by the extraction. False
// at the end of the entries (an empty type field or the end of the file).
bool readEntryHead(FILE* stream, EntryHead* head) {
  const std::string typeText = readString(stream, "Archive File Type", kTypeFieldSize);
  if (typeText.empty()) return false;
  // Text that is no number gives 0. Type 1 is a folder, type 2 a file to be run through unpack200,
  // and every other value is stored as a plain file.
  head->type = strtol(typeText.c_str(), nullptr, 10);
  head->path = readString(stream, "Archive File Path");
  // Converted before anything checks it, so that refusalReason judges the same text that is later
  // opened.
  toNativePath(head->path);
  return true;
}

// A negative length counts as 0; otherwise the walk would seek backwards and could read the same
// entries for ever.
long readEntryLength(FILE* stream) { return std::max(0L, readInt(stream, "Archive File Length")); }

// Why an entry path must not be written, or null when it may.
const char* refusalReason(const std::string& destination, const std::string& path) {
  if (!path.empty() && path[0] == '/') return "absolute path";
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    // Whole components are compared: "a/../b" is refused, while "a/..b" passes.
    if (path.compare(start, end - start, "..") == 0) return "path with a \"..\" component";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Counts the slash and the suffix for every entry, needed or not. With a destination of 4000
  // characters, a path of 995 makes 4999 and fits with its 0 byte, one of 996 is refused.
  if (destination.size() + 1 + path.size() + strlen(".p2") >= kPathBufferSize) return "path too long";
  return nullptr;
}

// The open folder an entry goes into and the entry's own name in it.
struct EntryPlace {
  Fd folder;
  std::string name;
  /// A symbolic link or a file stands where a folder of the path should be.
  bool blocked = false;
};

// The errors for a link met with O_NOFOLLOW, a file used as a folder, and a name that exists
// already under O_EXCL. Other errors, such as missing rights, are left for the caller to handle.
bool isInTheWay(int error) { return error == ELOOP || error == ENOTDIR || error == EEXIST; }

// Walks down from the destination through folder handles, creating the
// missing parents of the entry. A link is never followed, so whatever stands
// in the destination already cannot lead the entry outside it.
EntryPlace openEntryPlace(const std::string& destination, const std::string& path) {
  EntryPlace place;
  place.folder = Fd(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string reached = destination;
  size_t start = 0;
  // For "a/b/c.txt" the loop opens a, then b inside it, and leaves c.txt as the name. It stops at
  // the first folder that cannot be had.
  for (size_t slash = path.find('/'); place.folder && slash != std::string::npos; slash = path.find('/', start)) {
    const std::string component = path.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    pathcat(reached, component);
    place.folder = openOrMakeDirAt(place.folder.get(), component, reached);
    if (!place.folder) place.blocked = isInTheWay(errno);
  }
  place.name = path.substr(start);
  return place;
}

void logBlocked(const std::string& path) {
  logMessage("\t[ExtractArchiveFile] ERROR: refusing entry %s (a link or a file stands in its way)\n", path.c_str());
}

enum class CopyResult { kCopied, kCutShort, kWriteFailed };

struct CopyOutcome {
  CopyResult result = CopyResult::kCopied;
  long copied = 0;
  int writeError = 0;
};

// Copies length bytes and closes the file. Every write, the flush and the
// close must succeed: on a full disk a truncated file must not pass for a
// complete one.
CopyOutcome copyEntryData(FILE* from, File to, long length) {
  unsigned char* buffer = archiveBuffer();
  CopyOutcome outcome;
  while (outcome.copied < length) {
    // 2,500,000 bytes go through as pieces of 1,000,000, 1,000,000 and 500,000. With length 0 no
    // piece is read and an empty file results.
    const size_t piece = static_cast<size_t>(std::min<long>(length - outcome.copied, kCopyBufferSize));
    const size_t got = fread(buffer, 1, piece, from);
    // What was read is written before the piece is tested for shortness, so a cut-short entry
    // leaves its existing bytes in the file.
    if (got > 0 && fwrite(buffer, 1, got, to.get()) != got) return {CopyResult::kWriteFailed, outcome.copied, errno};
    outcome.copied += static_cast<long>(got);
    if (got < piece) return {CopyResult::kCutShort, outcome.copied, 0};
  }
  if (fflush(to.get()) != 0) return {CopyResult::kWriteFailed, outcome.copied, errno};
  // fclose ends the stream even when it fails, so the owner has to let go first or the file would
  // be closed twice.
  if (fclose(to.release()) != 0) return {CopyResult::kWriteFailed, outcome.copied, errno};
  return outcome;
}

// An empty third argument is left out: unpack200 gets its input and output, the LZMA tool gets d,
// input and output. A program that mayRunAsRoot rejects ends the process before anything is
// started.
void runTool(const char* program, const std::string& first, const std::string& second,
             const std::string& third = std::string()) {
  if (!mayRunAsRoot(program)) exitFromExtraction(1);
  std::unique_ptr<Spawner> spawner = createSpawner();
  setSpawnerExe(*spawner, program);
  addSpawnerArg(*spawner, first);
  addSpawnerArg(*spawner, second);
  if (!third.empty()) addSpawnerArg(*spawner, third);
  runSpawnerAndWait(*spawner);
  deleteSpawner(spawner);
}

// Where the walk stopped and what the signature block it stopped at says.
struct SignatureBlock {
  // Offset of the block's type field, where the block begins.
  long position = -1;
  // Despite its name, the number of signed bytes from the start of the archive. It has to equal
  // position.
  long signatureLength = -1;
  std::string hex;
};

enum class WalkResult { kSigned, kNoSignature, kRefusedPath, kCutShort };

// Reads the entries exactly as the extraction will, writing nothing, up to
// the signature block. The data are skipped, not read.
WalkResult walkEntries(FILE* archive, const std::string& destination, SignatureBlock* block, std::string* entryPath) {
  if (fseek(archive, 0, SEEK_END) != 0) return WalkResult::kNoSignature;
  const long fileSize = ftell(archive);
  rewind(archive);
  for (;;) {
    const long position = ftell(archive);
    EntryHead head;
    if (!readEntryHead(archive, &head)) return WalkResult::kNoSignature;
    *entryPath = head.path;
    if (refusalReason(destination, head.path) != nullptr) return WalkResult::kRefusedPath;
    // A folder entry has no length field; reading one would swallow the type of the next entry.
    if (head.type == 1) continue;
    const long length = readEntryLength(archive);
    if (head.path == kSignatureBlockName) {
      block->position = position;
      block->signatureLength = readInt(archive, "Signature Length");
      block->hex = readString(archive, "Signature Hex", kSignatureHexSize);
      return WalkResult::kSigned;
    }
    const long dataStart = ftell(archive);
    // Seeking past the end of a file succeeds, so a cut entry has to be caught here. Comparing
    // with what is left, instead of adding length to dataStart, cannot overflow: with 100 bytes
    // left, 101 is refused.
    if (length > fileSize - dataStart) return WalkResult::kCutShort;
    if (fseek(archive, length, SEEK_CUR) != 0) return WalkResult::kCutShort;
  }
}

// Reads the block again where its Signature Length points. It must be the
// block the walk ended at: otherwise entries could have been put in front of
// a genuine block, outside the signed range, and still be extracted.
bool isSignatureBlockInPlace(FILE* archive, const SignatureBlock& block) {
  if (block.signatureLength < 0 || fseek(archive, block.signatureLength, SEEK_SET) != 0) {
    logMessage("[ExtractArchive] Archive INVALID.  Archive signature did not match place in file (len mismatch)\n");
    return false;
  }
  bool inPlace = true;
  // The type and, further down, the ASB length are not compared, but have to be read to reach the
  // fields behind them.
  readInt(archive, "Signature Check File Type");
  if (readString(archive, "Signature Check ASB name") != kSignatureBlockName) {
    logMessage("[ExtractArchive] Archive INVALID.  Archive signature did not match place in file (asb name mismatch)\n");
    inPlace = false;
  }
  readInt(archive, "ASB Length");
  if (readInt(archive, "Signature Length") != block.signatureLength) {
    logMessage("[ExtractArchive] Archive INVALID.  Archive signature did not match place in file (len mismatch)\n");
    inPlace = false;
  }
  if (readString(archive, "Signature Hex", kRereadSignatureHexSize) != block.hex) {
    logMessage("[ExtractArchive] Archive INVALID.  Archive signature did not match place in file (sig mismatch)\n");
    inPlace = false;
  }
  // A block met by the walk at 620 that claims 500 fails here, even if an identical block stands
  // at 500.
  if (inPlace && block.position != block.signatureLength) {
    logMessage("[ExtractArchive] Archive INVALID.  Archive signature did not match place in file (block moved)\n");
    inPlace = false;
  }
  return inPlace;
}

// Mixed digest of bytes [0, length) of the archive, or none when they cannot
// all be read.
std::optional<MixedDigest> hashSignedRange(FILE* archive, long length, std::vector<unsigned char>& readBuffer) {
  logMessage("[ExtractArchive] Starting hash...\n");
  hash_state state;
  if (initHash(&state) == 0) return std::nullopt;
  logMessage("[ExtractArchive] Seeking to start of data...\n");
  if (fseek(archive, 0, SEEK_SET) != 0) {
    logMessage("[ExtractArchive] fseek() Error?!\n");
    return std::nullopt;
  }
  logMessage("[ExtractArhive] At start of file.\n");
  long hashed = 0;
  while (hashed < length) {
    // 120,000 bytes are hashed as 50,000, 50,000 and 20,000. The range ends where a properly
    // placed signature block begins, since a signature cannot cover itself.
    const size_t piece = static_cast<size_t>(std::min<long>(length - hashed, kHashReadSize));
    const size_t got = fread(readBuffer.data(), 1, piece, archive);
    if (got != piece || updateHash(&state, readBuffer.data(), got) == 0) return std::nullopt;
    hashed += static_cast<long>(got);
  }
  logMessage("[ExtractArchive] Completed hash\n");
  std::optional<MixedDigest> digest = doFinal(&state);
  if (digest) {
    // Only the first 32 of the 64 bytes are logged, the SHA-256 half, as 64 hex digits and a 0
    // byte.
    char hex[2 * 32 + 1];
    bytesToHex(hex, digest->data(), 32);
    logMessage("[ExtractArchive] Produced hash: %s\n", hex);
  }
  return digest;
}

enum class ArchiveFailure { kNone, kSignature, kRefusedPath, kCutShort, kEntry };

ArchiveFailure checkArchiveSignature(FILE* archive, const std::string& destination, const ArchiveKey& key,
                                     std::string* entryPath) {
  SignatureBlock block;
  switch (walkEntries(archive, destination, &block, entryPath)) {
    case WalkResult::kSigned:
      break;
    case WalkResult::kNoSignature:
      return ArchiveFailure::kSignature;
    case WalkResult::kRefusedPath:
      return ArchiveFailure::kRefusedPath;
    case WalkResult::kCutShort:
      return ArchiveFailure::kCutShort;
  }
  logMessage("[ExtractArchive] Pre-Alloc\n");
  std::vector<unsigned char> readBuffer(kHashReadSize);
  logMessage("[ExtractArchive] Post-Alloc\n");
  // A misplaced block does not end the check here: the hash and the signature are still worked out
  // and logged, and the refusal comes at the end.
  const bool inPlace = isSignatureBlockInPlace(archive, block);

  // hexToBytes keeps one place for a closing 0 byte. 512 hex digits need 256 bytes and get 258,
  // and an empty text still gets a buffer of 2.
  std::vector<unsigned char> signature(block.hex.size() / 2 + 2);
  const int signatureSize = hexToBytes(signature.data(), static_cast<int>(signature.size()), block.hex.c_str());
  logMessage("[ExtractArchive] Produced a signature of length %d\n", signatureSize);

  const std::optional<MixedDigest> digest = hashSignedRange(archive, block.signatureLength, readBuffer);
  // A key that is present but holds no RSA key refuses the archive; it does not make it count as
  // unsigned.
  if (!digest || key.rsa == nullptr) return ArchiveFailure::kSignature;
  if (verifySignature(signature.data(), static_cast<unsigned long>(signatureSize), digest->data(), key.rsa) != 1 ||
      !inPlace) {
    return ArchiveFailure::kSignature;
  }
  logMessage("[ExtractArchive] Archive signature verified.\n");
  return ArchiveFailure::kNone;
}

ArchiveFailure extractEntries(FILE* archive, const char* unpack200Path, const std::string& destination,
                              const ArchiveKey& key) {
  if (fseek(archive, 0, SEEK_SET) != 0) return ArchiveFailure::kEntry;
  long signatureOffset = -1;
  std::string signatureText;
  EntryResult result = EntryResult::kHandled;
  while ((result = extractArchiveFileCheckSignature(nullptr, unpack200Path, destination, archive, &signatureOffset,
                                                    &signatureText, key)) == EntryResult::kHandled) {
  }
  return result == EntryResult::kFailed ? ArchiveFailure::kEntry : ArchiveFailure::kNone;
}

void logFailureReason(ArchiveFailure failure, const std::string& entryPath) {
  switch (failure) {
    case ArchiveFailure::kSignature:
      logMessage("[ExtractArchive] ERROR - unable to verify signature of hash of archive.\n");
      break;
    case ArchiveFailure::kRefusedPath:
      logMessage("[ExtractArchive] ERROR - archive entry %s may not be written outside the destination.\n",
                 entryPath.c_str());
      break;
    case ArchiveFailure::kCutShort:
      logMessage("[ExtractArchive] ERROR - data of archive entry %s end before their length.\n", entryPath.c_str());
      break;
    case ArchiveFailure::kEntry:
      logMessage("[ExtractArchive] ERROR - an entry of the archive could not be extracted.\n");
      break;
    case ArchiveFailure::kNone:
      break;
  }
}

// The steps of one entry, in the order extractArchiveFileCheckSignature
// takes them.

// Type and path, logged, and the path checked. False when no entry is to be
// handled; *result then says why.
bool readEntry(FILE* stream, const std::string& destination, EntryHead* head, EntryResult* result) {
  if (!readEntryHead(stream, head)) {
    *result = EntryResult::kEnd;
    return false;
  }
  logMessage("[ExtractArchiveFile] Extracting %s (::%ld)\n", head->path.c_str(), head->type);
  if (const char* reason = refusalReason(destination, head->path)) {
    logMessage("\t[ExtractArchiveFile] ERROR: refusing entry %s (%s)\n", head->path.c_str(), reason);
    *result = EntryResult::kFailed;
    return false;
  }
  return true;
}

EntryResult makeFolderEntry(const EntryPlace& place, const std::string& path, const std::string& folderPath) {
  if (place.folder) {
    Fd folder = openOrMakeDirAt(place.folder.get(), place.name, folderPath);
    if (!folder && isInTheWay(errno)) {
      logBlocked(path);
      return EntryResult::kFailed;
    }
  }
  logMessage("\t[ExtractArchiveFile] Created folder %s\n", folderPath.c_str());
  return EntryResult::kHandled;
}

// The block's two fields: the signed length into *signatureOffset, the hex
// into *signatureText, or dropped when there is no place for it.
void readSignatureBlock(FILE* stream, const std::string& path, long* signatureOffset, std::string* signatureText) {
  logMessage("[ExtractArchiveFile] Found special block %s\n", path.c_str());
  logMessage("[ExtractArchiveFile] Found signature block %s\n", kSignatureBlockKind);
  *signatureOffset = readInt(stream, "Signature Length");
  std::string hex = readString(stream, "Signature Hex", kSignatureHexSize);
  if (signatureText != nullptr) *signatureText = std::move(hex);
}

// Always a new file: an entry never writes through what stands there. False
// when a link or a file is in the way; a file that cannot be made at all ends
// the process.
bool createEntryFile(const EntryPlace& place, const std::string& name, const std::string& path,
                     const std::string& outputPath, long length, File* output) {
  if (place.folder) {
    Fd created(openat(place.folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
    if (!created && isInTheWay(errno)) {
      logBlocked(path);
      return false;
    }
    if (created) output->reset(fdopen(created.get(), "wb"));
    if (*output) created.release();
  }
  logMessage("\t[ExtractArchiveFile] Extracting to %s\n", outputPath.c_str());
  if (!*output) {
    logMessage(
        "\t[ExtractArchiveFile] *************************** Unable to extract archive file %s (%ld), unable to open "
        "file for writing\n",
        path.c_str(), length);
    exitFromExtraction(1);
  }
  return true;
}

// The entry's data into the file, which ends closed, with mode 0755 when
// complete.
EntryResult writeEntryData(FILE* stream, File output, const std::string& path, const std::string& outputPath,
                           long length) {
  const CopyOutcome copy = copyEntryData(stream, std::move(output), length);
  switch (copy.result) {
    case CopyResult::kCopied:
      break;
    case CopyResult::kCutShort:
      logMessage("\t[ExtractArchiveFile] ERROR: data of %s end after %ld of %ld bytes\n", path.c_str(), copy.copied,
                 length);
      return EntryResult::kFailed;
    case CopyResult::kWriteFailed:
      // A partial file on a full disk only takes the room others need.
      remove(outputPath.c_str());
      logMessage("\t[ExtractArchiveFile] ERROR: unable to write %s (%s)\n", outputPath.c_str(),
                 strerror(copy.writeError));
      return EntryResult::kFailed;
  }
  chmodR755(outputPath);
  return EntryResult::kHandled;
}

// Turns the packed file into the plain one; without the plain file afterwards
// the process ends with 101.
void expandPack200(const char* unpack200Path, const std::string& packedPath, const std::string& plainPath) {
  if (unpack200Path != nullptr) runTool(unpack200Path, packedPath, plainPath);
  if (unpack200Path == nullptr || !doesFileExist(plainPath)) {
    logMessage("\t[ExtractArchiveFile] ERROR: unpack200 (%s) does not exist!\n", plainPath.c_str());
    exitFromExtraction(101);
  }
  remove(packedPath.c_str());
}

// An embedded file of the tail: a ".l2" file is decompressed with the LZMA
// tool, and a ".p2" file (decompressed or not) is extracted as an archive.
EntryResult unpackEmbeddedFile(const char* lzmaToolPath, const char* unpack200Path, const std::string& destination,
                               std::string filePath, const ArchiveKey& key) {
  if (filePath.size() <= 3) {
    logMessage("\t[ExtractArchiveFile] Path to file too short to check for LZMA\n");
    return EntryResult::kHandled;
  }
  if (endsWith(filePath, ".l2")) {
    logMessage("\t[ExtractArchiveFile] Requires un-LZMA\n");
    const std::string decompressedPath = filePath.substr(0, filePath.size() - 3);
    logMessage("\t[ExtractArchiveFile] Created outpath %s and spawning\n", decompressedPath.c_str());
    runTool(lzmaToolPath, "d", filePath, decompressedPath);
    remove(filePath.c_str());
    filePath = decompressedPath;
    logMessage("\t[ExtractArchiveFile] Finished decompressing\n");
  }
  if (filePath.size() > 3 && endsWith(filePath, ".p2")) {
    logMessage("\t[ExtractArchiveFile] Starting un-p2Archiving\n");
    const int archiveResult = extractArchive(unpack200Path, filePath, destination, key);
    logMessage("\t[ExtractArchiveFile] Finished un-archiving\n");
    if (archiveResult == 1) return EntryResult::kFailed;
  }
  return EntryResult::kHandled;
}

}  // namespace

EntryResult extractArchiveFileCheckSignature(const char* lzmaToolPath, const char* unpack200Path,
                                             const std::string& destination, FILE* stream, long* signatureOffset,
                                             std::string* signatureText, const ArchiveKey& key) {
  if (*signatureOffset != -1) return EntryResult::kEnd;
  EntryHead head;
  EntryResult result = EntryResult::kHandled;
  if (!readEntry(stream, destination, &head, &result)) return result;
  const std::string& path = head.path;

  std::string plainPath;
  setPath(plainPath, destination, path);
  std::string outputPath = plainPath;
  if (head.type == 2) outputPath += ".p2";
  EntryPlace place = openEntryPlace(destination, path);
  if (place.blocked) {
    logBlocked(path);
    return EntryResult::kFailed;
  }
  if (head.type == 1) return makeFolderEntry(place, path, outputPath);

  const long length = readEntryLength(stream);
  if (path == kSignatureBlockName) {
    readSignatureBlock(stream, path, signatureOffset, signatureText);
    return EntryResult::kEnd;
  }
  if (path.starts_with(kSpecialBlockPrefix)) logMessage("[ExtractArchiveFile] Found special block %s\n", path.c_str());

  File output;
  const std::string outputName = head.type == 2 ? place.name + ".p2" : place.name;
  if (!createEntryFile(place, outputName, path, outputPath, length, &output)) return EntryResult::kFailed;
  result = writeEntryData(stream, std::move(output), path, outputPath, length);
  if (result != EntryResult::kHandled) return result;
  if (head.type == 2) {
    expandPack200(unpack200Path, outputPath, plainPath);
    outputPath = plainPath;
  }

  // Only the tail's embedded files are unpacked further, never the entries of
  // an archive.
  if (lzmaToolPath == nullptr) return EntryResult::kHandled;
  return unpackEmbeddedFile(lzmaToolPath, unpack200Path, destination, outputPath, key);
}

EntryResult extractArchiveFileIgnoreSignature(const char* lzmaToolPath, const char* unpack200Path,
                                              const std::string& destination, FILE* stream, const ArchiveKey& key) {
  long signatureOffset = -1;
  return extractArchiveFileCheckSignature(lzmaToolPath, unpack200Path, destination, stream, &signatureOffset, nullptr,
                                          key);
}

// Gives 0 or 1; in both cases the archive file is removed. A file that cannot be opened ends the
// process.
int extractArchive(const char* unpack200Path, const std::string& archivePath, const std::string& destination,
                   const ArchiveKey& key) {
  logMessage("[ExtractArchive] Extracting archive %s into %s\n", archivePath.c_str(), destination.c_str());
  // One open file serves the walk, the hash and the extraction, so the bytes
  // extracted are the bytes verified.
  File archive(fopen(archivePath.c_str(), "rb"));
  if (!archive) {
    logMessage("[ExtractArchive] Failed to extract archive - couldn't open file %s\n", archivePath.c_str());
    exitFromExtraction(1);
  }

  std::string entryPath;
  ArchiveFailure failure =
      key.present ? checkArchiveSignature(archive.get(), destination, key, &entryPath) : ArchiveFailure::kNone;
  if (failure == ArchiveFailure::kNone) failure = extractEntries(archive.get(), unpack200Path, destination, key);

  if (failure != ArchiveFailure::kNone) {
    logMessage("%s", kStars71);
    logFailureReason(failure, entryPath);
    logMessage("[ExtractArchive] Quolvane will disregard this update.\n");
    // Takes the whole destination, including what stood in it before this archive.
    deleteFolder(destination);
    logMessage("%s", kStars71);
    archive.reset();
    remove(archivePath.c_str());
    return 1;
  }
  logMessage("[ExtractArchive] Done extracting archive.\n");
  archive.reset();
  remove(archivePath.c_str());
  return 0;
}
