// What a per-user install leaves to the other local users: nothing in it they
// can change, whatever umask the installing user runs with, nothing of a
// run's log and launch properties they can read, and no install at all in a
// home folder that is not the user's own.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/attacker.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

std::vector<std::string> gOffenders;

int checkMode(const char* path, const struct stat* info, int type, struct FTW*) {
  if (type != FTW_SL && (info->st_mode & 07022) != 0) {
    char mode[16];
    snprintf(mode, sizeof mode, "%04o", info->st_mode & 07777);
    gOffenders.push_back(std::string(mode) + " " + path);
  }
  return 0;
}

// Entries below root that group or others may write, or that carry
// set-user-ID, set-group-ID or sticky bits.
std::vector<std::string> openModesBelow(const std::string& root) {
  gOffenders.clear();
  nftw(root.c_str(), checkMode, 16, FTW_PHYS);
  return gOffenders;
}

TEST(PerUserInstallTest, OtherUsersCanChangeNothingWhateverTheUmask) {
  PackageSandbox box;
  // The user reaches the package and writes the GU's record here.
  chmod(box.work("").c_str(), 0777);
  SandboxUser owner = box.sandbox().addUser("qvowner", 41240);
  SandboxUser other = box.sandbox().addUser("qvother", 41241);
  box.sandbox().runAs(owner);
  box.beforeRun = [] {
    umask(0);
    return 0;
  };
  PackageBuilder builder;
  const std::string package = builder.build(box.work(""), box.work("TestApp-installer"));
  ProcessResult first = box.run(package);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_TRUE(box.record().present) << first.out;

  const std::string shared = owner.home + "/.Quolvane";
  EXPECT_EQ(openModesBelow(shared), std::vector<std::string>{});
  std::vector<std::string> installed = filesBelow(shared + "/Quolvane-TestApp");
  EXPECT_EQ(changesBy(box.sandbox(), other, shared), std::vector<std::string>{});

  box.sandbox().runAs(owner);
  ProcessResult second = box.run(package);
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_TRUE(box.record().present) << second.out;
  EXPECT_NE(second.out.find("[Extractor] Running without extraction now\n"), std::string::npos) << second.out;
  // The second launch added its log and launch properties files only.
  for (const std::string& f : filesBelow(shared + "/Quolvane-TestApp")) {
    if (std::find(installed.begin(), installed.end(), f) != installed.end()) continue;
    EXPECT_TRUE(f.rfind("logs/Wrapper-", 0) == 0 || f.find("/QVLaunchProperties-") != std::string::npos) << f;
  }
}

// A user without a password database entry whose HOME is a folder that
// another user made: the run ends before it creates anything there.
TEST(PerUserInstallTest, WithoutAPasswordEntryAHomeOfAnotherUserEndsTheRun) {
  PackageSandbox box;
  chmod(box.work("").c_str(), 0777);
  TempDir openHome("qvopenhome");
  chmod(openHome.path().c_str(), 01777);
  SandboxUser unlisted{"unlisted", 41242, 41242, openHome.path()};
  box.sandbox().runAs(unlisted);
  PackageBuilder builder;
  builder.jre = JreContent::kCustom;
  ProcessResult r = box.run(builder.build(box.work(""), box.work("TestApp-installer")), {}, "",
                            {"HOME=" + openHome.path()});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("No home folder for user 41242: no password database entry, and HOME (" + openHome.path() +
                       ") is no absolute path to a folder of that user\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(listDir(openHome.path()), std::vector<std::string>{});
  EXPECT_FALSE(box.record(300).present);
}

struct PrivateFilesCase {
  const char* name;
  bool allUsers;
  /// The run is the user's (else root's); for all users root installs first.
  bool asUser;
  /// Runs before have left the logs folder open (mode 0755).
  bool openedUpBefore;
};

const PrivateFilesCase kPrivateFilesCases[] = {
    {"PerUser", false, true, false},
    {"PerUserLogsFolderOpenedUpBefore", false, true, true},
    {"AllUsersRoot", true, false, false},
    {"AllUsersNonOwner", true, true, false},
};

void PrintTo(const PrivateFilesCase& c, std::ostream* os) { *os << c.name; }

class PrivateFilesTest : public ::testing::TestWithParam<PrivateFilesCase> {};

// Entries of a folder whose names begin with prefix, as paths.
std::vector<std::string> pathsStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> paths;
  for (const std::string& name : entriesStartingWith(folder, prefix)) paths.push_back(folder + "/" + name);
  return paths;
}

// The log files, the launch properties file and the folder that holds the
// logs are the running user's alone (files 0600, folder 0700): a second user
// reads no secret from the command line in the log.
TEST_P(PrivateFilesTest, OnlyTheirUserReadsLogsAndLaunchProperties) {
  const PrivateFilesCase& c = GetParam();
  PackageSandbox box;
  chmod(box.work("").c_str(), 0777);
  SandboxUser user = box.sandbox().addUser("qvowner", 41260);
  SandboxUser reader = box.sandbox().addUser("qvreader", 41261);
  SandboxUser root{"root", 0, 0, box.sandbox().homePath()};
  PackageBuilder builder;
  builder.tail.installType = c.allUsers ? "perm_all" : "perm_user";
  const std::string package = builder.build(box.work(""), box.work("TestApp-installer"));
  const std::string master = c.allUsers ? "/opt/Quolvane-TestApp" : user.home + "/.Quolvane/Quolvane-TestApp";
  if (c.allUsers || c.openedUpBefore) {
    box.sandbox().runAs(c.allUsers ? root : user);
    ProcessResult install = box.run(package);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    ASSERT_TRUE(box.record().present);
  }
  if (c.openedUpBefore) {
    box.sandbox().runAs(root);
    ASSERT_EQ(box.sandbox().run([&] { return chmod((master + "/logs").c_str(), 0755); }), 0);
  }
  box.sandbox().runAs(c.asUser ? user : root);
  ProcessResult r = box.run(package, {"--token=secret"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(box.record().present) << r.out;

  const bool nonOwner = c.allUsers && c.asUser;
  const std::string privateFolder = user.home + "/.Quolvane/Quolvane-TestApp/QVUserLaunch";
  const std::string logs = nonOwner ? privateFolder : master + "/logs";
  const std::string props = nonOwner ? privateFolder : master + "/Quolvane-Quolvane-00000000003-complete";
  const uid_t owner = c.asUser ? user.uid : 0;
  box.sandbox().runAs(root);
  ProcessResult seen = box.sandbox().capture([&]() -> int {
    std::vector<std::string> files = pathsStartingWith(logs, "Wrapper-");
    const size_t logCount = files.size();
    for (const std::string& file : pathsStartingWith(props, "QVLaunchProperties-")) files.push_back(file);
    printf("COUNTS %zu %zu\n", logCount, files.size() - logCount);
    auto check = [&](const std::string& path, unsigned mode) {
      struct stat info {};
      if (lstat(path.c_str(), &info) != 0 || (info.st_mode & 07777) != mode || info.st_uid != owner) {
        printf("PROBLEM %04o %u %s\n", static_cast<unsigned>(info.st_mode & 07777), static_cast<unsigned>(info.st_uid),
               path.c_str());
      }
    };
    check(logs, 0700);
    for (const std::string& file : files) check(file, 0600);
    for (size_t i = 0; i < logCount; ++i) {
      if (readFile(files[i]).find("--token=secret") != std::string::npos) printf("SECRET LOGGED\n");
    }
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(reader.gid) != 0 || setuid(reader.uid) != 0) _exit(5);
      if (DIR* listing = opendir(logs.c_str())) {
        closedir(listing);
        printf("PROBLEM listed %s\n", logs.c_str());
      }
      for (const std::string& file : files) {
        int fd = open(file.c_str(), O_RDONLY);
        if (fd >= 0) {
          close(fd);
          printf("PROBLEM read %s\n", file.c_str());
        }
      }
      fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 9;
  });
  ASSERT_EQ(seen.exitCode, 0) << seen.out << seen.err;
  std::vector<std::string> problems;
  std::istringstream lines(seen.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("PROBLEM ", 0) == 0) problems.push_back(line);
  }
  EXPECT_EQ(problems, std::vector<std::string>{}) << seen.out;
  EXPECT_NE(seen.out.find("SECRET LOGGED\n"), std::string::npos) << seen.out;
  // The install before left its files in the same folders, unless this run keeps its own.
  const bool installedThereBefore = (c.allUsers || c.openedUpBefore) && !nonOwner;
  EXPECT_NE(seen.out.find(std::string("COUNTS ") + (installedThereBefore ? "2 2" : "1 1") + "\n"), std::string::npos)
      << seen.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateFilesTest, ::testing::ValuesIn(kPrivateFilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
