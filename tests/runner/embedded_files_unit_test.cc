// Whole runs of packages whose embedded files the run cannot use: nothing of
// such a run may end up in an app folder, and nothing is launched.
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

std::vector<std::string> completeFolders(const std::string& master) {
  return entriesStartingWith(master, "Quolvane-");
}

struct EmbeddedFilesTest : testing::Test {
  PackageSandbox box;
  PackageBuilder builder;

  EmbeddedFilesTest() { builder.jre = JreContent::kCustom; }
};

// A package whose Params block comes before the tail, and whose tail ends
// where the JRE archive should begin (a download of the runner cut short).
TEST_F(EmbeddedFilesTest, PackageCutShortBeforeTheJreFailsTheRun) {
  std::string whole = readFile(builder.build(box.work(""), box.work("whole")));
  std::string cut = packageCutInTail(
      whole, std::string("Quolvane-Linux64JRE-") + builder.tail.jreVersion + "-archive.p2.l2", -2);
  ASSERT_FALSE(cut.empty());
  writeFile(box.work("cut"), cut, 0755);

  ProcessResult r = box.run(box.work("cut"));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("The package ends before an embedded file it needs"), std::string::npos) << r.out;
  // The GU went in before the cut; no JRE folder was named complete.
  EXPECT_EQ(completeFolders(box.master()), std::vector<std::string>{"Quolvane-Quolvane-" + builder.tail.guVersion + "-complete"});
  EXPECT_FALSE(box.record(500).present);
}

TEST_F(EmbeddedFilesTest, KeyThatDoesNotImportRefusesEveryArchive) {
  // Signed archives, and a key field that is no RSA key.
  builder.tail.publicKeyHex = "3082010A0282010100DEADBEEF";
  std::string package = builder.build(box.work(""), box.work("package"));
  ProcessResult r = box.run(package);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("[Extractor] Public Key: 00000000\n"), std::string::npos) << r.out;
  EXPECT_EQ(completeFolders(box.master()), std::vector<std::string>{});
  EXPECT_EQ(entriesStartingWith(box.master(), "QuolvaneTemp-"), std::vector<std::string>{});
  EXPECT_FALSE(box.record(500).present);
}

// The elevating build puts the LZMA tool and the splash image for the
// elevated run into a folder of its own, never at fixed names in /tmp, where
// another user could have planted links, and removes the folder again.
class ElevationPathTest : public ::testing::Test {
 protected:
  // Everything of the test outside /tmp, so that /tmp can be replaced.
  void SetUp() override {
    makeDirs(scratch_);
    setenv("TMPDIR", scratch_.c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  std::string scratch_ = std::string(QV_BINARY_DIR) + "/runner-test-scratch";
};

// What the run left in the folder that stood for /tmp. A source or build tree
// below /tmp is bound back into the namespace, so the mount point made for it
// is no leftover of the run.
std::vector<std::string> runLeftovers(const std::string& fakeTmp) {
  std::vector<std::string> left;
  for (const std::string& name : listDir(fakeTmp)) {
    bool mountPoint = false;
    for (const std::string tree : {QV_SOURCE_DIR, QV_BINARY_DIR}) {
      mountPoint = mountPoint || tree.rfind("/tmp/" + name + "/", 0) == 0 || tree == "/tmp/" + name;
    }
    if (!mountPoint) left.push_back(name);
  }
  return left;
}

TEST_F(ElevationPathTest, EmbeddedFilesGoIntoAPrivateFolder) {
  PackageSandbox box;
  TempDir fakeTmp;
  box.sandbox().addBind(fakeTmp.path(), "/tmp");
  box.sandbox().setOptReadOnly(true);
  PackageBuilder builder;
  builder.jre = JreContent::kCustom;
  builder.runner = elevatingRunnerProgram();
  builder.tail.installType = "perm_all";
  writeFile(fakeTmp.sub("lzma64"), "planted");
  // No elevation utility: the run ends with 1 after the folder was made.
  ProcessResult r = box.run(builder.build(box.work(""), box.work("installer")));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(readFile(fakeTmp.sub("lzma64")), "planted");
  const std::string splashLine = "[Extractor] Native Splash PNG path is ";
  size_t at = r.out.find(splashLine);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string folder = elevationFolderOf(r.out.substr(at + splashLine.size()));
  ASSERT_FALSE(folder.empty()) << r.out;
  EXPECT_NE(r.out.find(folder + "/nativesplash.png\n"), std::string::npos) << r.out;
  for (const std::string& name : {std::string(QV_LZMA_TOOL_NAME), std::string("nativesplash.png")}) {
    EXPECT_NE(r.out.find("\t[ExtractArchiveFile] Extracting to " + folder + "/" + name + "\n"), std::string::npos)
        << r.out;
  }
  EXPECT_EQ(runLeftovers(fakeTmp.path()), std::vector<std::string>{"lzma64"});
  EXPECT_EQ(listDir(box.sandbox().optDir()), std::vector<std::string>{});
}

// Without a private folder the run ends; /tmp itself is never used instead.
TEST_F(ElevationPathTest, NoPrivateFolderEndsTheRun) {
  PackageSandbox box;
  chmod(box.work("").c_str(), 0777);
  box.sandbox().runAs(box.sandbox().addUser("qvuser", 41236));
  TempDir fakeTmp;  // root's, mode 0755: the user cannot make the folder
  chmod(fakeTmp.path().c_str(), 0755);
  box.sandbox().addBind(fakeTmp.path(), "/tmp");
  PackageBuilder builder;
  builder.jre = JreContent::kCustom;
  builder.runner = elevatingRunnerProgram();
  builder.tail.installType = "perm_all";
  ProcessResult r = box.run(builder.build(box.work(""), box.work("installer")));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Unable to create a private folder for the elevation ("), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Native Splash PNG path"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[SUDO] Elevation required."), std::string::npos) << r.out;
  EXPECT_EQ(runLeftovers(fakeTmp.path()), std::vector<std::string>{});
}

}  // namespace
