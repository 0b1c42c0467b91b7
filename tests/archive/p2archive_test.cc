/*
 * Runs archives built by P2Writer through the extractor and compares exit status, log text and
 * what is left on disk. With a key, extractArchive walks the entries, hashes the signed bytes,
 * checks the signature and only then writes; with an empty ArchiveKey it goes without the check. A
 * failed archive empties the destination, while conditions that end the process leave it as it
 * stands. Since entries refuse to replace existing files, tests that reuse the destination clear
 * it or call SetUp between runs. The last tests read embedded files one call at a time from a
 * single stream.
 */
#include "archive/p2archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/file_watch.h"
#include "tests/fixtures/p2_writer.h"
#include "tests/fixtures/package_layout.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/test_keys.h"

namespace {

const char kStars71[] = "***********************************************************************\n";
const char kUnableToVerify[] = "[ExtractArchive] ERROR - unable to verify signature of hash of archive.\n";
const char kDisregard[] = "[ExtractArchive] Quolvane will disregard this update.\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts matches that do not overlap. An empty part would be found at the same place without end,
// so callers pass real text.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

int fileMode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Gives each test its own temporary folder with a destination and an archive path inside; the
// public key is imported once per suite, as it does not change.
class ExtractArchiveTest : public ::testing::Test {
 protected:
  // EmbeddedFileTest inherits this and shares the static pointer. Suites run one after another, so
  // the teardown of one frees the key before the setup of the next makes a new one.
  static void SetUpTestSuite() { publicKey_ = new PublicKey(importPublicKey(testKey4096())); }
  static void TearDownTestSuite() { delete publicKey_; }

  // Tests also call this by hand, after a failed archive has emptied the destination or the folder
  // has been removed.
  void SetUp() override {
    makeDirs(dest_);
    // Something the run put there before: a failed archive must not leave it.
    writeFile(dest_ + "/earlier.txt", "earlier");
  }

  static ArchiveKey key() { return archiveKey(*publicKey_); }

  // extractArchive in a child process (it may end the process), its result
  // as the exit status.
  ProcessResult extract(const std::string& bytes, const ArchiveKey& key,
                        const char* unpack200 = kFakeUnpack200Path) {
    writeFile(archive_, bytes);
    return forkAndCapture([&] { return extractArchive(unpack200, archive_, dest_, key); });
  }

  // The common outcome of a refused archive: status 1, two lines of stars around the report, the
  // archive deleted, and the destination still there but empty, even of files that were in it
  // beforehand.
  void expectFailedAndEmptied(const ProcessResult& r, const std::string& reasonLine) {
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(occurrences(r.out, kStars71), 2u) << r.out;
    EXPECT_TRUE(contains(r.out, reasonLine)) << r.out;
    EXPECT_TRUE(contains(r.out, kDisregard)) << r.out;
    EXPECT_EQ(listDir(dest_), std::vector<std::string>{});
    EXPECT_FALSE(pathExists(archive_));
    // Nothing ever lands beside the destination.
    EXPECT_EQ(listDir(root_.path()), std::vector<std::string>{"dest"});
  }

  static PublicKey* publicKey_;
  TempDir root_{"qvp2"};
  // root_ has to be declared first: members are initialized in the order of declaration, and the
  // two paths are made from it.
  std::string dest_ = root_.sub("dest");
  std::string archive_ = root_.sub("archive.p2");
};

PublicKey* ExtractArchiveTest::publicKey_ = nullptr;

TEST(P2WriterTest, SignedArchiveHasTheDocumentedLayout) {
  const std::string archive = P2Writer().file("a.txt", "abc").signedWith(testKey4096());
  // 13 is the entry: 2 for the type, 6 for the name, 2 for the length and 3 of data. The block
  // adds 2 for its type, 31 for its name, 5 for its length field and 1028 of data: "13" and its 0
  // byte, 1024 hex digits and a 0 byte.
  ASSERT_EQ(archive.size(), 13u + 2 + 31 + 5 + 3 + 1025);
  // The lengths are given because the text holds 0 bytes. The literal is in two parts since \0
  // followed by 3 would be read as one octal escape.
  EXPECT_EQ(archive.substr(0, 13), std::string("0\0a.txt\0" "3\0abc", 13));
  EXPECT_EQ(archive.substr(13, 2), std::string("0\0", 2));
  EXPECT_EQ(archive.substr(15, 31), std::string("qvArcSpBlock_DigitalSignature1\0", 31));
  EXPECT_EQ(archive.substr(46, 5), std::string("1028\0", 5));
  EXPECT_EQ(archive.substr(51, 3), std::string("13\0", 3));
  const std::string hex = archive.substr(54, 1024);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(archive.back(), '\0');
}

TEST_F(ExtractArchiveTest, SignedArchiveIsVerifiedThenExtracted) {
  // A mix of what the extractor meets: a folder, a plain file, a file whose parents do not exist
  // yet, Pack200, a name that only starts like the signature block's, an empty file and type 7,
  // which is treated as a plain file.
  const std::string archive = P2Writer()
                                  .folder("bin")
                                  .file("bin/java", "#!/bin/sh\n")
                                  .file("a/b/c", "deep")
                                  .pack200("lib/x.jar", "jar bytes")
                                  .file("qvArcSpBlock_Other", "not special")
                                  .file("typed", "")
                                  .raw(fileEntry("odd type", "seven", "7"))
                                  .signedWith(testKey4096());
  ProcessResult r = extract(archive, key());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(dest_ + "/bin/java"), "#!/bin/sh\n");
  EXPECT_EQ(fileMode(dest_ + "/bin/java"), 0755);
  EXPECT_EQ(readFile(dest_ + "/a/b/c"), "deep");
  EXPECT_EQ(readFile(dest_ + "/lib/x.jar"), "jar bytes");
  // The packed data is first written beside the result with .p2 added, and has to be gone once
  // unpacked.
  EXPECT_FALSE(pathExists(dest_ + "/lib/x.jar.p2"));
  EXPECT_EQ(readFile(dest_ + "/qvArcSpBlock_Other"), "not special");
  EXPECT_EQ(readFile(dest_ + "/typed"), "");
  EXPECT_EQ(readFile(dest_ + "/odd type"), "seven");
  EXPECT_EQ(readFile(dest_ + "/earlier.txt"), "earlier");
  EXPECT_FALSE(pathExists(archive_));

  // In the order of the steps: allocation, the block read again, the
  // signature bytes, the hash, the check, the entries.
  size_t from = 0;
  for (const char* line : {
           "[ExtractArchive] Pre-Alloc\n",
           "[ExtractArchive] Post-Alloc\n",
           "[ExtractArchive] Produced a signature of length 512\n",
           "[ExtractArchive] Starting hash...\n",
           "[ExtractArchive] Seeking to start of data...\n",
           "[ExtractArhive] At start of file.\n",
           "[ExtractArchive] Completed hash\n",
           "Doing PSS decode\n",
           "[ExtractArchive] Archive signature verified.\n",
           "[ExtractArchiveFile] Extracting bin (::1)\n",
           "\t[ExtractArchiveFile] Created folder ",
           "[ExtractArchiveFile] Extracting lib/x.jar (::2)\n",
           "[ExtractArchiveFile] Found special block qvArcSpBlock_Other\n",
           "[ExtractArchiveFile] Found special block qvArcSpBlock_DigitalSignature1\n",
           "[ExtractArchiveFile] Found signature block DigitalSignature1\n",
           "[ExtractArchive] Done extracting archive.\n",
       }) {
    const size_t at = r.out.find(line, from);
    EXPECT_NE(at, std::string::npos) << line << "\n" << r.out;
    // Moves to the start of the match, so a line must come at or after the one before it; a line
    // not found leaves the place as it was and the rest are still checked.
    if (at != std::string::npos) from = at;
  }
  // Verified before the first entry is written.
  EXPECT_LT(r.out.find("Archive signature verified."), r.out.find("[ExtractArchiveFile]"));
  EXPECT_FALSE(contains(r.out, "INVALID"));
  EXPECT_FALSE(contains(r.out, "Produced hash: \n"));
  const size_t hashAt = r.out.find("[ExtractArchive] Produced hash: ");
  ASSERT_NE(hashAt, std::string::npos);
  // 32 is the length of the text searched for. The 65th character must not be a hex digit, so the
  // printed hash is exactly 64 digits.
  const std::string hashHex = r.out.substr(hashAt + 32, 65);
  EXPECT_EQ(hashHex.find_first_not_of("0123456789abcdef"), 64u) << hashHex;
}

TEST_F(ExtractArchiveTest, UnsignedArchivesWithoutAKey) {
  // Without a key no signature is checked, and the entries end at the end of file, at an empty
  // type field or at a signature block, even one whose signature is just "00". What follows, here
  // y, is not extracted.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> entries;
  } cases[] = {
      {"zero bytes", "", {"earlier.txt"}},
      {"ended by the file", P2Writer().file("x", "1").bytes(), {"earlier.txt", "x"}},
      {"ended by an empty type", P2Writer().file("x", "1").raw(std::string(1, '\0')).file("y", "2").bytes(),
       {"earlier.txt", "x"}},
      {"ended by a signature block", P2Writer().file("x", "1").raw(signatureBlock(7, "00")).file("y", "2").bytes(),
       {"earlier.txt", "x"}},
  };
  for (const auto& c : cases) {
    ProcessResult r = extract(c.bytes, ArchiveKey{});
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(listDir(dest_), c.entries) << c.what;
    EXPECT_FALSE(pathExists(archive_)) << c.what;
    EXPECT_FALSE(contains(r.out, "Doing PSS decode")) << c.what;
    // The next case writes x again, and an entry that meets an existing file fails.
    removeTree(dest_ + "/x");
  }
}

TEST_F(ExtractArchiveTest, BytesAfterTheSignatureBlockAreNeverRead) {
  const std::string archive = P2Writer().file("x", "1").signedWith(testKey4096()) + fileEntry("y", "after");
  // The second form also changes the last two bytes of the trailing entry. Both must pass, as the
  // signature covers just the bytes before its block.
  for (const std::string& bytes : {archive, archive.substr(0, archive.size() - 2) + "zz"}) {
    ProcessResult r = extract(bytes, key());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(listDir(dest_), (std::vector<std::string>{"earlier.txt", "x"}));
    removeTree(dest_ + "/x");
  }
}

// The walk, the hash and the extraction read one open file: were the path
// opened again after the check, another file put there in between would be
// extracted unverified.
TEST_F(ExtractArchiveTest, ArchiveIsOpenedOnce) {
  // Written before the count starts, so this open is not part of it. The Pack200 entry brings in
  // the unpacking step, which must not go back to the archive either.
  writeFile(archive_, P2Writer().file("x", "1").pack200("p", "packed").signedWith(testKey4096()));
  ProcessResult r;
  const int opens =
      opensDuring(archive_, [&] { r = forkAndCapture([&] { return extractArchive(kFakeUnpack200Path, archive_, dest_, key()); }); });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(dest_ + "/p"), "packed");
  EXPECT_EQ(opens, 1);
}

// A length below 0 counts as 0 for the walk as for the extraction; taken as
// it stands the walk would seek backwards and read other entries than the
// extraction.
TEST_F(ExtractArchiveTest, NegativeLengthCountsAsZero) {
  const std::string entries = stringField("0") + stringField("empty") + intField(-1000) + fileEntry("next", "n");
  for (const ArchiveKey& k : {key(), ArchiveKey{}}) {
    // The same entries are tried signed and unsigned: both the walk that precedes the hash and the
    // extraction have to find "next" straight after the length field.
    ProcessResult r = extract(k.present ? signArchive(entries, testKey4096()) : entries, k);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(dest_ + "/empty"), "");
    EXPECT_EQ(readFile(dest_ + "/next"), "n");
    // Entries are only ever new files.
    removeTree(dest_ + "/empty");
    removeTree(dest_ + "/next");
  }
}

// With a key, every damaged or unsigned archive fails before any entry is
// written and before unpack200 runs, and the destination ends up empty.
TEST_F(ExtractArchiveTest, ArchivesThatFailTheSignatureCheck) {
  const TestKey& signer = testKey4096();
  const std::string entries = P2Writer().file("x", "12345").pack200("p", "packed").bytes();
  const std::string genuine = signArchive(entries, signer);
  const std::string genuineBlock = genuine.substr(entries.size());
  std::string changedByte = genuine;
  changedByte[entries.size() - 1] ^= 0x01;
  // Put between the entries and their genuine block, it stands where the recorded signed length
  // says the block should begin, so the name read there is "inserted" and not that of the block.
  const std::string inserted = fileEntry("inserted", "evil");

  const struct {
    const char* what;
    std::string bytes;
    // Log text that shows which comparison failed. A signed length of 2, for instance, points just
    // after the first type field, so name, length and signature read there all differ from the
    // block's.
    std::vector<const char*> lines;
  } cases[] = {
      {"zero bytes", "", {}},
      {"unsigned entries", entries, {}},
      {"one changed byte before the block", changedByte, {"Doing PSS decode\n"}},
      {"signed by another key", signArchive(entries, testKey2048()), {"ERROR - signature verification failed.\n"}},
      {"entries put in front of a genuine block", entries + inserted + genuineBlock,
       {"(asb name mismatch)\n", "Doing PSS decode\n"}},
      // A genuine signature of fewer bytes than the block's own offset: the
      // unterminated last data bytes run into the block's type field, so the
      // block reads back whole at the shorter offset, yet those bytes were
      // never signed.
      {"signature length short of the block",
       entries + signatureBlock(static_cast<long>(entries.size()) - 3,
                                signatureHex(entries.substr(0, entries.size() - 3), signer)),
       {"(block moved)\n", "Doing PSS decode\n"}},
      {"signature length before an entry boundary",
       entries + signatureBlock(2, signatureHex(entries.substr(0, 2), signer)),
       {"(asb name mismatch)\n", "(len mismatch)\n", "(sig mismatch)\n"}},
      {"signature length beyond the file", entries + signatureBlock(100000, signatureHex(entries, signer)),
       {"(len mismatch)\n"}},
      {"signature hex cut short",
       entries + signatureBlock(static_cast<long>(entries.size()), signatureHex(entries, signer).substr(2)),
       {"[ExtractArchive] Produced a signature of length 511\n", "ERROR - signature verification failed.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = extract(c.bytes, key());
    expectFailedAndEmptied(r, kUnableToVerify);
    for (const char* line : c.lines) EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
    EXPECT_FALSE(contains(r.out, "[ExtractArchiveFile]")) << r.out;
    EXPECT_FALSE(contains(r.out, "[Spawner]")) << r.out;
    EXPECT_FALSE(contains(r.out, "Archive signature verified.")) << r.out;
    writeFile(dest_ + "/earlier.txt", "earlier");
  }
}

TEST_F(ExtractArchiveTest, AKeyThatDidNotImportFailsEveryArchive) {
  // The key counts as present but is null. That must be a failed check; only an ArchiveKey that
  // says no key is present goes unverified.
  ProcessResult r = extract(P2Writer().file("x", "1").signedWith(testKey4096()), ArchiveKey{true, nullptr});
  expectFailedAndEmptied(r, kUnableToVerify);
}

// Paths that would leave the destination are refused before anything is
// written, with or without a key.
TEST_F(ExtractArchiveTest, RefusesPathsOutsideTheDestination) {
  // The third path goes down one level and up two; the last two name the destination's parent and
  // the destination itself.
  for (const char* path : {"../escape", "/tmp/qv-absolute-escape", "a/../../escape", "..", "a/.."}) {
    SCOPED_TRACE(path);
    const std::string entries = P2Writer().file("first", "1").file(path, "evil").bytes();
    // With a key the walk finds the path before the first entry is written; without one the
    // extraction meets it as the second entry, hence the different messages.
    expectFailedAndEmptied(extract(signArchive(entries, testKey4096()), key()),
                           "may not be written outside the destination");
    writeFile(dest_ + "/earlier.txt", "earlier");
    ProcessResult unchecked = extract(entries, ArchiveKey{});
    expectFailedAndEmptied(unchecked, "could not be extracted");
    EXPECT_TRUE(contains(unchecked.out, std::string("\t[ExtractArchiveFile] ERROR: refusing entry ") + path))
        << unchecked.out;
    EXPECT_FALSE(pathExists("/tmp/qv-absolute-escape"));
    writeFile(dest_ + "/earlier.txt", "earlier");
  }
  // Names that merely contain dots stay inside.
  ProcessResult r = extract(P2Writer().file("..x", "1").file("a/...", "2").file("./b", "3").bytes(), ArchiveKey{});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // "./b" ends up as b, and a name of three dots is an ordinary one.
  EXPECT_EQ(readFile(dest_ + "/..x") + readFile(dest_ + "/a/...") + readFile(dest_ + "/b"), "123");
}

TEST_F(ExtractArchiveTest, DataCutShort) {
  const std::string entries = P2Writer().file("first", "1").bytes() + stringField("0") + stringField("cut") +
                              intField(5000) + "only a few bytes";
  // These entries have no signature, yet the reason given is the short data: the walk over the
  // entries comes before the signature check.
  ProcessResult checked = extract(entries, key());
  expectFailedAndEmptied(checked, "[ExtractArchive] ERROR - data of archive entry cut end before their length.\n");
  EXPECT_FALSE(contains(checked.out, "[ExtractArchiveFile]"));
  writeFile(dest_ + "/earlier.txt", "earlier");
  ProcessResult unchecked = extract(entries, ArchiveKey{});
  expectFailedAndEmptied(unchecked, "could not be extracted");
  EXPECT_TRUE(contains(unchecked.out, "\t[ExtractArchiveFile] ERROR: data of cut end after 16 of 5000 bytes\n"))
      << unchecked.out;
}

// The process ends: these are the runner's exit statuses.
// What stands in the destination already (a link planted by someone else,
// a file, an earlier entry) is never written through or over: the entry
// fails the archive, nothing outside the destination changes, and the
// destination is emptied as for any failed archive.
TEST_F(ExtractArchiveTest, EntriesThatMeetALinkOrAFileFailTheArchive) {
  TempDir outside("qvoutside");
  const std::string victim = outside.sub("victim");
  const std::string inTheWay = "\t[ExtractArchiveFile] ERROR: refusing entry ";
  // For Pack200 the entry p is first written as p.p2, so a link of that name is in the way
  // although the entry is called p.
  static const struct {
    const char* what;
    const char* link;  // planted in the destination, pointing outside
    const char* entryPath;
    bool folderEntry;
  } cases[] = {
      {"link as the parent folder", "sub", "sub/x", false},
      {"link deeper in the path", "sub", "sub/deeper/x", false},
      {"link as the file", "x", "x", false},
      {"link as a Pack200 file's packed name", "p.p2", "p", false},
      {"link as a folder entry", "d", "d", true},
      {"link as the parent of a folder entry", "d", "d/e", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // First the link leads to an existing folder, then to a file, since the two would show
    // differently: through a folder a new file could appear, through a file the old text could be
    // replaced.
    for (const std::string& target : {outside.path(), victim}) {
      writeFile(victim, "untouched", 0600);
      ASSERT_EQ(symlink(target.c_str(), (dest_ + "/" + c.link).c_str()), 0);
      P2Writer archive;
      if (c.folderEntry) {
        archive.folder(c.entryPath);
      } else if (std::string(c.entryPath) == "p") {
        archive.pack200(c.entryPath, "packed");
      } else {
        archive.file(c.entryPath, "attack");
      }
      // Signed properly, so that the refusal comes from the extraction and not from the signature
      // check.
      ProcessResult r = extract(archive.signedWith(testKey4096()), key());
      expectFailedAndEmptied(r, "[ExtractArchive] ERROR - an entry of the archive could not be extracted.\n");
      EXPECT_TRUE(contains(r.out, inTheWay + c.entryPath)) << r.out;
      EXPECT_EQ(listDir(outside.path()), std::vector<std::string>{"victim"});
      EXPECT_EQ(readFile(victim), "untouched");
      // Extracted files get mode 0755, so a changed mode would show that the link was followed.
      EXPECT_EQ(fileMode(victim), 0600);
      SetUp();
    }
  }

  // Files and folders in the way, made by the archive itself or before it.
  static const struct {
    const char* what;
    std::function<void(P2Writer&)> entries;
  } own[] = {
      {"a file twice", [](P2Writer& a) { a.file("x", "1").file("x", "2"); }},
      {"a file where a folder stands", [](P2Writer& a) { a.folder("d").file("d", "x"); }},
      {"a folder where a file stands", [](P2Writer& a) { a.file("f", "x").folder("f"); }},
      {"a file below a file", [](P2Writer& a) { a.file("f", "x").file("f/y", "y"); }},
      {"a file that was there before", [](P2Writer& a) { a.file("earlier.txt", "new"); }},
  };
  for (const auto& c : own) {
    SCOPED_TRACE(c.what);
    P2Writer archive;
    c.entries(archive);
    ProcessResult r = extract(archive.signedWith(testKey4096()), key());
    expectFailedAndEmptied(r, "[ExtractArchive] ERROR - an entry of the archive could not be extracted.\n");
    EXPECT_TRUE(contains(r.out, inTheWay)) << r.out;
    SetUp();
  }
}

// Unlike a failed archive, these leave the destination as it was at that moment: p.p2 stays behind
// and earlier.txt is not removed.
TEST_F(ExtractArchiveTest, ConditionsThatEndTheProcess) {
  // A name of 300 bytes is over the 255 that Linux file systems commonly allow, so the open fails.
  const struct {
    const char* what;
    std::string bytes;
    const char* unpack200;
    int exitCode;
    std::string line;
    std::vector<std::string> left;
  } cases[] = {
      {"output file not openable", P2Writer().file(std::string(300, 'n'), "x").bytes(), kFakeUnpack200Path, 1,
       "\t[ExtractArchiveFile] *************************** Unable to extract archive file " + std::string(300, 'n') +
           " (1), unable to open file for writing\n",
       {"earlier.txt"}},
      {"no unpack200", P2Writer().pack200("p", "x").bytes(), nullptr, 101,
       "\t[ExtractArchiveFile] ERROR: unpack200 (" + dest_ + "/p) does not exist!\n", {"earlier.txt", "p.p2"}},
      {"unpack200 produced nothing", P2Writer().raw(fileEntry("p", "not packed", "2")).bytes(), kFakeUnpack200Path,
       101, "\t[ExtractArchiveFile] ERROR: unpack200 (" + dest_ + "/p) does not exist!\n", {"earlier.txt", "p.p2"}},
      {"unpack200 not there", P2Writer().pack200("p", "x").bytes(), "/nonexistent/unpack200", 101,
       "\t[ExtractArchiveFile] ERROR: unpack200 (" + dest_ + "/p) does not exist!\n", {"earlier.txt", "p.p2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = extract(c.bytes, ArchiveKey{}, c.unpack200);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(contains(r.out, c.line)) << r.out;
    EXPECT_EQ(listDir(dest_), c.left);
    removeTree(dest_);
    SetUp();
  }
  ProcessResult missing = forkAndCapture([&] { return extractArchive(nullptr, root_.sub("none.p2"), dest_, key()); });
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(contains(missing.out, "[ExtractArchive] Failed to extract archive - couldn't open file " +
                                        root_.sub("none.p2") + "\n"))
      << missing.out;
}

// The tail's embedded files, one entry per call on the tail stream.
class EmbeddedFileTest : public ExtractArchiveTest {
 protected:
  // Runs calls of extractArchiveFileIgnoreSignature on a file holding bytes,
  // in a child; its exit status is the results of up to four calls, two bits
  // each (0 kHandled, 1 kFailed, 3 kEnd), so one call's status is 0 or 1 as
  // long as the entry does not end.
  ProcessResult extractEmbedded(const std::string& bytes, int calls, const ArchiveKey& key) {
    writeFile(tail_, bytes);
    return forkAndCapture([&] {
      FILE* stream = fopen(tail_.c_str(), "rb");
      int results = 0;
      for (int i = 0; i < calls; ++i) {
        const EntryResult result =
            extractArchiveFileIgnoreSignature(kLzmaAlonePath, kFakeUnpack200Path, dest_, stream, key);
        // Handled, handled, end, handled packs to 3 << 4, that is 48. An exit status keeps 8 bits,
        // which is why four calls are the most.
        results |= code(result) << (2 * i);
      }
      return results;
    });
  }
  static int code(EntryResult result) {
    switch (result) {
      case EntryResult::kHandled:
        return 0;
      case EntryResult::kFailed:
        return 1;
      case EntryResult::kEnd:
        return 3;
    }
    return 2;
  }
  static int results(std::initializer_list<EntryResult> each) {
    int packed = 0, shift = 0;
    // The comma keeps both steps in the loop body, so the shift grows by 2 as in extractEmbedded.
    for (EntryResult r : each) packed |= code(r) << shift, shift += 2;
    return packed;
  }

  std::string tail_ = root_.sub("tail");
};

TEST_F(EmbeddedFileTest, EntriesFollowOneAnother) {
  // The block in the middle gives kEnd and makes no file, but the stream is then past it, and the
  // next call goes on with "after".
  const std::string bytes = fileEntry("lzma64", "tool") + fileEntry("splash.png", "png") +
                            signatureBlock(3, "ABCD") + fileEntry("after", "x");
  ProcessResult r = extractEmbedded(bytes, 4, key());
  EXPECT_EQ(r.exitCode, results({EntryResult::kHandled, EntryResult::kHandled, EntryResult::kEnd,
                                   EntryResult::kHandled})) << r.out;
  EXPECT_EQ(readFile(dest_ + "/lzma64") + readFile(dest_ + "/splash.png") + readFile(dest_ + "/after"),
            "toolpngx");
  EXPECT_FALSE(pathExists(dest_ + "/qvArcSpBlock_DigitalSignature1"));
  EXPECT_TRUE(contains(r.out, "\t[ExtractArchiveFile] Extracting to " + dest_ + "/lzma64\n"));

  ProcessResult atEnd = extractEmbedded("", 1, key());
  EXPECT_EQ(atEnd.exitCode, results({EntryResult::kEnd}));
}

TEST_F(EmbeddedFileTest, LzmaWrappedArchiveIsVerifiedAndUnpacked) {
  const std::string signedArchive = P2Writer().folder("bin").file("bin/unpack200", "u").pack200("lib/rt.jar", "rt")
                                        .signedWith(testKey4096());
  // The name is peeled from the right: .l2 asks for decompression to y.p2, and .p2 for extraction
  // as an archive. The entry behind it shows that the stream stands right after the wrapped data.
  ProcessResult r = extractEmbedded(fileEntry("y.p2.l2", lzmaCompress(signedArchive)) + fileEntry("next", "n"), 2,
                                    key());
  EXPECT_EQ(r.exitCode, results({EntryResult::kHandled, EntryResult::kHandled})) << r.out;
  EXPECT_EQ(listDir(dest_), (std::vector<std::string>{"bin", "earlier.txt", "lib", "next"}));
  EXPECT_EQ(readFile(dest_ + "/lib/rt.jar"), "rt");
  for (const char* line : {"\t[ExtractArchiveFile] Requires un-LZMA\n", "\t[ExtractArchiveFile] Finished decompressing\n",
                           "\t[ExtractArchiveFile] Starting un-p2Archiving\n",
                           "[ExtractArchive] Archive signature verified.\n",
                           "\t[ExtractArchiveFile] Finished un-archiving\n"}) {
    EXPECT_TRUE(contains(r.out, line)) << line;
  }
  EXPECT_TRUE(contains(r.out, "\t[ExtractArchiveFile] Created outpath " + dest_ + "/y.p2 and spawning\n"));

  // A plain LZMA-wrapped file ends decompressed, the ".l2" file removed.
  ProcessResult plain = extractEmbedded(fileEntry("notes.txt.l2", lzmaCompress("some notes")), 1, key());
  EXPECT_EQ(plain.exitCode, 0) << plain.out;
  EXPECT_EQ(readFile(dest_ + "/notes.txt"), "some notes");
  EXPECT_FALSE(pathExists(dest_ + "/notes.txt.l2"));
}

TEST_F(EmbeddedFileTest, FailuresGiveOne) {
  std::string damaged = P2Writer().file("x", "payload").signedWith(testKey4096());
  // Byte 5 is the 0 byte that ends the length field "7", behind the type field (2 bytes) and the
  // name field (2 bytes). Turned into 1 it lets the field run on to the next 0 byte, so the
  // entries no longer read as they were signed.
  damaged[5] ^= 0x01;
  const struct {
    const char* what;
    std::string bytes;
    ArchiveKey key;
    // Only the archive that fails its check empties the destination. A plain entry that fails
    // leaves earlier.txt, and with data cut short also the part already written.
    std::vector<std::string> left;
  } cases[] = {
      {"data end early", stringField("0") + stringField("jre.p2.l2") + intField(100) + "short", ArchiveKey{},
       {"earlier.txt", "jre.p2.l2"}},
      {"refused path", fileEntry("../up", "x"), ArchiveKey{}, {"earlier.txt"}},
      {"archive inside fails its check", fileEntry("y.p2.l2", lzmaCompress(damaged)), key(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = extractEmbedded(c.bytes, 1, c.key);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(listDir(dest_), c.left);
    EXPECT_EQ(listDir(root_.path()), (std::vector<std::string>{"dest", "tail"}));
    removeTree(dest_);
    SetUp();
  }
}

TEST_F(EmbeddedFileTest, SignatureOffsetIsInAndOut) {
  writeFile(tail_, P2Writer().file("x", "1").signedWith(testKey4096()));
  ProcessResult r = forkAndCapture([&] {
    FILE* stream = fopen(tail_.c_str(), "rb");
    // An offset of 5 counts as a signature block already found, so the call must give kEnd with
    // the stream still at 0.
    long offset = 5;
    std::string text;
    auto next = [&] { return extractArchiveFileCheckSignature(nullptr, nullptr, dest_, stream, &offset, &text, key()); };
    // An offset already set: nothing is read.
    if (next() != EntryResult::kEnd || ftell(stream) != 0) return 10;
    offset = -1;
    if (next() != EntryResult::kHandled) return 11;
    if (next() != EntryResult::kEnd) return 12;
    // The block starts at 7, after 2 bytes of type, 2 of name, 2 of length and 1 of data; the text
    // is the signature's 1024 hex digits.
    if (offset != 7 || text.size() != 1024) return 13;
    return next() == EntryResult::kEnd ? 0 : 14;
  });
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

}  // namespace
