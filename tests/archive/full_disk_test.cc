// Write errors on a real full file system: a small tmpfs mounted inside the
// sandbox's private mount namespace.

#include <sys/mount.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/p2archive.h"
#include "tests/fixtures/p2_writer.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/temp_dir.h"

namespace {

constexpr char kDiskOptions[] = "size=16k";
// Has to stay the same size as kDiskOptions asks for: the entry of kDiskBytes must fill the disk
// to the last byte.
constexpr size_t kDiskBytes = 16 * 1024;

TEST(FullDiskTest, AnEntryThatDoesNotFitFailsAndLeavesNoTruncatedFile) {
  const struct {
    const char* what;
    std::string entries;
    int expected;
    std::vector<std::string> left;
  } cases[] = {
      {"fits", fileEntry("small", std::string(100, 's')), 0, {"small"}},
      // Written straight through: the write itself comes up short.
      {"larger than the disk", fileEntry("big", std::string(3 * kDiskBytes, 'b')), 1, {}},
      // Buffered: the failure shows only when the file is flushed.
      {"small file on a full disk",
       fileEntry("fill", std::string(kDiskBytes, 'f')) + fileEntry("small", std::string(100, 's')), 1, {"fill"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new sandbox per case gives a mount that ends with it; mounting, extracting and listing
    // happen in the captured call, since the disk is visible only there.
    Sandbox sandbox;
    TempDir work("qvfull");
    const std::string disk = work.sub("disk");
    makeDirs(disk);
    writeFile(work.sub("tail"), c.entries);
    ProcessResult r = sandbox.capture([&] {
      // 90 keeps a failed mount apart from the results 0 and 1.
      if (mount("tmpfs", disk.c_str(), "tmpfs", 0, kDiskOptions) != 0) return 90;
      FILE* stream = fopen(work.sub("tail").c_str(), "rb");
      EntryResult result = EntryResult::kHandled;
      // Ends on kEnd after the last entry or on kFailed; the entries after a failed one are not
      // tried.
      while ((result = extractArchiveFileIgnoreSignature(nullptr, nullptr, disk, stream, ArchiveKey{})) ==
             EntryResult::kHandled) {
      }
      // What is left on the disk, as the exit status cannot carry it.
      for (const std::string& name : listDir(disk)) printf("left: %s\n", name.c_str());
      return result == EntryResult::kFailed ? 1 : 0;
    });
    EXPECT_EQ(r.exitCode, c.expected) << r.out << r.err;
    std::vector<std::string> left;
    for (size_t at = r.out.find("left: "); at != std::string::npos; at = r.out.find("left: ", at + 1)) {
      // 6 is the length of the search text: for the line "left: small" the cut takes the 5
      // characters before the line break.
      left.push_back(r.out.substr(at + 6, r.out.find('\n', at) - at - 6));
    }
    EXPECT_EQ(left, c.left) << r.out;
    if (c.expected == 1) {
      EXPECT_NE(r.out.find("\t[ExtractArchiveFile] ERROR: unable to write "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("(No space left on device)"), std::string::npos) << r.out;
    }
  }
}

TEST(FullDiskTest, AnArchiveWithAnEntryThatDoesNotFitFails) {
  Sandbox sandbox;
  TempDir work("qvfull");
  const std::string disk = work.sub("disk");
  makeDirs(disk);
  // 49152 bytes cannot fit on 16384, but the entry before them does. The archive lies beside the
  // mount, so it takes no room on the disk.
  writeFile(work.sub("a.p2"), P2Writer().file("one", "1").file("big", std::string(3 * kDiskBytes, 'b')).bytes());
  ProcessResult r = sandbox.capture([&] {
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, kDiskOptions) != 0) return 90;
    const int result = extractArchive(nullptr, work.sub("a.p2"), disk, ArchiveKey{});
    // The disk must be empty as well: the failed archive takes its good entry with it.
    return result == 1 && listDir(disk).empty() ? 0 : 1;
  });
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[ExtractArchive] Quolvane will disregard this update.\n"), std::string::npos) << r.out;
  EXPECT_FALSE(pathExists(work.sub("a.p2")));
}

}  // namespace
