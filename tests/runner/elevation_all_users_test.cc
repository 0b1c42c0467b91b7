// An install for all users is root's, and other local users use it without
// being able to change it: the installing user and a second user both launch
// it (their log and launch properties files go to a private folder of their
// own), an update goes through elevation, and the attacks of a second user
// gain nothing: nothing of the install is theirs to change, and a run as root
// starts no program that another user could have changed.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "tests/fixtures/attacker.h"
#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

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

// Every entry below the folder, the folder included, belongs to root and is
// not writable by group or others.
void expectRootsOnly(const std::string& folder) {
  std::vector<std::string> pending = {folder};
  while (!pending.empty()) {
    std::string path = pending.back();
    pending.pop_back();
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_uid, 0u) << path;
    if (!S_ISLNK(info.st_mode)) {
      EXPECT_EQ(info.st_mode & 022, 0u) << path;
    }
    if (S_ISDIR(info.st_mode)) {
      for (const std::string& name : listDir(path)) pending.push_back(path + "/" + name);
    }
  }
}

TEST(AllUsersInstallTest, BothUsersLaunchItAndAnUpdateGoesThroughElevation) {
  AllUsersRun e;
  e.bin.addElevationStandIn("pkexec");
  const std::string master = e.box.master(false);

  ProcessResult first = e.run({});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(e.elevations().size(), 1u);
  expectRootsOnly(master);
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
  EXPECT_TRUE(
      hasLine(withoutLogPrefixes(second.out), "[Extractor] Logging to " + privateLaunchFolder(e.second) + "/" +
                                                  entriesStartingWith(privateLaunchFolder(e.second), "Wrapper-").at(0)))
      << second.out;

  // A newer GU: the second user cannot write the install, so root installs it.
  e.builder.tail.guVersion = "00000000004";
  ProcessResult update = e.run({});
  ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
  EXPECT_EQ(e.elevations().size(), 2u);
  expectRootsOnly(master);
  GuRecord updatedGu = e.box.record();
  expectPrivateLaunch(e, e.second, updatedGu, 2);
  const std::string newGu = "/opt/Quolvane-TestApp/Quolvane-Quolvane-00000000004-complete/";
  bool onNewGu = false;
  for (const std::string& a : updatedGu.argv) onNewGu = onNewGu || a.rfind(newGu, 0) == 0;
  EXPECT_TRUE(onNewGu) << update.out;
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

std::string getFolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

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
    // Replacing the LZMA tool, planting a newer runtime folder or a java
    // copy, links in the logs folder: nothing in the install is the second
    // user's to write, so a later root run finds it as it was made.
    {"SecondUserCannotChangeTheInstall",
     [](AllUsersRun& e) {
       e.bin.addElevationStandIn("pkexec");
       Attack a;
       a.result = e.run({});
       if (a.result.exitCode != 0) return a;
       const std::string master = e.box.master(false);
       std::vector<std::string> installed = filesBelow(master);
       EXPECT_EQ(changesBy(e.box.sandbox(), e.second, "/opt/Quolvane-TestApp"), std::vector<std::string>{});
       EXPECT_FALSE(pathExists(master + "/" + kPlantedJreFolder));
       a.result = e.runAgainAs(e.root);
       EXPECT_TRUE(e.box.record().present) << a.result.out;
       std::vector<std::string> after = filesBelow(master);
       for (const std::string& f : installed) EXPECT_NE(std::find(after.begin(), after.end(), f), after.end()) << f;
       return a;
     }},
    // A Java home on the system with a set-user-ID file: the copy the root
    // run makes is root's and gives no rights away.
    {"CopiedSystemJavaCarriesNoSetIdBits",
     [](AllUsersRun& e) {
       e.bin.addElevationStandIn("pkexec");
       makeOnline(e);
       e.builder.params.emplace_back("wrapper_autotest", "1");
       const std::string home = e.box.sandbox().optDir() + "/JRE_QVAutoTest";
       makeSystemJavaHome(home);
       writeFile(home + "/lib/qvhelper", "#!/bin/sh\n", 0755);
       chmod((home + "/lib/qvhelper").c_str(), 06755);
       Attack a;
       a.result = e.run({});
       const std::string copied = e.box.master(false) + "/Quolvane-Linux64JRE-00000000000-complete/lib/qvhelper";
       struct stat info {};
       EXPECT_EQ(stat(copied.c_str(), &info), 0) << a.result.out;
       EXPECT_EQ(info.st_mode & 07777, 0755u);
       EXPECT_EQ(info.st_uid, 0u);
       return a;
     }},
    // An App Name that leads out of the runtime's bin folder: no java copy
    // is made anywhere and the launch ends.
    {"AppNameLeadingOutOfTheInstall",
     [](AllUsersRun& e) {
       e.bin.addElevationStandIn("pkexec");
       e.builder.launch.appName = "../../../qvescaped";
       Attack a;
       a.exitCode = 1;
       a.result = e.run({});
       EXPECT_NE(a.result.out.find("The launch file's App Name '../../../qvescaped' is not a plain file name\n"),
                 std::string::npos)
           << a.result.out;
       EXPECT_EQ(listDir(e.box.sandbox().optDir()), std::vector<std::string>{"Quolvane-TestApp"});
       EXPECT_FALSE(e.box.record(300).present);
       return a;
     }},
    // The first run's LZMA tool and splash image for the elevation lie in a
    // private folder, gone once the elevated run has returned.
    {"ElevationFolderIsRemoved",
     [](AllUsersRun& e) {
       e.bin.addElevationStandIn("pkexec");
       Attack a;
       a.result = e.run({});
       const std::string line = "[Extractor] Native Splash PNG path is ";
       std::vector<std::string> found =
           linesContaining(withoutLogPrefixes(a.result.out), line + "/tmp/QuolvaneElevation-");
       EXPECT_EQ(found.size(), 1u) << a.result.out;
       if (found.empty()) return a;
       const std::string folder = getFolderOf(found[0].substr(line.size()));
       EXPECT_FALSE(pathExists(folder)) << folder;
       return a;
     }},
    // The installer lies in a folder the second user can write, who puts a
    // program of its own in its place while the password prompt is up:
    // neither the elevated run nor the relaunch starts it; both start the
    // runner's private copy, and the GU still learns the installer's path.
    {"InstallerReplacedWhileThePromptIsUp",
     [](AllUsersRun& e) {
       e.bin.addElevationStandIn("pkexec");
       chmod(e.box.work("with blank").c_str(), 0777);
       const std::string replacement = e.plant(e.box.work("replacement"));
       e.env.push_back("QV_ELEVATION_WHILE_PROMPT=" + std::to_string(kSecondUserId) + " /bin/mv -f '" + replacement +
                       "' '" + e.box.work("with blank/TestApp installer") + "'");
       Attack a;
       a.result = e.run({});
       EXPECT_FALSE(pathExists(replacement)) << "not replaced";
       GuRecord gu = e.box.record();
       EXPECT_TRUE(gu.present) << a.result.out;
       EXPECT_EQ(propertyValue(gu.properties, "qvstat_launched_from_dynprops"), e.package);
       return a;
     }},
    {"RootDoesNotProbeAJavaOfAnotherUserOnItsPath",
     [](AllUsersRun& e) {
       makeOnline(e);
       e.builder.tail.installType = "perm_user";
       const std::string home = plantJavaHome(e);
       e.env.push_back("PATH=" + home + "/bin:" + e.bin.path());
       e.box.sandbox().runAs(e.root);
       Attack a;
       a.result = e.run({});
       a.exitCode = 1;
       a.refusal = "[Trust] Will not run " + home + "/bin/java as root: " + e.second.home + " is not owned by root";
       return a;
     }},
    // The second user made the master folder (say, when /opt was open to
    // all) and put a runtime of its own in it.
    {"RootDoesNotRunTheLzmaToolInAMasterFolderOfAnotherUser",
     [](AllUsersRun& e) {
       const std::string master = e.box.master(false);
       e.ownedBySecond(master + "/" + kPlantedJreFolder + "/bin");
       e.ownedBySecond(master + "/" + kPlantedJreFolder);
       e.ownedBySecond(master);
       e.plant(master + "/" + kPlantedJreFolder + "/bin/TestApp");
       e.box.sandbox().runAs(e.root);
       Attack a;
       a.result = e.run({});
       a.exitCode = 1;
       a.refusal = "[Trust] Will not run /opt/Quolvane-TestApp/QuolvaneTemp-";
       EXPECT_FALSE(
           linesContaining(a.result.out, "/" QV_LZMA_TOOL_NAME " as root: /opt/Quolvane-TestApp is not owned by root")
               .empty())
           << a.result.out;
       return a;
     }},
    // A GU folder of the second user's left in a sound master folder (by
    // an older install): the GU is copied into it, and the JRE download
    // would decompress with the LZMA tool found there.
    {"RootDoesNotRunTheLzmaToolOfAGuFolderOfAnotherUser",
     [](AllUsersRun& e) {
       makeOnline(e);
       const std::string gu = e.box.master(false) + "/" + kGuFolder;
       e.ownedBySecond(gu);
       e.plant(gu + "/" QV_LZMA_TOOL_NAME);
       e.box.sandbox().runAs(e.root);
       Attack a;
       a.result = e.run({});
       a.exitCode = 1;
       a.refusal = "[Trust] Will not run /opt/Quolvane-TestApp/" + kGuFolder +
                   "/" QV_LZMA_TOOL_NAME " as root: /opt/Quolvane-TestApp/" + kGuFolder + " is not owned by root";
       return a;
     }},
    // A Java home of root's on the system whose libraries are not all
    // root's: the JVM that the version probe and the compatibility check
    // start would load them.
    {"RootDoesNotRunAJavaWhoseHomeHoldsAFileOfAnotherUser",
     [](AllUsersRun& e) {
       makeOnline(e);
       e.builder.params.emplace_back("wrapper_autotest", "1");
       const std::string home = e.box.sandbox().optDir() + "/JRE_QVAutoTest";
       makeSystemJavaHome(home);
       e.plant(home + "/lib/libqvextra.so");
       e.box.sandbox().runAs(e.root);
       Attack a;
       a.result = e.run({});
       a.exitCode = 1;
       a.refusal = "[Trust] Will not run /opt/JRE_QVAutoTest/bin/java as root: /opt/JRE_QVAutoTest/lib/libqvextra.so "
                   "is not owned by root";
       EXPECT_EQ(entriesStartingWith(e.box.master(false), "Quolvane-Linux64JRE-"), std::vector<std::string>{});
       return a;
     }},
    // A runtime folder of the second user's left in a sound master folder
    // (by an older install) under the name of the package's runtime: the
    // App's packed entries would be expanded with the unpack200 found there.
    {"RootDoesNotRunTheUnpack200OfAJreFolderOfAnotherUser",
     [](AllUsersRun& e) {
       const std::string jre = e.box.master(false) + "/" + kJreFolder;
       e.ownedBySecond(jre + "/bin");
       e.ownedBySecond(jre);
       e.plant(jre + "/bin/unpack200");
       e.builder.appEntries.push_back({ComponentEntry::kPack200, "lib/packed.jar", "packed App file", ""});
       e.box.sandbox().runAs(e.root);
       Attack a;
       a.result = e.run({});
       a.exitCode = 1;
       a.refusal = "[Trust] Will not run /opt/Quolvane-TestApp/" + kJreFolder +
                   "/bin/unpack200 as root: /opt/Quolvane-TestApp/" + kJreFolder + " is not owned by root";
       EXPECT_FALSE(pathExists(e.box.master(false) + "/Quolvane-TestApp-00000000005-complete/lib/packed.jar"));
       return a;
     }},
    // A runtime whose unpack200 leaves what it expands writable by others:
    // another user could change lib/modules before root's JVM loads it for
    // the class data archive.
    {"RootDoesNotDumpTheClassDataOfARuntimeOthersCanChange",
     [](AllUsersRun& e) {
       e.builder.jre = JreContent::kCustom;
       e.builder.jreEntries = {
           {ComponentEntry::kFolder, "bin", "", ""},
           {ComponentEntry::kFile, "bin/unpack200",
            std::string("#!/bin/sh\n'") + kFakeUnpack200Path + "' \"$1\" \"$2\" && /bin/chmod 666 \"$2\"\n", ""},
           {ComponentEntry::kFile, "bin/java", "#!/bin/sh\n/usr/bin/id -u >> '" + e.box.work("planted.log") + "'\n", ""},
           {ComponentEntry::kFolder, "lib", "", ""},
           {ComponentEntry::kPack200, "lib/modules", "the modules", ""}};
       e.box.sandbox().runAs(e.root);
       Attack a;
       a.result = e.run({});
       a.exitCode = 1;
       a.refusal = "[Trust] Will not run /opt/Quolvane-TestApp/QuolvaneTemp-";
       EXPECT_FALSE(linesContaining(a.result.out, "/bin/java as root: /opt/Quolvane-TestApp/QuolvaneTemp-").empty())
           << a.result.out;
       EXPECT_FALSE(linesContaining(a.result.out, "/lib/modules is writable by group or others").empty())
           << a.result.out;
       return a;
     }},
    // Root's own private folder for an install of another user's, made
    // beforehand by that user: root's log goes elsewhere.
    {"RootKeepsNoFilesInAPrivateFolderOfAnotherUser",
     [](AllUsersRun& e) {
       e.ownedBySecond(e.box.master(false));
       const std::string own = e.box.sandbox().homeDir() + "/.Quolvane/Quolvane-TestApp/QVUserLaunch";
       e.ownedBySecond(own);
       e.box.sandbox().runAs(e.root);
       Attack a;
       a.result = e.run({});
       a.exitCode = 1;
       EXPECT_TRUE(hasLine(withoutLogPrefixes(a.result.out),
                           "[Extractor] Unable to make the private folder " + privateLaunchFolder(e.root)))
           << a.result.out;
       EXPECT_EQ(listDir(own), std::vector<std::string>{});
       return a;
     }},
    // A sound install that the second user could change afterwards.
    {"RootDoesNotLaunchFromAnInstallAnotherUserCanChange",
     [](AllUsersRun& e) {
       e.box.sandbox().runAs(e.root);
       ProcessResult install = e.run({});
       EXPECT_EQ(install.exitCode, 0) << install.out;
       const std::string master = e.box.master(false);
       e.ownedBySecond(master + "/" + kPlantedJreFolder + "/bin");
       e.ownedBySecond(master + "/" + kPlantedJreFolder);
       e.ownedBySecond(master);
       e.plant(master + "/" + kPlantedJreFolder + "/bin/TestApp");
       Attack a;
       a.result = e.runAgainAs(e.root);
       a.exitCode = 1;
       a.refusal = "[Trust] Will not run /opt/Quolvane-TestApp/" + kPlantedJreFolder +
                   "/bin/TestApp as root: /opt/Quolvane-TestApp is not owned by root";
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
