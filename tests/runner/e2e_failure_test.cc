// Runs that must fail: the exit status, the line that says why, and which
// app folders are complete afterwards. A component that failed never gets a
// -complete folder, no temp folder outlives the run, and nothing is
// launched.

#include <sys/mount.h>

#include <functional>

#include <gtest/gtest.h>

#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

const char kGu3[] = "Quolvane-Quolvane-00000000003-complete";
const char kJre2[] = "Quolvane-Linux64JRE-00000000002-complete";
const char kApp5[] = "Quolvane-TestApp-00000000005-complete";

/// The package with everything from `cutAt` bytes behind the entry path
/// `entryPath` on left out, but with its Params block, as a download cut
/// short inside one embedded file and mended at the end would look.
void cutInsideEntry(const std::string& package, const std::string& entryPath, size_t cutAt) {
  std::string bytes = readFile(package);
  size_t entry = bytes.find(entryPath + std::string(1, '\0'));
  ASSERT_NE(entry, std::string::npos) << entryPath;
  const size_t paramsBlock = kParamsAreaSize + 2 * 64;
  writeFile(package, bytes.substr(0, entry + cutAt) + bytes.substr(bytes.size() - paramsBlock), 0755);
}

struct FailureCase {
  const char* name;
  std::function<void(PackageBuilder&)> changePackage;
  /// Changes the written package file.
  std::function<void(const std::string&)> changeFile;
  /// Install with the unchanged package first.
  bool installFirst;
  int exitCode;
  const char* line;
  /// The -complete folders in the master folder afterwards.
  std::vector<std::string> complete;
  /// Runs inside the namespace right before the failing run (master folder
  /// as the runner sees it).
  std::function<int(const std::string&)> beforeRun;
};

const auto kSamePackage = [](PackageBuilder&) {};
const auto kSameFile = [](const std::string&) {};

// Sound behaviour where the tail's key is garbage: no archive may then pass
// unchecked.
const char kSignatureFailed[] = "[ExtractArchive] ERROR - unable to verify signature of hash of archive.\n";

const FailureCase kCases[] = {
    {"GuSignatureBroken", [](PackageBuilder& p) { p.guDamage = Damage::kFlipSignedByte; }, kSameFile, false, 1,
     kSignatureFailed, {}, {}},
    {"GuUnsigned", [](PackageBuilder& p) { p.guDamage = Damage::kUnsigned; }, kSameFile, false, 1, kSignatureFailed,
     {}, {}},
    {"KeyDoesNotImport", [](PackageBuilder& p) { p.tail.publicKeyHex = "00FF00FF00FF00FF"; }, kSameFile, false, 1,
     kSignatureFailed, {}, {}},
    {"RuntimeSignatureBroken",
     [](PackageBuilder& p) {
       p.jre = JreContent::kCustom;
       p.jreDamage = Damage::kFlipSignedByte;
     },
     kSameFile, false, 1, kSignatureFailed, {kGu3}, {}},
    {"AppSignatureBroken", [](PackageBuilder& p) { p.appDamage = Damage::kFlipSignedByte; }, kSameFile, false, 1,
     kSignatureFailed, {kJre2, kGu3}, {}},
    {"CutInsideGuArchive", kSamePackage,
     [](const std::string& f) { cutInsideEntry(f, "Quolvane-Quolvane-00000000003-archive.p2.l2", 600); }, false, 1,
     "", {}, {}},
    {"CutInsideRuntimeArchive", kSamePackage,
     [](const std::string& f) { cutInsideEntry(f, "Quolvane-Linux64JRE-00000000002-archive.p2.l2", 1000000); },
     false, 1, "", {kGu3}, {}},
    {"CutBeforeParams", kSamePackage,
     [](const std::string& f) {
       std::string bytes = readFile(f);
       writeFile(f, bytes.substr(0, bytes.size() / 2), 0755);
     },
     false, 1, "Could not find marker: Params\n", {}, {}},
    {"Unpack200Missing",
     [](PackageBuilder& p) {
       p.jre = JreContent::kCustom;
       p.jreEntries = {{ComponentEntry::kPack200, "lib/packed.jar", "packed content", ""}};
     },
     kSameFile, false, 101, "] ERROR: unpack200 (", {kGu3}, {}},
    {"LaunchFileMissing", [](PackageBuilder& p) { p.withLaunchFile = false; }, kSameFile, false, 1,
     "Unable to open launch file ", {kJre2, kGu3, kApp5}, {}},
    {"LaunchPropertiesNotWritable", kSamePackage, kSameFile, true, 99,
     "Unable to write Launch Properties file! Cannot run!\n", {kJre2, kGu3, kApp5},
     [](const std::string& master) {
       // Root writes anywhere, so the GU folder is made read-only by a mount.
       std::string gu = master + "/" + kGu3;
       if (mount(gu.c_str(), gu.c_str(), nullptr, MS_BIND, nullptr) != 0) return 1;
       return mount(nullptr, gu.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 ? 0 : 2;
     }},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, EndsWithItsStatusAndNoIncompleteFolder) {
  const FailureCase& c = GetParam();
  PackageSandbox box;
  PackageBuilder builder;
  if (c.installFirst) {
    ProcessResult r = box.run(builder.build(box.work(""), box.work("first-installer")));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(box.record().present);
  }
  c.changePackage(builder);
  std::string package = builder.build(box.work(""), box.work("installer"));
  c.changeFile(package);
  if (c.beforeRun) {
    std::string master = box.masterInside();
    box.beforeRun = [&c, master]() { return c.beforeRun(master); };
  }

  ProcessResult r = box.run(package);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  EXPECT_EQ(entriesStartingWith(box.master(), "Quolvane-"), c.complete) << r.out;
  EXPECT_EQ(entriesStartingWith(box.master(), "QuolvaneTemp-"), std::vector<std::string>{}) << r.out;
  EXPECT_FALSE(box.record(0).present);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The tail's App Name becomes a folder name under the shared dir: one that
// is not a plain file name would put the master folder elsewhere. The run
// ends before it makes any folder.
TEST(AppNameTest, TailAppNameThatIsNoPlainFileNameEndsWithOne) {
  for (const char* name : {"TestApp/../../tmp/x", "../x", "a/b", "..", ".", ""}) {
    SCOPED_TRACE(name);
    PackageSandbox box;
    PackageBuilder builder;
    builder.tail.appName = name;
    ProcessResult r = box.run(builder.build(box.work(""), box.work("installer")));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("The wrapper tail's App Name '" + std::string(name) + "' is not a plain file name\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("[Extractor] Master folder is"), std::string::npos) << r.out;
    EXPECT_EQ(listDir(box.sandbox().homeDir()), std::vector<std::string>{});
    EXPECT_FALSE(box.record(0).present);
  }
}

// The non-elevating runner, for a user who cannot write /opt, takes the
// elevation path and can only give up.
TEST(ElevationTest, AllUsersInstallWithoutWritableOptEndsWithOne) {
  PackageSandbox box;
  box.sandbox().setOptReadOnly(true);
  PackageBuilder builder;
  builder.tail.installType = "perm_all";
  ProcessResult r = box.run(builder.build(box.work(""), box.work("installer")));
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("[Extractor] Unable to create GU Temp folder - assuming elevation required\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(listDir(box.sandbox().optDir()), std::vector<std::string>{});
  EXPECT_FALSE(box.record(0).present);
}

}  // namespace
