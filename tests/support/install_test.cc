#include "support/install.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "tests/fixtures/capture.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Positions are zero-based though occurrences count from 1: in "a-b-c" the second '-' is at index
// 3. Occurrence 0 and one past the last both give -1.
TEST(IndexOfTest, CountsOccurrencesFromOne) {
  EXPECT_EQ(indexOf("a-b-c", '-', 1), 1);
  EXPECT_EQ(indexOf("a-b-c", '-', 2), 3);
  EXPECT_EQ(indexOf("a-b-c", '-', 3), -1);
  EXPECT_EQ(indexOf("a-b-c", '-', 0), -1);
  EXPECT_EQ(lastIndexOf("/a/b", '/'), 2);
  EXPECT_EQ(lastIndexOf("ab", '/'), -1);
}

// The name is the text between the first and second '-', the version the text between the second
// and third. So "Quolvane-My-App-3-complete" has the name "My", which equals neither "App" nor
// "My-App".
TEST(AppFolderNameTest, NameAndVersionFields) {
  static const struct {
    const char* folder;
    const char* wanted;
    bool matches;
    long version;
  } cases[] = {
      {"Quolvane-App-2-complete", "App", true, 2},
      {"Quolvane-App-00000000010-complete", "App", true, 10},
      {"Quolvane-App-9-complete.plugin", "App", true, 9},  // text after the third '-' is ignored
      {"Other-App-5-x", "App", true, 5},                    // text before the first '-' too
      {"Quolvane-Apps-1-complete", "App", false, 1},
      {"Quolvane-app-1-complete", "App", false, 1},
      {"Quolvane-App", "App", false, -1},                   // fewer than two '-'
      {"Quolvane-App-7", "App", true, -1},                  // no third '-': no version
      {"Quolvane-App-x-complete", "App", true, 0},          // no digits: version 0
      {"Quolvane-App- 12a-complete", "App", true, 12},
      {"QuolvaneTemp-1700000000-5-app", "App", false, 5},
      {"Quolvane-My-App-3-complete", "My-App", false, -99}, // a name with '-' never matches
  };
  for (const auto& c : cases) {
    // checkAppFolderName returns 0 for a match, as strcmp does, so the result is compared with 0
    // before it is held against the flag.
    EXPECT_EQ(checkAppFolderName(c.folder, c.wanted) == 0, c.matches) << c.folder;
    // -99 marks a row whose version is not checked; it differs from -1, which is a real result
    // meaning that there is no version field.
    if (c.version != -99) {
      EXPECT_EQ(pickVersionFromAppFolderName(c.folder), c.version) << c.folder;
    }
  }
  EXPECT_EQ(checkAppFolderName("NoDashes", "App"), -1);
}

TEST(PickLatestTest, ChoosesHighestNumericVersion) {
  static const struct {
    std::vector<std::string> entries;
    const char* wanted;
    const char* chosen;  // null: none
  } cases[] = {
      {{"Quolvane-App-2-complete", "Quolvane-App-10-complete"}, "App", "Quolvane-App-10-complete"},
      {{"Quolvane-App-007-complete", "Quolvane-App-6-complete"}, "App", "Quolvane-App-007-complete"},
      {{"logs", "QVApps", "QVAppsSharedConfig", "QuolvaneTemp-1700000000-4-app"}, "App", nullptr},
      {{"Quolvane-My-App-3-complete"}, "My-App", nullptr},
      {{"Quolvane-App-5"}, "App", nullptr},  // no version field: -1, never chosen
      {{"Quolvane-App-x-complete"}, "App", "Quolvane-App-x-complete"},
      {{"Quolvane-Linux64JRE-00000000000-complete", "Quolvane-Quolvane-3-complete"}, "Linux64JRE",
       "Quolvane-Linux64JRE-00000000000-complete"},
      {{}, "App", nullptr},
  };
  for (const auto& c : cases) {
    TempDir master;
    for (const std::string& e : c.entries) makeDirs(master.sub(e));
    std::optional<std::string> got;
    capturedStdout([&] {
      got = pickAndAllocLatestFromMaster(master.path(), c.wanted);
    });
    if (c.chosen == nullptr) {
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      ASSERT_TRUE(got.has_value()) << c.chosen;
      EXPECT_EQ(*got, c.chosen);
    }
  }
}

TEST(PickLatestTest, FirstListedWinsATieAndLinesAreLogged) {
  TempDir master;
  for (const char* e : {"Quolvane-App-3-a", "Quolvane-App-03-b", "Quolvane-App-3-c", "Quolvane-App-1-d"}) {
    makeDirs(master.sub(e));
  }
  std::string first;
  for (const std::string& e : folderEntries(master.path())) {
    if (e.size() > 2 && pickVersionFromAppFolderName(e) == 3) {
      first = e;
      break;
    }
  }
  std::optional<std::string> got;
  std::string out = capturedStdout([&] {
    got = pickAndAllocLatestFromMaster(master.path(), "App");
  });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, first);
  EXPECT_NE(out.find("[PickFolder] Folder Quolvane-App-1-d matches App with version 1\n"), std::string::npos);
  EXPECT_NE(out.find("[PickFolder] Set latest to 3 " + first + "\n"), std::string::npos);
}

TEST(PickLatestTest, UnopenableMasterGivesNone) {
  EXPECT_FALSE(pickAndAllocLatestFromMaster("/nonexistent/master", "App").has_value());
}

// Types other than the two permanent ones, the empty one included, count as temporary, yet they
// share the home location with perm_user.
TEST(SharedDirectoryTest, InstallTypesChooseOptOrTheRealUsersHome) {
  Sandbox sandbox;
  static const struct {
    const char* type;
    const char* line;
    bool opt;
  } cases[] = {{"perm_all", "Permanent install for all users\n", true},
               {"perm_user", "Permanent install for current user\n", false},
               {"", "Temporary install\n", false},
               {"temp", "Temporary install\n", false}};
  for (const auto& c : cases) {
    ProcessResult r = sandbox.capture([&]() {
      std::string dir = locateSharedDirectory(c.type);
      printf("RESULT=%s\n", dir.c_str());
      return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    if (c.opt) {
      EXPECT_NE(r.out.find("RESULT=/opt\n"), std::string::npos);
      // Without a HomeDir line in the output, the perm_all run is known not to have reported a
      // home folder at all.
      EXPECT_EQ(r.out.find("HomeDir"), std::string::npos);
    } else {
      // The captured run prints the home as homePath(), while the test itself looks at the folder
      // through homeDir().
      EXPECT_NE(r.out.find("HomeDir is " + sandbox.homePath() + "\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("RESULT=" + sandbox.homePath() + "/.Quolvane\n"), std::string::npos);
      EXPECT_TRUE(isDirectory(sandbox.homeDir() + "/.Quolvane"));
    }
  }
  // /opt is neither created nor tested for perm_all.
  EXPECT_TRUE(listDir(sandbox.optDir()).empty());
}

TEST(SharedDirectoryTest, ComesFromThePasswordDatabaseNotHome) {
  Sandbox sandbox;
  SandboxUser user = sandbox.addUser("qvthrowaway", 64123);
  sandbox.runAs(user);
  RunOptions options;
  options.extraEnv = {"HOME=/elsewhere"};
  ProcessResult r = sandbox.capture(
      [&]() {
        // HOME is set again right before the call, so the code under test surely sees the
        // misleading value, whatever environment the run was given.
        setenv("HOME", "/elsewhere", 1);
        printf("RESULT=%s\n", locateSharedDirectory("perm_user").c_str());
        return 0;
      },
      options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("RESULT=" + user.home + "/.Quolvane\n"), std::string::npos) << r.out;
  EXPECT_TRUE(isDirectory(user.home + "/.Quolvane"));
}

// Without a password database entry only a HOME that is an absolute path to
// a folder of the running user serves; a folder another user made (/tmp
// above all) would hand that user the install.
TEST(SharedDirectoryTest, WithoutAPasswordEntryOnlyTheUsersOwnHome) {
  Sandbox sandbox;
  const uid_t unlisted = 64125;
  // The user is filled in by hand and not through addUser, as this test needs an ID that the
  // password database does not list.
  SandboxUser nobody;
  nobody.name = "unlisted";
  nobody.uid = unlisted;
  nobody.gid = unlisted;
  TempDir own("qvownhome");
  chmod(own.path().c_str(), 0755);
  // Giving the folder to another user needs root rights; without them the test stops here, since
  // the accepted case depends on this ownership.
  ASSERT_EQ(chown(own.path().c_str(), unlisted, unlisted), 0);
  TempDir others("qvothershome");
  // Mode 0777 lets the unlisted user write here, so only the ownership of the folder can be the
  // reason for turning it down.
  chmod(others.path().c_str(), 0777);
  nobody.home = own.path();
  sandbox.runAs(nobody);
  static const struct {
    const char* what;
    std::string home;  // "-" for unset
    bool accepted;
  } cases[] = {
      {"own folder", own.path(), true},
      {"another user's open folder", others.path(), false},
      {"/tmp", "/tmp", false},
      {"relative", "relative/home", false},
      {"missing", own.path() + "/missing", false},
      {"unset", "-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = sandbox.capture([&]() {
      if (c.home == "-") {
        unsetenv("HOME");
      } else {
        setenv("HOME", c.home.c_str(), 1);
      }
      printf("RESULT=%s\n", locateSharedDirectory("perm_user").c_str());
      return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (c.accepted) {
      EXPECT_NE(r.out.find("RESULT=" + c.home + "/.Quolvane\n"), std::string::npos) << r.out;
    } else {
      // An empty return value prints as a bare "RESULT=" line, which tells a refusal apart from
      // any path.
      EXPECT_NE(r.out.find("RESULT=\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("No home folder for user 64125: no password database entry"), std::string::npos) << r.out;
    }
  }
  // Only the first case may leave something behind: .Quolvane in the user's own folder. The other
  // user's folder must stay empty, which shows that a refused home is not written to.
  EXPECT_TRUE(isDirectory(own.sub(".Quolvane")));
  EXPECT_TRUE(listDir(others.path()).empty());
}

}  // namespace
