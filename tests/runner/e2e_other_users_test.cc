// What a per-user install leaves to the other local users: nothing in it they
// can change, whatever umask the installing user runs with, and no install
// at all in a home folder that is not the user's own.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

}  // namespace
