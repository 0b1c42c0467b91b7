// The install decision seen from outside: an install made by a real first
// run, changed the way later installs and updates change it, then a second
// package run that either extracts or launches what is there.

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

// These lines are searched for in the runner's output as whole texts, line end included, so any
// change of wording there has to be repeated here.
const char kNothingFound[] = "[Extractor] No latest GU or JRE version exists, will check tail for online/offline info\n";
const char kGuNewer[] = "[Extractor] Our GU version is newer than existing latest version so will extract and run\n";
const char kGuNotNewer[] = "[Extractor] Latest GUversion is newer or same as our version so will just run\n";
const char kAppMissing[] = "[Extractor] No app version found and we are offline so will extract\n";
const char kAppNewer[] = "[Extractor] Our App version is newer than existing latest version so will extract and run\n";
const char kAppNotNewer[] = "[Extractor] Latest App version is newer or same as our version so will just run\n";
const char kJustALauncher[] = "[Extractor] Unable to run (we are just a launcher)\n";

// One row of the table below. It stays an aggregate, so a row may leave off the last field and get
// its default.
struct DecisionCase {
  const char* name;
  bool installFirst;
  /// Changes the installed folders before the second run (master folder).
  std::function<void(const std::string&)> changeInstall;
  /// The package of the second run, from the first one's.
  std::function<void(PackageBuilder&)> changePackage;
  const char* decisionLine;
  // Whether the decision goes against launching what is there, told by the absence of the "Running
  // without extraction now" line. It does not promise unpacked files: LauncherOnlyWithoutInstall
  // has true here and still ends with 1.
  bool extracts;
  int exitCode;
  /// The GU app folder the second run launches; empty: no launch.
  const char* launchedGu;
  const char* appName = "TestApp";
};

// A failed ASSERT in here leaves only this helper; the test is marked as failed but runs on.
void renameIn(const std::string& master, const std::string& from, const std::string& to) {
  ASSERT_EQ(rename((master + "/" + from).c_str(), (master + "/" + to).c_str()), 0) << from;
}

// The folders a first run with the builder's unchanged versions leaves: GU 3, runtime 2, App 5.
// The rows choose their versions around these numbers.
const char kGu3[] = "Quolvane-Quolvane-00000000003-complete";
const char kJre2[] = "Quolvane-Linux64JRE-00000000002-complete";
const char kApp5[] = "Quolvane-TestApp-00000000005-complete";

// Rows without a change use these instead of an empty std::function, because the test calls both
// members unconditionally and an empty one would throw.
const auto kNoChange = [](const std::string&) {};
const auto kSamePackage = [](PackageBuilder&) {};

// Each row differs from the first install in as little as its case needs. TailGuNewer raises the
// package's GU from 3 to 4, so it extracts and launches folder 4; TailAppOlder offers App 4
// against the installed 5, so it only launches.
const DecisionCase kCases[] = {
    {"NothingInstalled", false, kNoChange, kSamePackage, kNothingFound, true, 0, kGu3},
    {"RuntimeMissing", true, [](const std::string& m) { removeTree(m + "/" + kJre2); }, kSamePackage, kNothingFound,
     true, 0, kGu3},
    {"TailGuNewer", true, kNoChange, [](PackageBuilder& p) { p.tail.guVersion = "00000000004"; }, kGuNewer, true, 0,
     "Quolvane-Quolvane-00000000004-complete"},
    {"SameVersions", true, kNoChange, kSamePackage, kAppNotNewer, false, 0, kGu3},
    {"AppFolderMissing", true, [](const std::string& m) { removeTree(m + "/" + kApp5); }, kSamePackage, kAppMissing,
     true, 0, kGu3},
    {"TailAppNewer", true, kNoChange, [](PackageBuilder& p) { p.tail.appVersion = "00000000006"; }, kAppNewer, true,
     0, kGu3},
    {"TailAppOlder", true, kNoChange, [](PackageBuilder& p) { p.tail.appVersion = "00000000004"; }, kAppNotNewer,
     false, 0, kGu3},
    {"InstalledGuNewer", true,
     [](const std::string& m) { renameIn(m, kGu3, "Quolvane-Quolvane-00000000009-complete"); }, kSamePackage,
     kAppNotNewer, false, 0, "Quolvane-Quolvane-00000000009-complete"},
    // An extraction for another reason still launches the newest GU there is.
    {"InstalledGuNewerAndAppMissing", true,
     [](const std::string& m) {
       // GU 9 beats the package's 3, so the GU gives no reason to extract; the missing App folder
       // alone does.
       renameIn(m, kGu3, "Quolvane-Quolvane-00000000009-complete");
       removeTree(m + "/" + kApp5);
     },
     kSamePackage, kAppMissing, true, 0, "Quolvane-Quolvane-00000000009-complete"},
    // Only the presence of the runtime's name counts, never its version.
    {"OlderRuntimeCounts", true,
     [](const std::string& m) { renameIn(m, kJre2, "Quolvane-Linux64JRE-00000000001-complete"); }, kSamePackage,
     kAppNotNewer, false, 0, kGu3},
    {"OnlinePackageIgnoresApps", true, [](const std::string& m) { removeTree(m + "/" + kApp5); },
     [](PackageBuilder& p) { p.tail.appVersion.clear(); }, kGuNotNewer, false, 0, kGu3},
    {"LauncherOnlyWithInstall", true, kNoChange, [](PackageBuilder& p) { p.tail.guVersion.clear(); },
     kGuNotNewer, false, 0, kGu3},
    {"LauncherOnlyWithoutInstall", false, kNoChange, [](PackageBuilder& p) { p.tail.guVersion.clear(); },
     kJustALauncher, true, 1, ""},
    // Folders of a name with '-' never match it: every run extracts again.
    {"HyphenInAppName", true, kNoChange, kSamePackage, kAppMissing, true, 0, kGu3, "Test-App"},
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecisionCase.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class DecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTest, SecondRunDecidesByTheInstalledFolders) {
  const DecisionCase& c = GetParam();
  PackageSandbox box(c.appName);
  PackageBuilder first;
  first.tail.appName = c.appName;
  first.launch.appName = c.appName;
  if (c.installFirst) {
    std::string package = first.build(box.work(""), box.work("first-installer"));
    ProcessResult r = box.run(package);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(box.record().present);
  }
  // Also called when nothing was installed, so a row with installFirst false must not rely on
  // existing folders.
  c.changeInstall(box.master());
  // A copy, so that the second package differs from the first only by what the row changes.
  PackageBuilder second = first;
  c.changePackage(second);
  std::string package = second.build(box.work(""), box.work("second-installer"));

  // The extra argument marks this run: the check on the last argument at the end fails if the
  // record is still the first run's.
  ProcessResult r = box.run(package, {"again"});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  EXPECT_NE(r.out.find(c.decisionLine), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[Extractor] Running without extraction now\n") == std::string::npos, c.extracts) << r.out;
  // Archive lines are expected only from an extraction that succeeds; the launcher without an
  // install stops before any.
  EXPECT_EQ(r.out.find("[ExtractArchiveFile]") != std::string::npos, c.extracts && c.exitCode == 0);
  if (!c.extracts) {
    EXPECT_EQ(entriesStartingWith(box.master(), "QuolvaneTemp-").size(), 0u);
  }
  if (c.launchedGu[0] == '\0') {
    EXPECT_FALSE(box.record(0).present);
    return;
  }
  GuRecord gu = box.record();
  ASSERT_TRUE(gu.present) << r.out;
  // With at least five arguments the last one cannot be the jar path at index 2, so the two checks
  // look at different arguments.
  ASSERT_GE(gu.argv.size(), 5u);
  // The path is compared as the runner sees it, while the folder checks above use the test's own
  // view of the master folder.
  EXPECT_EQ(gu.argv[2], box.masterInside() + "/" + c.launchedGu + "/gu.jar");
  EXPECT_EQ(gu.argv.back(), "again");
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DecisionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
