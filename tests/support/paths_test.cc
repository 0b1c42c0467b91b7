#include "support/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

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
  std::string out;
  EXPECT_EQ(setPath(out, "/opt", "Quolvane-App", "logs"), "/opt/Quolvane-App/logs");
  EXPECT_EQ(setPath(out, "x"), "x");
  EXPECT_EQ(setPath(out, "a", "b", "c", "d", "e"), "a/b/c/d/e");
}

TEST(GetAbsoluteExeDirTest, CutsAtTheLastSlash) {
  EXPECT_EQ(getAbsoluteExeDir("/apps/X.app/Contents/MacOS/program"), "/apps/X.app/Contents/MacOS");
  EXPECT_EQ(getAbsoluteExeDir("program"), "");
  EXPECT_EQ(getAbsoluteExeDir("/program"), "");
  EXPECT_EQ(getAbsoluteExeDir("a/"), "a");
}

TEST(MakeDirTest, CreatesOneLevelAndSetsMode0777) {
  TempDir dir;
  mode_t old = umask(022);
  std::string fresh = dir.sub("fresh");
  EXPECT_EQ(makeDir(fresh), 0);
  EXPECT_EQ(modeOf(fresh), 0777);  // set explicitly, whatever the umask

  // An existing folder: 0 and its mode is left alone.
  chmod(fresh.c_str(), 0700);
  EXPECT_EQ(makeDir(fresh), 0);
  EXPECT_EQ(modeOf(fresh), 0700);

  EXPECT_EQ(makeDir(dir.sub("missing/child")), -1);
  EXPECT_FALSE(pathExists(dir.sub("missing")));

  // A file in the way: creating fails, and the file still gets mode 0777.
  writeFile(dir.sub("file"), "x", 0600);
  EXPECT_EQ(makeDir(dir.sub("file")), -1);
  EXPECT_EQ(modeOf(dir.sub("file")), 0777);

  // A link to a folder counts as the folder.
  symlink(fresh.c_str(), dir.sub("link").c_str());
  EXPECT_EQ(makeDir(dir.sub("link")), 0);
  umask(old);
}

TEST(ChmodTest, R755ChangesTheTreeButNeverFollowsLinksBelowIt) {
  TempDir dir;
  TempDir outside;
  makeDirs(dir.sub("tree/sub"));
  writeFile(dir.sub("tree/a"), "a", 0600);
  writeFile(dir.sub("tree/sub/b"), "b", 0600);
  writeFile(outside.sub("target"), "t", 0600);
  symlink(outside.sub("target").c_str(), dir.sub("tree/link").c_str());
  chmod(dir.sub("tree/sub").c_str(), 0700);

  testing::internal::CaptureStdout();
  chmodR755(dir.sub("tree"));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[ChMod] Executing chmod -R 755 \"" + dir.sub("tree") + "\"\n"), std::string::npos);
  for (const char* p : {"tree", "tree/a", "tree/sub", "tree/sub/b"}) EXPECT_EQ(modeOf(dir.sub(p)), 0755) << p;
  EXPECT_EQ(modeOf(outside.sub("target")), 0600);

  testing::internal::CaptureStdout();
  chmod777(dir.sub("tree/a"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("[ChMod] Executing chmod 777 \"" + dir.sub("tree/a") + "\""),
            std::string::npos);
  EXPECT_EQ(modeOf(dir.sub("tree/a")), 0777);
}

TEST(DoesFileExistTest, OpensForReading) {
  TempDir dir;
  writeFile(dir.sub("f"), "x");
  testing::internal::CaptureStdout();
  EXPECT_EQ(doesFileExist(dir.sub("f")), 1);
  EXPECT_EQ(doesFileExist(dir.path()), 1);  // a folder that opens counts
  EXPECT_EQ(doesFileExist(dir.sub("none")), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("File exists: " + dir.sub("f") + "\n"), std::string::npos);
  EXPECT_EQ(out.find("none"), std::string::npos);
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

  testing::internal::CaptureStdout();
  EXPECT_EQ(deleteFolder(dir.sub("top")), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(isDirectory(dir.sub("top")));  // the folder itself stays
  EXPECT_TRUE(listDir(dir.sub("top")).empty());
  EXPECT_EQ(readFile(other.sub("keep")), "keep");
  EXPECT_NE(out.find("Deleting DIR " + dir.sub("top/sub") + "\n"), std::string::npos);
  EXPECT_NE(out.find("Deleting FILE " + dir.sub("top/dirlink") + "\n"), std::string::npos);

  testing::internal::CaptureStdout();
  EXPECT_EQ(deleteFolder(dir.sub("absent")), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("[DeleteFolder] Deleting from '" + dir.sub("absent") +
                                                         "' is NULL\n"),
            std::string::npos);
}

}  // namespace
