#include "support/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/capture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Uses lstat, so a link reports its own mode and not that of its target. The mask keeps the
// permission bits together with setuid, setgid and sticky. A missing path gives -1, which no real
// mode can equal.
int modeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(PathcatTest, JoinRules) {
  static const struct {
    const char* base;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/master", "logs", "/master/logs"},
      {"/master/", "logs", "/master/logs"},  // no second '/'
      {"", "logs", "/logs"},                  // an empty base does not end in '/'
      {"/master", "", "/master/"},
      {"/master", "/abs", "/master//abs"},    // only the end of base is looked at
      {"rel", "a/b", "rel/a/b"},
  };
  for (const auto& c : cases) {
    std::string base = c.base;
    EXPECT_EQ(pathcat(base, c.name), c.joined) << c.base << " + " << c.name;
  }
  // One string serves all three calls: "x" must come back without anything left from the longer
  // path before it.
  std::string out;
  EXPECT_EQ(setPath(out, "/opt", "Quolvane-App", "logs"), "/opt/Quolvane-App/logs");
  EXPECT_EQ(setPath(out, "x"), "x");
  EXPECT_EQ(setPath(out, "a", "b", "c", "d", "e"), "a/b/c/d/e");
}

TEST(GetAbsoluteExeDirTest, CutsAtTheLastSlash) {
  EXPECT_EQ(getAbsoluteExeDir("/apps/X.app/Contents/MacOS/program"), "/apps/X.app/Contents/MacOS");
  EXPECT_EQ(getAbsoluteExeDir("program"), "");
  // The last slash is at index 0, so nothing stands before it and the result is empty, just as for
  // a name without a slash.
  EXPECT_EQ(getAbsoluteExeDir("/program"), "");
  EXPECT_EQ(getAbsoluteExeDir("a/"), "a");
}

TEST(MakeDirTest, CreatesOneLevelAndSetsMode0755) {
  TempDir dir;
  TempDir outside;
  mode_t old = umask(077);
  std::string fresh = dir.sub("fresh");
  std::string printed = capturedStdout([&] { EXPECT_EQ(makeDir(fresh), 0); });
  EXPECT_NE(printed.find("[ChMod] Executing chmod 755 \"" + fresh + "\"\n"), std::string::npos);
  EXPECT_EQ(modeOf(fresh), 0755);  // set explicitly, whatever the umask

  // An existing folder: 0 and its mode is left alone.
  chmod(fresh.c_str(), 0700);
  EXPECT_EQ(makeDir(fresh), 0);
  EXPECT_EQ(modeOf(fresh), 0700);

  EXPECT_EQ(makeDir(dir.sub("missing/child")), -1);
  EXPECT_FALSE(pathExists(dir.sub("missing")));

  // A file in the way: creating fails, and the file still gets mode 0755.
  writeFile(dir.sub("file"), "x", 0600);
  EXPECT_EQ(makeDir(dir.sub("file")), -1);
  EXPECT_EQ(modeOf(dir.sub("file")), 0755);

  // A link to a file in the way: what it points to keeps its mode.
  writeFile(outside.sub("target"), "t", 0600);
  symlink(outside.sub("target").c_str(), dir.sub("filelink").c_str());
  EXPECT_EQ(makeDir(dir.sub("filelink")), -1);
  EXPECT_EQ(modeOf(outside.sub("target")), 0600);

  // A link to a folder counts as the folder.
  symlink(fresh.c_str(), dir.sub("link").c_str());
  EXPECT_EQ(makeDir(dir.sub("link")), 0);
  umask(old);
}

TEST(ChmodTest, R755ChangesTheTreeButNeverFollowsLinks) {
  TempDir dir;
  TempDir outside;
  makeDirs(dir.sub("tree/sub"));
  writeFile(dir.sub("tree/a"), "a", 0600);
  writeFile(dir.sub("tree/sub/b"), "b", 0600);
  writeFile(outside.sub("target"), "t", 0600);
  makeDirs(outside.sub("folder"));
  chmod(outside.sub("folder").c_str(), 0700);
  writeFile(outside.sub("folder/inside"), "i", 0600);
  symlink(outside.sub("target").c_str(), dir.sub("tree/link").c_str());
  symlink(outside.sub("folder").c_str(), dir.sub("toplink").c_str());
  chmod(dir.sub("tree/sub").c_str(), 0700);

  std::string out = capturedStdout([&] {
    chmodR755(dir.sub("tree"));
    chmodR755(dir.sub("toplink"));
  });
  EXPECT_NE(out.find("[ChMod] Executing chmod -R 755 \"" + dir.sub("tree") + "\"\n"), std::string::npos);
  for (const char* p : {"tree", "tree/a", "tree/sub", "tree/sub/b"}) EXPECT_EQ(modeOf(dir.sub(p)), 0755) << p;
  EXPECT_EQ(modeOf(outside.sub("target")), 0600);
  EXPECT_EQ(modeOf(outside.sub("folder")), 0700);  // not even a link given as the top
  EXPECT_EQ(modeOf(outside.sub("folder/inside")), 0600);

  chmod(dir.sub("tree/a").c_str(), 0777);
  std::string printed = capturedStdout([&] {
    chmod755(dir.sub("tree/a"));
    chmod755(dir.sub("tree/link"));
  });
  EXPECT_NE(printed.find("[ChMod] Executing chmod 755 \"" + dir.sub("tree/a") + "\""), std::string::npos);
  EXPECT_EQ(modeOf(dir.sub("tree/a")), 0755);
  EXPECT_EQ(modeOf(outside.sub("target")), 0600);
}

TEST(OpenOrMakeDirAtTest, OpensRealFoldersOnly) {
  TempDir dir;
  TempDir outside;
  makeDirs(dir.sub("existing"));
  chmod(dir.sub("existing").c_str(), 0700);
  writeFile(dir.sub("file"), "x");
  symlink(outside.path().c_str(), dir.sub("link").c_str());
  symlink("/nonexistent", dir.sub("dangling").c_str());
  Fd top(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(top);
  mode_t old = umask(077);

  static const struct {
    const char* name;
    bool opens;
    int mode;  // afterwards, -1 for "not looked at"
  } cases[] = {
      {"fresh", true, 0755},     // created with 0755 whatever the umask
      {"existing", true, 0700},  // opened, its mode left alone
      {"file", false, -1},
      {"link", false, -1},       // never followed
      {"dangling", false, -1},   // nothing is made where it points
  };
  for (const auto& c : cases) {
    Fd folder;
    capturedStdout([&] { folder = openOrMakeDirAt(top.get(), c.name, dir.sub(c.name)); });
    EXPECT_EQ(static_cast<bool>(folder), c.opens) << c.name;
    if (c.mode >= 0) {
      EXPECT_EQ(modeOf(dir.sub(c.name)), c.mode) << c.name;
    }
  }
  umask(old);
  EXPECT_TRUE(listDir(outside.path()).empty());
  EXPECT_FALSE(pathExists("/nonexistent"));
}

TEST(DoesFileExistTest, OpensForReading) {
  TempDir dir;
  writeFile(dir.sub("f"), "x");
  std::string out = capturedStdout([&] {
    EXPECT_EQ(doesFileExist(dir.sub("f")), 1);
    EXPECT_EQ(doesFileExist(dir.path()), 1);  // a folder that opens counts
    EXPECT_EQ(doesFileExist(dir.sub("none")), 0);
  });
  EXPECT_NE(out.find("File exists: " + dir.sub("f") + "\n"), std::string::npos);
  EXPECT_EQ(out.find("none"), std::string::npos);
}

TEST(FolderEntriesTest, NamesEveryEntryButDotAndDotDot) {
  TempDir dir;
  makeDirs(dir.sub("sub"));
  writeFile(dir.sub(".hidden"), "x");
  writeFile(dir.sub("..."), "x");
  symlink("/nonexistent", dir.sub("dangling").c_str());
  std::vector<std::string> names = folderEntries(dir.path());
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"...", ".hidden", "dangling", "sub"}));
  EXPECT_TRUE(folderEntries(dir.sub("absent")).empty());
  EXPECT_TRUE(folderEntries(dir.sub(".hidden")).empty());  // a file lists nothing
}

TEST(DeleteFolderTest, EmptiesTheFolderWithoutFollowingLinks) {
  TempDir dir;
  TempDir other;
  makeDirs(dir.sub("top/sub/deeper"));
  writeFile(dir.sub("top/.a"), "hidden");
  writeFile(dir.sub("top/.hidden-long-name"), "hidden");
  writeFile(dir.sub("top/sub/deeper/f"), "f");
  writeFile(other.sub("keep"), "keep");
  symlink(other.path().c_str(), dir.sub("top/dirlink").c_str());
  symlink("/nonexistent", dir.sub("top/dangling").c_str());

  std::string out = capturedStdout([&] {
    EXPECT_EQ(deleteFolder(dir.sub("top")), 0);
  });
  EXPECT_TRUE(isDirectory(dir.sub("top")));  // the folder itself stays
  EXPECT_TRUE(listDir(dir.sub("top")).empty());
  EXPECT_EQ(readFile(other.sub("keep")), "keep");
  EXPECT_NE(out.find("Deleting DIR " + dir.sub("top/sub") + "\n"), std::string::npos);
  EXPECT_NE(out.find("Deleting FILE " + dir.sub("top/dirlink") + "\n"), std::string::npos);

  std::string printed = capturedStdout([&] { EXPECT_EQ(deleteFolder(dir.sub("absent")), 1); });
  EXPECT_NE(printed.find("[DeleteFolder] Deleting from '" + dir.sub("absent") + "' is NULL\n"), std::string::npos);
}

}  // namespace
