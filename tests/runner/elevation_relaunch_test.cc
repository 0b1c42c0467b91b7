// The elevating runner, started by a throwaway user for an install for all
// users (ElevatedRun): the utility chosen, its command line, the install by
// root and the relaunch as the user.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

const std::string kGuFolder = "Quolvane-Quolvane-00000000003-complete";
const std::string kJreFolder = "Quolvane-Linux64JRE-00000000002-complete";
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') out += '\\';
    out += c;
  }
  return out;
}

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
  std::vector<std::string> elevated = {e.bin.path() + "/" + c.chosen};
  if (!c.option.empty()) elevated.push_back(c.option);
  elevated.push_back(c.escapes ? escaped(e.package) : e.package);
  for (const std::string& a : args) elevated.push_back(c.escapes ? escaped(a) : a);
  elevated.push_back("QVPREPARE_FOR_LAUNCH_ONLY");
  EXPECT_EQ(e.elevations(), std::vector<std::vector<std::string>>{elevated});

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

}  // namespace
