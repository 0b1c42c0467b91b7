// An install for all users is root's, and other local users use it without
// being able to change it: the installing user and a second user both launch
// it (their log and launch properties files go to a private folder of their
// own), an update goes through elevation, and the attacks of a second user
// on the root run gain nothing.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/elevation_online_fixtures.h"
#include "tests/support/package_builder.h"
#include "tests/support/package_run.h"

namespace {

const std::string kGuFolder = "Quolvane-Quolvane-00000000003-complete";
const std::string kJreFolder = "Quolvane-Linux64JRE-00000000002-complete";
const std::string kPlantedJreFolder = "Quolvane-Linux64JRE-99999999999-complete";
const uid_t kSecondUserId = 41235;

struct AllUsersRun : ElevatedRun {
  SandboxUser second = box.sandbox().addUser("qvsecond", kSecondUserId);
  SandboxUser root{"root", 0, 0, box.sandbox().homePath()};
  LocalHttpServer server;

  /// Runs the package last built as `who`, without building it again.
  ProcessResult runAgainAs(const SandboxUser& who) {
    box.sandbox().runAs(who);
    return box.run(package, {}, "", env);
  }
  /// A program of the second user's that records who ran it.
  std::string plant(const std::string& path) const {
    writeFile(path, "#!/bin/sh\nid -u >> '" + box.work("planted.log") + "'\n", 0755);
    if (chown(path.c_str(), kSecondUserId, kSecondUserId) != 0) ADD_FAILURE() << "chown " << path;
    return path;
  }
  void ownedBySecond(const std::string& folder) const {
    makeDirs(folder);
    if (chown(folder.c_str(), kSecondUserId, kSecondUserId) != 0) ADD_FAILURE() << "chown " << folder;
  }
  bool plantedRan() const { return pathExists(box.work("planted.log")); }
};

// The launches of `user` wrote their files into its private folder only,
// and the GU got one of those launch properties files.
void expectPrivateLaunch(const AllUsersRun& e, const SandboxUser& user, const GuRecord& gu, size_t launches) {
  const std::string own = privateLaunchFolder(user);
  struct stat folder {};
  ASSERT_EQ(lstat(own.c_str(), &folder), 0) << own;
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(folder.st_uid, user.uid);
  std::vector<std::string> properties = entriesStartingWith(own, "QVLaunchProperties-");
  EXPECT_EQ(properties.size(), launches);
  EXPECT_FALSE(entriesStartingWith(own, "Wrapper-").empty());
  ASSERT_TRUE(gu.present);
  bool handedOver = false;
  for (const std::string& p : properties) {
    handedOver = handedOver || std::find(gu.argv.begin(), gu.argv.end(), own + "/" + p) != gu.argv.end();
  }
  EXPECT_TRUE(handedOver) << "the GU got none of the files in " << own;
  EXPECT_EQ(entriesStartingWith(e.box.master(false) + "/" + kGuFolder, "QVLaunchProperties-"),
            std::vector<std::string>{});
}

TEST(AllUsersInstallTest, TheInstallingUserAndASecondUserLaunchIt) {
  AllUsersRun e;
  e.bin.addElevationStandIn("pkexec");
  const std::string master = e.box.master(false);

  ProcessResult first = e.run({});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(e.elevations().size(), 1u);
  // Made by the installing run, so that no user's launch has to.
  EXPECT_TRUE(pathExists(master + "/" + kJreFolder + "/bin/TestApp")) << first.out;
  expectPrivateLaunch(e, e.user, e.box.record(), 1);
  std::vector<std::string> installed = filesBelow(master);

  ProcessResult second = e.runAgainAs(e.second);
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  GuRecord secondGu = e.box.record();
  expectPrivateLaunch(e, e.second, secondGu, 1);
  EXPECT_EQ(secondGu.argv.at(0), "/opt/Quolvane-TestApp/" + kJreFolder + "/bin/TestApp");
  EXPECT_EQ(e.elevations().size(), 1u);
  EXPECT_EQ(filesBelow(master), installed);
  EXPECT_TRUE(hasLine(withoutLogPrefixes(second.out), "[Extractor] Logging to " + privateLaunchFolder(e.second) + "/" +
                                                          entriesStartingWith(privateLaunchFolder(e.second), "Wrapper-").at(0)))
      << second.out;
}

// An attack, then what the run must end with. `refusal` is the start of the
// line that names what a run as root would not start (empty: none).
struct Attack {
  ProcessResult result;
  int exitCode = 0;
  std::string refusal;
};

struct AttackCase {
  const char* name;
  std::function<Attack(AllUsersRun&)> attack;
};

void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.name; }

// An online package: the root run looks for a system java.
void makeOnline(AllUsersRun& e) {
  e.builder.tail.jreVersion.clear();
  e.builder.tail.appVersion.clear();
  e.builder.tail.updateUrl = e.server.base();
  e.server.serve("Quolvane-Linux64JRE-version.txt", "00000000007\n");
  e.server.serveFile("Quolvane-Linux64JRE-00000000007-archive.p2.l2", testRuntimeArchive(e.box.work("")));
}

// A Java home of the second user's in its own folder, for a PATH.
std::string plantJavaHome(AllUsersRun& e) {
  const std::string home = e.second.home + "/jdk";
  e.ownedBySecond(home + "/bin");
  e.ownedBySecond(home);
  e.plant(home + "/bin/java");
  e.plant(home + "/bin/unpack200");
  return home;
}

const AttackCase kAttacks[] = {
    // gksudo -k keeps the user's environment, PATH included (given twice:
    // a shell takes the last one).
    {"ElevatedRunIgnoresTheJavaOnTheUsersPath",
     [](AllUsersRun& e) {
       e.bin.addElevationStandIn("gksudo");
       makeOnline(e);
       const std::string home = plantJavaHome(e);
       e.env.push_back("PATH=" + home + "/bin:" + e.bin.path());
       Attack a;
       a.result = e.run({});
       EXPECT_TRUE(e.box.record().present) << a.result.out;
       EXPECT_TRUE(linesContaining(a.result.out, "'which java' returned '" + home).empty()) << a.result.out;
       return a;
     }},
};

class AllUsersAttackTest : public ::testing::TestWithParam<AttackCase> {};

TEST_P(AllUsersAttackTest, GainsNothing) {
  AllUsersRun e;
  Attack a = GetParam().attack(e);
  EXPECT_EQ(a.result.exitCode, a.exitCode) << a.result.out << a.result.err;
  if (!a.refusal.empty()) {
    bool refused = false;
    for (const std::string& line : linesContaining(withoutLogPrefixes(a.result.out), "[Trust]")) {
      refused = refused || line.rfind(a.refusal, 0) == 0;
    }
    EXPECT_TRUE(refused) << a.result.out;
  }
  EXPECT_FALSE(e.plantedRan()) << readFile(e.box.work("planted.log"));
}

INSTANTIATE_TEST_SUITE_P(Attacks, AllUsersAttackTest, ::testing::ValuesIn(kAttacks),
                         [](const ::testing::TestParamInfo<AttackCase>& info) { return std::string(info.param.name); });

}  // namespace
