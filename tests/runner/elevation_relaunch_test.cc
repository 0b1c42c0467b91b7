// The elevating runner, started by a throwaway user for an install for all
// users (ElevatedRun): the utility chosen, its command line, the install by
// root and the relaunch as the user.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "tests/fixtures/blank_escapes.h"
#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

const std::string kGuFolder = "Quolvane-Quolvane-00000000003-complete";
const std::string kJreFolder = "Quolvane-Linux64JRE-00000000002-complete";

struct UtilityCase {
  const char* name;
  std::vector<std::string> installed;
  std::string chosen;
  std::string foundLine;
  /// The utility's own option, empty for none.
  std::string option;
  bool escapes;
  bool silent;
};

void PrintTo(const UtilityCase& c, std::ostream* os) { *os << c.name; }

const UtilityCase kUtilities[] = {
    {"GksudoBeforePkexec", {"gksudo", "pkexec"}, "gksudo", "[SUDO] Found GKSudo", "-k", true, false},
    {"KdesudoBeforeBeesu", {"kdesudo", "beesu"}, "kdesudo", "[SUDO] Found KDESudo", "", true, false},
    {"Beesu", {"beesu"}, "beesu", "[SUDO] Found BeeSU", "-m", true, false},
    {"Pkexec", {"pkexec"}, "pkexec", "[SUDO] Found PKExec", "", false, false},
    {"SilentPkexec", {"pkexec"}, "pkexec", "[SUDO] Found PKExec", "", false, true},
};

class ElevationTest : public ::testing::TestWithParam<UtilityCase> {};

TEST_P(ElevationTest, InstallsAsRootThenLaunchesAsTheUser) {
  const UtilityCase& c = GetParam();
  ElevatedRun e;
  for (const std::string& name : c.installed) e.bin.addElevationStandIn(name);
  std::vector<std::string> args = {"two words", "plain"};
  if (c.silent) args.push_back("-silent");

  ProcessResult r = e.run(args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  // All four queries, then the chosen one's path.
  EXPECT_EQ(e.whichQueries(), "gksudo\nkdesudo\nbeesu\npkexec\n" + c.chosen + "\n");
  // The command line keeps its form; the program is the runner's private
  // copy, under the name it was started by, gone after the run.
  std::vector<std::vector<std::string>> calls = e.elevations();
  ASSERT_EQ(calls.size(), 1u);
  const size_t programAt = c.option.empty() ? 1 : 2;
  ASSERT_GT(calls[0].size(), programAt);
  const std::string copy = c.escapes ? unescapeBlanks(calls[0][programAt]) : calls[0][programAt];
  const std::string folder = elevationFolderOf(copy);
  EXPECT_EQ(copy, folder + "/TestApp installer");
  EXPECT_FALSE(pathExists(folder)) << folder;
  std::vector<std::string> elevated = {e.bin.path() + "/" + c.chosen};
  if (!c.option.empty()) elevated.push_back(c.option);
  elevated.push_back(c.escapes ? escapeBlanks(copy) : copy);
  for (const std::string& a : args) elevated.push_back(c.escapes ? escapeBlanks(a) : a);
  elevated.push_back("QVPREPARE_FOR_LAUNCH_ONLY");
  EXPECT_EQ(calls[0], elevated);

  // Installed by root; launched by the relaunch, without the marker.
  const std::string master = e.box.master(false);
  struct stat gu {};
  ASSERT_EQ(stat((master + "/" + kGuFolder).c_str(), &gu), 0) << r.out;
  EXPECT_EQ(gu.st_uid, 0u);
  EXPECT_TRUE(isDirectory(master + "/" + kJreFolder));
  GuRecord record = e.box.record();
  ASSERT_TRUE(record.present) << r.out;
  ASSERT_GE(record.argv.size(), args.size());
  EXPECT_EQ(std::vector<std::string>(record.argv.end() - static_cast<long>(args.size()), record.argv.end()), args);
  EXPECT_EQ(std::find(record.argv.begin(), record.argv.end(), "QVPREPARE_FOR_LAUNCH_ONLY"), record.argv.end());
  // The relaunch's own mark stays with the relaunch.
  for (const std::string& variable : record.environment) {
    EXPECT_NE(variable.rfind("QV_RELAUNCHED_AFTER_ELEVATION=", 0), 0u) << variable;
  }
  EXPECT_FALSE(record.environment.empty());
  // The relaunch ran the copy; the GU still learns the file the user started.
  EXPECT_EQ(propertyValue(record.properties, "qvstat_launched_from_dynprops"), e.package);
  EXPECT_TRUE(hasLine(withoutLogPrefixes(r.out), "[Extractor] The absolute wrapper path is " + copy)) << r.out;
  // The install is root's: the user's launch writes into a folder of its own.
  const std::string own = privateLaunchFolder(e.user);
  struct stat properties {};
  std::vector<std::string> written = entriesStartingWith(own, "QVLaunchProperties-");
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(stat((own + "/" + written[0]).c_str(), &properties), 0);
  EXPECT_EQ(properties.st_uid, ElevatedRun::kUserId);
  EXPECT_EQ(entriesStartingWith(master + "/" + kGuFolder, "QVLaunchProperties-"), std::vector<std::string>{});

  // The splash is up only while the elevated child runs; the child and the
  // relaunch never show it.
  std::string out = withoutLogPrefixes(r.out);
  // The line before the elevation has no line end of its own.
  std::string order = "[Extractor] Performing elevated setup and launch[SUDO] Elevation required.\n" + c.foundLine +
                      "\n[SUDO] Elevate command is located at " + e.bin.path() + "/" + c.chosen +
                      "\n[SUDO] ======      Launching elevated setup    ======\n";
  if (!c.silent) order += "[Splash] showSplash()\n";
  order += "[Extractor] This is an elevated run purely to prepare an installation. Will not show UI or launch an app\n";
  if (!c.silent) order += "[Splash] hideSplash()\n";
  order += "[SUDO] Elevated setup complete\n"
           "[SUDO] Elevated setup complete\n"
           "[SUDO] ======      Relaunching post setup      ======\n"
           "[Extractor] Running without extraction now\n"
           "[SUDO] Relaunch complete\n";
  EXPECT_TRUE(linesAppearInOrder(order, out)) << out;
  EXPECT_EQ(linesContaining(out, "[Splash] showSplash()").size(), c.silent ? 0u : 1u);
  EXPECT_EQ(linesContaining(out, "[Splash] hideSplash()").size(), c.silent ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Utilities, ElevationTest, ::testing::ValuesIn(kUtilities),
                         [](const ::testing::TestParamInfo<UtilityCase>& info) { return std::string(info.param.name); });

// Runs that end before any runtime is needed.
struct ShortElevatedRun : ElevatedRun {
  ShortElevatedRun() { builder.jre = JreContent::kCustom; }
};

TEST(ElevationFailureTest, WithoutAnyUtilityTheRunEndsWithStatusOne) {
  ShortElevatedRun e;
  ProcessResult r = e.run({});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(e.whichQueries(), "gksudo\nkdesudo\nbeesu\npkexec\n");
  std::string stars(44, '*');
  std::string out = withoutLogPrefixes(r.out);
  std::string expectedEnd = "[SUDO] On Linux, UI-based elevation utility is required. Searching for an available one...\n" +
                            stars +
                            "[ERROR] This application requires root access, but was unable to identify a UI-based "
                            "elevation utility to use.\n"
                            "[ERROR] Currently supported utilities are gksudo, kdesudo, beesu and pkexec.\n" +
                            stars;
  ASSERT_GE(out.size(), expectedEnd.size());
  EXPECT_EQ(out.substr(out.size() - expectedEnd.size()), expectedEnd) << out;
  EXPECT_EQ(listDir(e.box.sandbox().optDir()), std::vector<std::string>{});
}

// A cancelled prompt installs nothing: the relaunch meets the same folder it
// cannot create and gives up instead of asking again.
TEST(ElevationFailureTest, ARelaunchAfterACancelledPromptDoesNotElevateAgain) {
  ShortElevatedRun e;
  e.bin.addElevationStandIn("pkexec");
  e.env.push_back("QV_ELEVATION_CANCEL=1");
  ProcessResult r = e.run({"plain"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(e.elevations().size(), 1u);
  std::string out = withoutLogPrefixes(r.out);
  EXPECT_TRUE(linesAppearInOrder("[SUDO] ======      Relaunching post setup      ======\n"
                                 "[Extractor] Unable to create GU Temp folder - assuming elevation required\n"
                                 "[Extractor] Performing elevated setup and launch[SUDO] The elevated setup installed "
                                 "nothing (cancelled or refused); will not elevate again\n"
                                 "[SUDO] Relaunch complete\n",
                                 out))
      << out;
  EXPECT_EQ(linesContaining(out, "[SUDO] Elevation required.").size(), 1u);
  EXPECT_EQ(listDir(e.box.sandbox().optDir()), std::vector<std::string>{});
  EXPECT_FALSE(e.box.record(300).present);
}

// The elevated run itself cannot install either (here /opt is read-only even
// for root): it must not elevate once more, which would nest elevated runs
// without end.
TEST(ElevationFailureTest, TheElevatedRunDoesNotElevateAgain) {
  ShortElevatedRun e;
  e.bin.addElevationStandIn("pkexec");
  e.box.sandbox().setOptReadOnly(true);
  ProcessResult r = e.run({"plain"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(e.elevations().size(), 1u);
  std::string out = withoutLogPrefixes(r.out);
  // The line before has no line end of its own.
  EXPECT_TRUE(hasLine(out, "[Extractor] Performing elevated setup and launch[SUDO] This is the elevated setup and it "
                           "cannot install either; will not elevate again"))
      << out;
  EXPECT_FALSE(e.box.record(300).present);
}

// Every road of an elevation ends with the private folders of all runs
// involved gone: the folders the output names no longer exist.
struct FolderRoad {
  const char* name;
  std::function<ProcessResult(ShortElevatedRun&)> run;
  int exitCode;
};

void PrintTo(const FolderRoad& c, std::ostream* os) { *os << c.name; }

// The package with its tail cut inside the splash image, which the first run
// extracts into the private folder for the elevated run's splash.
ProcessResult runCutInsideTheSplash(ShortElevatedRun& e) {
  std::string whole = readFile(e.builder.build(e.box.work(""), e.box.work("whole")));
  e.package = e.box.work("with blank/cut installer");
  writeFile(e.package, packageCutInTail(whole, "nativesplash.png", 40), 0755);
  return e.box.run(e.package, {}, "", e.env);
}

const FolderRoad kFolderRoads[] = {
    {"Launched", [](ShortElevatedRun& e) {
       e.builder.jre = JreContent::kTestRuntime;
       e.bin.addElevationStandIn("pkexec");
       return e.run({});
     }, 0},
    {"NoUtility", [](ShortElevatedRun& e) { return e.run({}); }, 1},
    {"CancelledPrompt", [](ShortElevatedRun& e) {
       e.bin.addElevationStandIn("pkexec");
       e.env.push_back("QV_ELEVATION_CANCEL=1");
       return e.run({});
     }, 1},
    {"ElevatedRunCannotInstall", [](ShortElevatedRun& e) {
       e.bin.addElevationStandIn("pkexec");
       e.box.sandbox().setOptReadOnly(true);
       return e.run({});
     }, 1},
    {"EmbeddedFileFails", [](ShortElevatedRun& e) {
       e.bin.addElevationStandIn("pkexec");
       ProcessResult r = runCutInsideTheSplash(e);
       EXPECT_NE(r.out.find("ERROR: data of nativesplash.png end after"), std::string::npos) << r.out;
       EXPECT_TRUE(e.elevations().empty());
       return r;
     }, 1},
};

class PrivateFolderTest : public ::testing::TestWithParam<FolderRoad> {};

TEST_P(PrivateFolderTest, IsGoneWhenTheRunEnds) {
  ShortElevatedRun e;
  ProcessResult r = GetParam().run(e);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.out;
  std::vector<std::string> folders = elevationFoldersIn(r.out);
  EXPECT_FALSE(folders.empty()) << r.out;
  for (const std::string& folder : folders) EXPECT_FALSE(pathExists(folder)) << folder;
}

INSTANTIATE_TEST_SUITE_P(Roads, PrivateFolderTest, ::testing::ValuesIn(kFolderRoads),
                         [](const ::testing::TestParamInfo<FolderRoad>& info) { return std::string(info.param.name); });

// gksudo -k and beesu -m keep the user's environment for the elevated run.
// Only a fixed set of it reaches what that run starts as root: its LZMA tool
// (here a script that records its environment) and the runtime's java for
// -Xshare:dump (a real JVM, which names the option variables it picked up).
struct EnvironmentCase {
  const char* variable;
  std::string value;
  bool reachesRoot;
};

const EnvironmentCase kEnvironment[] = {
    {"JAVA_TOOL_OPTIONS", "-XX:OnOutOfMemoryError=/tmp/qv-oom.sh", false},
    {"_JAVA_OPTIONS", "-Dqv.picked=1", false},
    {"JDK_JAVA_OPTIONS", "-Dqv.picked=2", false},
    {"CLASSPATH", "/tmp/qv-classes", false},
    {"LD_PRELOAD", "/tmp/qv-missing/libqv.so", false},
    {"LD_LIBRARY_PATH", "/tmp/qv-libs", false},
    {"QV_USER_VARIABLE", "anything", false},
    {"LANG", "C.UTF-8", true},
    {"LC_ALL", "C", true},
    {"LC_TIME", "C", true},
    // No server answers there: the splash stays away.
    {"DISPLAY", ":qv-none", true},
    {"XAUTHORITY", "/tmp/qv-xauthority", true},
    {"TZ", "UTC", true},
};

class ElevatedEnvironmentTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ElevatedEnvironmentTest, OnlyTheFixedSetReachesRootsPrograms) {
  ElevatedRun e;
  e.bin.addElevationStandIn(GetParam());
  const std::string record = e.box.work("lzma-environment");
  const std::string tool = e.box.work("recording-lzma");
  writeFile(tool,
            "#!/bin/sh\nif [ \"$(/usr/bin/id -u)\" = 0 ]; then { /usr/bin/env; echo --; } >> '" + record +
                "'; fi\nexec '" + kLzmaAlonePath + "' \"$@\"\n",
            0755);
  e.builder.lzmaTool = tool;
  for (const EnvironmentCase& c : kEnvironment) e.env.push_back(std::string(c.variable) + "=" + c.value);
  e.env.push_back("HOME=" + e.user.home);

  ProcessResult r = e.run({});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(e.box.record().present) << r.out;
  std::string rootSeen = readFile(record);
  ASSERT_FALSE(rootSeen.empty());
  for (const EnvironmentCase& c : kEnvironment) {
    const std::string line = std::string(c.variable) + "=" + c.value;
    EXPECT_EQ(hasLine(rootSeen, line), c.reachesRoot) << line;
    if (!c.reachesRoot) {
      EXPECT_TRUE(linesContaining(rootSeen, std::string(c.variable) + "=").empty()) << c.variable;
    }
  }
  EXPECT_TRUE(hasLine(rootSeen, "HOME=" + e.user.home)) << rootSeen;
  EXPECT_TRUE(hasLine(rootSeen, "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")) << rootSeen;
  // The elevated run's JVM picked up no option variable; the GU, started by
  // the relaunch as the user, keeps the whole environment.
  const std::string elevatedPart = r.out.substr(0, r.out.find("[SUDO] Elevated setup complete"));
  EXPECT_NE(elevatedPart.find("[Spawner] Appended argument -Xshare:dump"), std::string::npos) << elevatedPart;
  EXPECT_EQ(elevatedPart.find("Picked up"), std::string::npos) << elevatedPart;
  GuRecord gu = e.box.record();
  const std::vector<std::string>& guEnvironment = gu.environment;
  for (const EnvironmentCase& c : kEnvironment) {
    const std::string line = std::string(c.variable) + "=" + c.value;
    EXPECT_NE(std::find(guEnvironment.begin(), guEnvironment.end(), line), guEnvironment.end()) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(KeepingUtilities, ElevatedEnvironmentTest, ::testing::Values("gksudo", "beesu"));

// A runner started from a private elevation folder names, as the path it was
// launched from, the file the folder's note gives; only a note that nobody
// but the folder's owner could have written counts.
struct NoteCase {
  const char* name;
  mode_t folderMode;
  uid_t noteOwner;
  bool noteIsLink;
  bool taken;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

const NoteCase kNotes[] = {
    {"PrivateFolder", 0700, 0, false, true},
    {"FolderOthersCanWrite", 0777, 0, false, false},
    {"FolderOthersCanRead", 0755, 0, false, false},
    {"NoteOfAnotherUser", 0700, 41237, false, false},
    {"NoteIsALink", 0700, 0, true, false},
};

class LaunchedFromNoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(LaunchedFromNoteTest, CountsOnlyInAFolderOfItsOwn) {
  const NoteCase& c = GetParam();
  PackageSandbox box;
  PackageBuilder builder;
  TempDir folder("QuolvaneElevation");
  const std::string installer = builder.build(box.work(""), folder.sub("installer"));
  if (c.noteIsLink) {
    writeFile(box.work("note"), "/opt/started-from");
    ASSERT_EQ(symlink(box.work("note").c_str(), folder.sub("launched-from").c_str()), 0);
  } else {
    writeFile(folder.sub("launched-from"), "/opt/started-from");
    ASSERT_EQ(chown(folder.sub("launched-from").c_str(), c.noteOwner, c.noteOwner), 0);
  }
  chmod(folder.path().c_str(), c.folderMode);

  ProcessResult r = box.run(installer);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  GuRecord gu = box.record();
  ASSERT_TRUE(gu.present) << r.out;
  EXPECT_EQ(propertyValue(gu.properties, "qvstat_launched_from_dynprops"), c.taken ? "/opt/started-from" : installer);
}

INSTANTIATE_TEST_SUITE_P(Notes, LaunchedFromNoteTest, ::testing::ValuesIn(kNotes),
                         [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

}  // namespace
