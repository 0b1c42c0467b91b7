// App folder names, temp folders, moves and copies.
#include "runner/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>

#include "tests/runner/full_fs.h"
#include "tests/fixtures/capture.h"
#include "tests/fixtures/package_run.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(AppFolderNames, AppFolder) {
  EXPECT_EQ(makeAppFolder("/m", "Quolvane", "00000000000"), "/m/Quolvane-Quolvane-00000000000-complete");
  // A master folder with a trailing slash must not yield a double slash.
  EXPECT_EQ(makeAppFolder("/m/", "Linux64JRE", "00000000012"), "/m/Quolvane-Linux64JRE-00000000012-complete");
}

TEST(AppFolderNames, TempFolderCountsEveryListedEntry) {
  TempDir master;
  makeDirs(master.sub("a"));
  writeFile(master.sub("b"), "");
  std::regex form(master.path() + "/QuolvaneTemp-([0-9]+)-([0-9]+)-app");
  std::smatch match;
  // Taken before the call, so the second in the name can be equal or later, never earlier.
  long before = static_cast<long>(time(nullptr));
  // The last two arguments leave no trace in the name: the pattern has room for the second, the
  // count and "app" only.
  std::string path = makeAppTempFolder(master.path(), "x", "y");
  ASSERT_TRUE(std::regex_match(path, match, form)) << path;
  EXPECT_GE(std::stol(match[1]), before);
  EXPECT_EQ(match[2], "4");  // ".", "..", a, b
  // This function only makes up a name; createAppTempFolder is the one that also creates the
  // folder.
  EXPECT_FALSE(pathExists(path));
  // A master folder that cannot be listed counts as 0 entries, not even "." and "..".
  std::string unlisted = makeAppTempFolder(master.sub("missing"), "x", "y");
  EXPECT_TRUE(std::regex_match(unlisted, match, std::regex(".*/QuolvaneTemp-[0-9]+-0-app")));
}

TEST(CreateAppTempFolder, NeverSharesAFolderWithinOneSecond) {
  TempDir master;
  std::string seen;
  // Enough folders to cover several seconds' worth of clashes.
  std::vector<std::string> made;
  for (int i = 0; i < 20; ++i) {
    TempFolder folder = createAppTempFolder(master.path());
    ASSERT_TRUE(folder.created);
    made.push_back(folder.path);
    EXPECT_TRUE(std::regex_match(folder.path, std::regex(".*/QuolvaneTemp-[0-9]+-[0-9]+-app")));
  }
  // Sorting puts equal paths side by side, so adjacent_find reaching the end proves that all 20
  // differ.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end());
  EXPECT_EQ(listDir(master.path()).size(), 20u);
}

TEST(CreateAppTempFolder, TakesTheNextCountWhenTheNameExists) {
  TempDir master;
  // Occupy the names the next call would take for this second and the next.
  long now = static_cast<long>(time(nullptr));
  // Two seconds are covered because the clock may tick between reading it here and the call below.
  // Both names carry 4, the count the call will start from: 2 dot entries plus these 2 folders.
  // That name is taken in either second, so the call has to move on to 5.
  for (long second = now; second <= now + 1; ++second) {
    makeDirs(master.path() + "/QuolvaneTemp-" + std::to_string(second) + "-4-app");
  }
  // Entry count now: ".", "..", and the two folders.
  TempFolder folder = createAppTempFolder(master.path());
  ASSERT_TRUE(folder.created);
  EXPECT_TRUE(std::regex_match(folder.path, std::regex(".*/QuolvaneTemp-[0-9]+-5-app"))) << folder.path;
}

TEST(CreateAppTempFolder, ReportsAMasterFolderThatCannotHoldIt) {
  TempDir dir;
  TempFolder folder = createAppTempFolder(dir.sub("missing/master"));
  EXPECT_FALSE(folder.created);
  // The path is filled in even on failure, so callers must go by created and not by whether the
  // path is empty.
  EXPECT_NE(folder.path.find("QuolvaneTemp-"), std::string::npos);
}

TEST(DoRename, SucceedsAtOnce) {
  TempDir dir;
  makeDirs(dir.sub("from/sub"));
  writeFile(dir.sub("from/sub/f"), "x");
  std::string out = capturedStdout([&] { doRename(dir.sub("from"), dir.sub("to")); });
  EXPECT_EQ(countOf(out, "[Rename] Could not rename"), 0);
  EXPECT_NE(out.find("[Extractor] Working dir is '"), std::string::npos);
  EXPECT_NE(out.find("[Rename] File '" + dir.sub("from") + "' renamed to '" + dir.sub("to") + "'\n"), std::string::npos);
  EXPECT_EQ(readFile(dir.sub("to/sub/f")), "x");
  EXPECT_FALSE(pathExists(dir.sub("from")));
}

struct MoveCase {
  const char* name;
  /// The target holds an installed folder already.
  bool targetStands;
  /// from lies on a file system of its own, so no rename can move it.
  bool acrossFileSystems;
};

const MoveCase kMoveCases[] = {
    {"OntoAnInstalledFolder", true, false},
    {"AcrossFileSystems", false, true},
    {"AcrossFileSystemsOntoAnInstalledFolder", true, true},
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

// An installed folder is never written into, whichever way the move goes;
// a copy lands in a new name beside the target and comes into place by one
// rename. The temp folder is gone either way.
TEST_P(MoveTest, NeverWritesIntoAnInstalledFolder) {
  const MoveCase& c = GetParam();
  TempDir dir;
  const std::string master = dir.sub("master");
  const std::string other = dir.sub("other");
  const std::string to = master + "/Quolvane-Linux64JRE-2-complete";
  makeDirs(master);
  makeDirs(other);
  makeDirs(dir.sub("unused"));
  if (c.targetStands) {
    makeDirs(to + "/lib/server");
    writeFile(to + "/lib/server/libjvm.so", "installed");
    writeFile(to + "/release", "installed");
  }
  const auto installed = fileIdentities(to);
  std::string out = dir.sub("out");
  int status = runOnOwnFileSystem(c.acrossFileSystems ? other : dir.sub("unused"), "1m", [&] {
    TempFolder from = createAppTempFolder(c.acrossFileSystems ? other : master);
    if (!from.created) return 10;
    makeDirs(from.path + "/lib/server");
    writeFile(from.path + "/lib/server/libjvm.so", "unpacked");
    writeFile(from.path + "/release", "unpacked");
    writeFile(out + ".from", from.path);
    writeFile(out, capturedStdout([&] { doRename(from.path, to); }));
    if (pathExists(from.path)) return 11;
    return 0;
  });
  ASSERT_EQ(status, 0);
  const std::string log = readFile(out);
  const std::string from = readFile(out + ".from");
  EXPECT_EQ(entriesStartingWith(master, "QuolvaneTemp-"), std::vector<std::string>{}) << log;
  if (c.targetStands) {
    EXPECT_EQ(fileIdentities(to), installed) << log;
    EXPECT_EQ(readFile(to + "/lib/server/libjvm.so"), "installed");
    EXPECT_NE(log.find("[Rename] Folder '" + to + "' exists already, keeping it and removing '" + from + "'\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(countOf(log, "[Rename] Could not rename"), 0) << log;
    EXPECT_EQ(countOf(log, "[Rename] Can do no better than a copy"), 0) << log;
    return;
  }
  // Eleven attempts, then the copy into a temp folder of the target's folder.
  EXPECT_EQ(countOf(log, "[Rename] Could not rename '" + from + "' to '" + to + "' [18]\n"), 10) << log;
  EXPECT_NE(log.find("[Rename] [FAIL] Could not rename '" + from + "' to '" + to + "' [18]\n"), std::string::npos);
  EXPECT_NE(log.find("[Rename] Can do no better than a copy on this filesystem\n"), std::string::npos);
  std::smatch copy;
  ASSERT_TRUE(std::regex_search(log, copy, std::regex("\\[Rename\\] Created folder (" + master + "/QuolvaneTemp-[0-9]+-[0-9]+-app)\n")))
      << log;
  EXPECT_NE(log.find("[Rename] Copied " + from + " to " + copy[1].str() + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[Rename] File '" + copy[1].str() + "' renamed to '" + to + "'\n"), std::string::npos) << log;
  EXPECT_EQ(readFile(to + "/lib/server/libjvm.so"), "unpacked");
  EXPECT_EQ(filesBelow(to), (std::vector<std::string>{"lib/server/libjvm.so", "release"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever status a run ends with, the temp folders it made and did not
// move into place are gone; the moved one stays.
TEST(TempFolders, NoneOutlivesTheProcess) {
  for (int status : {0, 1, 99, 101}) {
    SCOPED_TRACE(status);
    TempDir master;
    ProcessResult r = forkAndCapture([&]() -> int {
      TempFolder moved = createAppTempFolder(master.path());
      TempFolder left = createAppTempFolder(master.path());
      makeDirs(left.path + "/lib/server");
      writeFile(left.path + "/lib/server/libjvm.so", "x");
      doRename(moved.path, master.sub("Quolvane-Quolvane-3-complete"));
      exit(status);
    });
    EXPECT_EQ(r.exitCode, status) << r.out;
    EXPECT_EQ(listDir(master.path()), std::vector<std::string>{"Quolvane-Quolvane-3-complete"}) << r.out;
    EXPECT_NE(r.out.find("[Extractor] Removing temp folder " + master.path() + "/QuolvaneTemp-"), std::string::npos)
        << r.out;
  }
}

TEST(CopyFolder, CopiesTheWholeTree) {
  TempDir dir;
  makeDirs(dir.sub("from/a/b"));
  makeDirs(dir.sub("from/empty"));
  writeFile(dir.sub("from/.x"), "hidden");
  writeFile(dir.sub("from/a/b/exact"), std::string(50000, 'e'));
  writeFile(dir.sub("from/a/big"), std::string(123457, 'b'));
  writeFile(dir.sub("from/zero"), "");
  symlink("a/big", dir.sub("from/link").c_str());
  makeDirs(dir.sub("to"));
  std::string out = capturedStdout([&] { EXPECT_EQ(copyFolder(dir.sub("from"), dir.sub("to")), 0); });
  EXPECT_EQ(readFile(dir.sub("to/.x")), "hidden");
  EXPECT_EQ(readFile(dir.sub("to/a/b/exact")), std::string(50000, 'e'));
  EXPECT_EQ(readFile(dir.sub("to/a/big")), std::string(123457, 'b'));
  EXPECT_EQ(readFile(dir.sub("to/zero")), "");
  EXPECT_TRUE(isDirectory(dir.sub("to/empty")));
  struct stat info{};
  ASSERT_EQ(lstat(dir.sub("to/link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));  // links are followed
  EXPECT_NE(out.find("[CopyFolder] Copying DIR " + dir.sub("to/a") + "\n"), std::string::npos);
  EXPECT_NE(out.find("[CopyFolder] Copying FILE " + dir.sub("to/.x") + "\n"), std::string::npos);
}

// A copied Java home keeps helper programs outside bin executable, but a
// copy never carries set-user-ID, set-group-ID, sticky or write bits for
// group and others: a root run copies files other users own.
TEST(CopyFolder, KeepsPermissionBitsButNoneThatHandOverRights) {
  TempDir dir;
  static const struct {
    const char* name;
    int source;
    int copy;
  } cases[] = {
      {"jspawnhelper", 0755, 0755}, {"private", 0600, 0600}, {"setuid", 04755, 0755}, {"setgid", 02755, 0755},
      {"sticky", 01755, 0755},      {"open", 0777, 0755},    {"shared", 0666, 0644},
  };
  makeDirs(dir.sub("from/lib"));
  makeDirs(dir.sub("from/tmp"));
  chmod(dir.sub("from/tmp").c_str(), 01777);
  for (const auto& c : cases) {
    writeFile(dir.sub(std::string("from/lib/") + c.name), "#!/bin/sh\n");
    chmod(dir.sub(std::string("from/lib/") + c.name).c_str(), static_cast<mode_t>(c.source));
  }
  makeDirs(dir.sub("to"));
  capturedStdout([&] { EXPECT_EQ(copyFolder(dir.sub("from"), dir.sub("to")), 0); });
  for (const auto& c : cases) {
    struct stat info{};
    ASSERT_EQ(stat(dir.sub(std::string("to/lib/") + c.name).c_str(), &info), 0) << c.name;
    EXPECT_EQ(info.st_mode & 07777, static_cast<unsigned>(c.copy)) << c.name;
  }
  struct stat folder{};
  ASSERT_EQ(stat(dir.sub("to/tmp").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
}

// Relative links of the copied tree are read from their own folders, as
// the kernel reads them, whatever the working folder holds at the same
// relative places.
TEST(CopyFolder, RelativeLinksAreReadFromTheirOwnFolder) {
  TempDir dir;
  makeDirs(dir.sub("jdk/lib/server"));
  makeDirs(dir.sub("jdk/bin"));
  makeDirs(dir.sub("conf/security"));
  writeFile(dir.sub("jdk/lib/server/libjvm.so"), "the library");
  writeFile(dir.sub("conf/security/java.security"), "the policy");
  symlink("../lib/server/libjvm.so", dir.sub("jdk/bin/libjvm.so").c_str());
  symlink("../../conf/security", dir.sub("jdk/lib/security").c_str());
  makeDirs(dir.sub("cwd/a/lib/server"));
  writeFile(dir.sub("cwd/a/lib/server/libjvm.so"), "a decoy");
  makeDirs(dir.sub("cwd/a/b"));
  makeDirs(dir.sub("cwd/conf/security"));
  writeFile(dir.sub("cwd/conf/security/java.security"), "a decoy");
  makeDirs(dir.sub("to"));
  {
    WorkingFolder cwd(dir.sub("cwd/a/b"));
    ASSERT_TRUE(cwd.entered());
    capturedStdout([&] { EXPECT_EQ(copyFolder(dir.sub("jdk"), dir.sub("to")), 0); });
  }
  EXPECT_EQ(readFile(dir.sub("to/bin/libjvm.so")), "the library");
  EXPECT_EQ(readFile(dir.sub("to/lib/security/java.security")), "the policy");
}

// Links that would make the copy go round for ever: a folder that links
// outside the tree to a folder holding a link back to itself, and one that
// links to the folder above the tree, which holds the tree and the
// destination.
TEST(CopyFolder, CyclesThroughLinksOutsideTheTreeEnd) {
  TempDir dir;
  makeDirs(dir.sub("outside"));
  writeFile(dir.sub("outside/o"), "outside");
  symlink(dir.sub("outside").c_str(), dir.sub("outside/again").c_str());
  makeDirs(dir.sub("above/from"));
  makeDirs(dir.sub("above/to"));
  writeFile(dir.sub("above/a"), "above");
  symlink(dir.sub("outside").c_str(), dir.sub("above/from/ext").c_str());
  symlink(dir.sub("above").c_str(), dir.sub("above/from/top").c_str());
  std::string out = capturedStdout([&] { EXPECT_EQ(copyFolder(dir.sub("above/from"), dir.sub("above/to")), 0); });
  EXPECT_EQ(readFile(dir.sub("above/to/ext/o")), "outside");
  EXPECT_FALSE(pathExists(dir.sub("above/to/ext/again")));
  EXPECT_EQ(readFile(dir.sub("above/to/top/a")), "above");
  EXPECT_EQ(listDir(dir.sub("above/to/top")), std::vector<std::string>{"a"});
  for (const char* link : {"from/ext/again", "from/top/from", "from/top/to"}) {
    EXPECT_NE(out.find("[CopyFolder] Not following link " + dir.sub("above/") + link + " back into the copied tree\n"),
              std::string::npos)
        << link << out;
  }
}

// A pipe would block the copy for ever: only regular files are copied.
TEST(CopyFolder, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  makeDirs(dir.sub("from"));
  ASSERT_EQ(mkfifo(dir.sub("from/pipe").c_str(), 0600), 0);
  makeDirs(dir.sub("to"));
  // In a child, which ends at its time limit should it block.
  ProcessResult r = forkAndCapture([&] { return copyFolder(dir.sub("from"), dir.sub("to")); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("[CopyFolder] *************************** Unable to open source file for copy " +
                       dir.sub("from/pipe") + "\n"),
            std::string::npos)
      << r.out;
}

TEST(CopyFolder, FirstFailureEndsTheCopy) {
  TempDir dir;
  makeDirs(dir.sub("from"));
  writeFile(dir.sub("from/f"), "data");
  makeDirs(dir.sub("from/sub"));
  writeFile(dir.sub("from/sub/g"), "data");
  struct Case {
    const char* what;
    std::function<void(const std::string& to)> prepare;
    std::string from;
    int result;
    const char* line;
  };
  const Case cases[] = {
      {"no source folder", [](const std::string&) {}, dir.sub("missing"), 1, "[CopyFolder] SourceDir from '"},
      {"destination file unopenable", [](const std::string& to) { makeDirs(to + "/f/blocker"); }, dir.sub("from"), 1,
       "Unable to open destination file for copy"},
      {"sub-folder not creatable", [](const std::string& to) { writeFile(to + "/sub", "file in the way"); },
       dir.sub("from"), -1, "(could not create target folder)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string to = dir.sub("to" + std::to_string(n++));
    makeDirs(to);
    c.prepare(to);
    std::string out = capturedStdout([&] { EXPECT_EQ(copyFolder(c.from, to), c.result); });
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

TEST(CopyFile, ReportsWhetherTheCopyIsWhole) {
  TempDir dir;
  writeFile(dir.sub("src"), std::string(70000, 's'));
  struct Case {
    const char* what;
    std::string from;
    std::string to;
    bool copied;
    const char* line;
  };
  const Case cases[] = {
      {"copied", dir.sub("src"), dir.sub("dst"), true, "[Extractor] Copying FILE "},
      {"no source", dir.sub("none"), dir.sub("dst2"), false,
       "[Extractor] *************************** Unable to open source file for copy "},
      {"no destination folder", dir.sub("src"), dir.sub("no/dst"), false,
       "[Extractor] *************************** Unable to open destination file for copy "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = capturedStdout([&] { EXPECT_EQ(copyFile(c.from, c.to), c.copied); });
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
  EXPECT_EQ(readFile(dir.sub("dst")), std::string(70000, 's'));
}

TEST(CopyWriteErrors, FullFileSystem) {
  TempDir dir;
  makeDirs(dir.sub("src"));
  writeFile(dir.sub("src/f"), std::string(70000, 's'));
  makeDirs(dir.sub("full"));
  int status = runOnFullFileSystem(dir.sub("full"), [&] {
    makeDirs(dir.sub("full/to"));
    std::string out = capturedStdout([&] {
      if (copyFile(dir.sub("src/f"), dir.sub("full/f"))) _exit(1);
      if (copyFolder(dir.sub("src"), dir.sub("full/to")) != 1) _exit(2);
    });
    bool logged = out.find("[Extractor] *************************** Unable to write destination file for copy ") !=
                      std::string::npos &&
                  out.find("[CopyFolder] *************************** Unable to write destination file for copy ") !=
                      std::string::npos;
    return logged ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

TEST(PrintWorkingDir, RemovedFolder) {
  TempDir dir;
  makeDirs(dir.sub("gone"));
  std::string out;
  {
    WorkingFolder cwd(dir.sub("gone"));
    ASSERT_TRUE(cwd.entered());
    rmdir(dir.sub("gone").c_str());
    out = capturedStdout(printWorkingDir);
  }
  EXPECT_NE(out.find("[Extractor] Working dir is '(unknown)'\n"), std::string::npos);
}

}  // namespace
