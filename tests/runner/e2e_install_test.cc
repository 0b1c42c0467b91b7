// Whole runs of an offline package in the sandbox: the first run installs the
// GU, the jlinked runtime and the App and starts the recording GU on a real
// JVM; later runs start it again without extracting anything.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "tests/fixtures/file_watch.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

const std::string kGuFolder = "Quolvane-Quolvane-00000000003-complete";
const std::string kJreFolder = "Quolvane-Linux64JRE-00000000002-complete";
const std::string kAppFolder = "Quolvane-TestApp-00000000005-complete";

std::string onlyLogFile(const std::string& master) {
  std::vector<std::string> logs = entriesStartingWith(master + "/logs", "Wrapper-");
  EXPECT_EQ(logs.size(), 1u);
  return logs.empty() ? "" : master + "/logs/" + logs.back();
}

struct InstallTest : ::testing::Test {
  PackageSandbox box;
  PackageBuilder builder;
  std::string package;

  void build() { package = builder.build(box.work(""), box.work("TestApp-installer")); }
};

TEST_F(InstallTest, FirstRunInstallsEverythingAndLaunchesTheGuOnTheInstalledRuntime) {
  builder.launch.jvmMem = 96;
  builder.launch.jvmStack = 16;
  builder.launch.classpath = {"gu.jar", "lib/extra dir/"};
  builder.launch.extraArgs = {"--from-launch-file", "two words"};
  builder.params = {{"language", "en"}, {"empty_one", ""}, {"wrapper_gu_versions", "3"}};
  build();
  // The Java side leaves last successful JVM options for the runtime folder.
  makeDirs(box.master() + "/QVApps");
  writeFile(box.master() + "/QVApps/JRE-LastSuccessfulOptions-" + kJreFolder,
            encodeLsoFile({"-Dqv.lso=first", "-Xss2m"}));

  ProcessResult r = box.run(package, {"plain", "with space"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = box.record();
  ASSERT_TRUE(gu.present) << r.out;

  const std::string m = box.master();
  const std::string mi = box.masterInside();
  EXPECT_TRUE(isDirectory(m + "/" + kGuFolder));
  EXPECT_TRUE(isDirectory(m + "/" + kJreFolder));
  EXPECT_TRUE(isDirectory(m + "/" + kAppFolder));
  EXPECT_TRUE(isDirectory(m + "/QVAppsSharedConfig"));
  EXPECT_EQ(entriesStartingWith(m, "QuolvaneTemp-"), std::vector<std::string>{});

  // Components where the Java side expects them.
  EXPECT_TRUE(pathExists(m + "/" + kGuFolder + "/QuolvaneLaunch"));
  EXPECT_TRUE(pathExists(m + "/" + kGuFolder + "/gu.jar"));
  EXPECT_EQ(readFile(m + "/" + kGuFolder + "/Quolvane-Quolvane-version.txt"), "00000000003");
  EXPECT_TRUE(pathExists(m + "/" + kGuFolder + "/nativesplash.png"));
  EXPECT_EQ(readFile(m + "/" + kAppFolder + "/Quolvane-TestApp-version.txt"), "00000000005");
  EXPECT_EQ(readFile(m + "/" + kAppFolder + "/app.txt"), "the test App\n");
  struct stat lzma {};
  ASSERT_EQ(stat((m + "/" + kGuFolder + "/" QV_LZMA_TOOL_NAME).c_str(), &lzma), 0);
  EXPECT_EQ(lzma.st_mode & 0777, 0755u);

  // The runtime: the Pack200 entry rebuilt by its own unpack200, the class
  // data archive dumped, the java copy named after the App.
  const std::string jre = m + "/" + kJreFolder;
  EXPECT_EQ(readFile(jre + "/lib/jrt-fs.jar"), readFile(std::string(QV_TEST_JRE) + "/lib/jrt-fs.jar"));
  EXPECT_FALSE(pathExists(jre + "/lib/jrt-fs.jar.p2"));
  EXPECT_TRUE(pathExists(jre + "/lib/server/classes.jsa"));
  EXPECT_EQ(readFile(jre + "/bin/TestApp"), readFile(jre + "/bin/java"));
  std::vector<std::string> bin = listDir(std::string(QV_TEST_JRE) + "/bin");
  bin.insert(bin.end(), {"TestApp", "unpack200"});
  std::sort(bin.begin(), bin.end());
  EXPECT_EQ(listDir(jre + "/bin"), bin);

  // The log: one file named after the start, holding the run from the
  // moment it was opened up to the launch.
  std::string log = onlyLogFile(m);
  EXPECT_TRUE(std::regex_match(log.substr(log.rfind('/') + 1),
                               std::regex(R"(Wrapper-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}\.log)")))
      << log;
  std::string logText = readFile(log);
  EXPECT_TRUE(linesAppearInOrder(logText, r.out));
  EXPECT_NE(logText.find("[JREOverride] No JRE name override, will continue to use Linux64JRE\n"), std::string::npos);
  EXPECT_NE(logText.find("[Extractor] Regenerating jsa...\n"), std::string::npos);
  EXPECT_NE(logText.find("+++ Start: Spawn launch\n"), std::string::npos);
  EXPECT_NE(r.out.find("[Extractor] Logging to " + mi + "/logs/" + log.substr(log.rfind('/') + 1) + "\n"),
            std::string::npos);

  // The exact command line the JVM got.
  ASSERT_EQ(entriesStartingWith(m + "/" + kGuFolder, "QVLaunchProperties-").size(), 1u);
  std::string propsName = entriesStartingWith(m + "/" + kGuFolder, "QVLaunchProperties-")[0];
  EXPECT_TRUE(std::regex_match(propsName, std::regex(R"(QVLaunchProperties-\d+-\d+)"))) << propsName;
  const std::string gi = mi + "/" + kGuFolder;
  EXPECT_EQ(gu.argv, (std::vector<std::string>{mi + "/" + kJreFolder + "/bin/TestApp", "-Xmx96m", "-Xms16m", "-cp",
                                               gi + "/gu.jar:" + gi + "/lib/extra dir/", "-Dqv.lso=first", "-Xss2m",
                                               "qvtest.RecordingGu", gi + "/" + propsName, "--from-launch-file",
                                               "two words", "plain", "with space"}));

  // The launch properties, byte for byte: Params in order, the static
  // table, the launch additions.
  EXPECT_EQ(gu.properties, readFile(m + "/" + kGuFolder + "/" + propsName));
  EXPECT_EQ(gu.properties,
            joinProperties({"qvdyna_jre_name", "Linux64JRE", "qvdyna_language", "en", "qvdyna_empty_one", "",
                            "qvdyna_wrapper_gu_versions", "3",
                            "qvstat_update_url", "http://127.0.0.25/", "qvstat_install_type", "perm_user",
                            "qvstat_min_splash_ms", "1000", "qvstat_qvsig_public_key", testPublicKeyHex(),
                            "qvstat_can_override_splash", "0", "qvstat_app_name", "TestApp",
                            "qvstat_wrapper_app_version", "00000000005", "qvstat_wrapper_gu_version", "00000000003",
                            "qvstat_silent_parameter", "-silent", "qvstat_java_version", "11",
                            "qvstat_update_url", "http://127.0.0.25/", "qvstat_app_dir", gi,
                            "qvstat_jre_name", "Linux64JRE", "qvstat_launched_from_dynprops", package,
                            "qvstat_jvm_options_count", "2", "qvstat_jvm_options_0", "-Dqv.lso=first",
                            "qvstat_jvm_options_1", "-Xss2m"}));
}

TEST_F(InstallTest, SecondRunLaunchesWithoutReadingTheEmbeddedFiles) {
  build();
  ProcessResult first = box.run(package, {"one"});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_TRUE(box.record().present) << first.out;
  const std::string jre = box.master() + "/" + kJreFolder;
  struct stat copyBefore {};
  ASSERT_EQ(stat((jre + "/bin/TestApp").c_str(), &copyBefore), 0);

  // The same package again, and one of the same versions whose embedded
  // files are all garbage: neither may extract, so both launch.
  PackageLayout spoiled = builder.layout(box.work(""));
  for (EmbeddedFile& e : spoiled.embedded) {
    e.sourceFile.clear();
    e.data = "garbage";
  }
  spoiled.embedded.resize(3);
  writePackage(spoiled, box.work("spoiled-installer"));

  for (const std::string& again : {package, box.work("spoiled-installer")}) {
    SCOPED_TRACE(again);
    ProcessResult r = box.run(again, {"two"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    GuRecord gu = box.record();
    ASSERT_TRUE(gu.present) << r.out;
    EXPECT_EQ(gu.argv.back(), "two");
    EXPECT_NE(r.out.find("[Extractor] Latest GU version exists: " + kGuFolder + "\n"), std::string::npos);
    EXPECT_NE(r.out.find("[Extractor] Running without extraction now\n"), std::string::npos);
    for (const char* absent : {"[ExtractArchiveFile]", "[Extractor] Showing splash", "[Extractor] Configuring splash",
                               "Regenerating jsa"}) {
      EXPECT_EQ(r.out.find(absent), std::string::npos) << absent;
    }
    EXPECT_EQ(entriesStartingWith(box.master(), "QuolvaneTemp-"), std::vector<std::string>{});
  }
  // The java copy was made once and left alone since.
  struct stat copyAfter {};
  ASSERT_EQ(stat((jre + "/bin/TestApp").c_str(), &copyAfter), 0);
  EXPECT_EQ(copyAfter.st_ino, copyBefore.st_ino);
  EXPECT_EQ(copyAfter.st_mtim.tv_nsec, copyBefore.st_mtim.tv_nsec);
  EXPECT_EQ(entriesStartingWith(box.master() + "/logs", "Wrapper-").size(), 3u);
  EXPECT_EQ(entriesStartingWith(box.master() + "/" + kGuFolder, "QVLaunchProperties-").size(), 3u);
}

// The App's Pack200 entries are expanded with the unpack200 of the runtime
// installed just before it.
TEST_F(InstallTest, AppArchiveWithAPack200Entry) {
  builder.appEntries.push_back({ComponentEntry::kPack200, "lib/packed.jar", "packed App content", ""});
  build();
  ProcessResult r = box.run(package);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string app = box.master() + "/" + kAppFolder;
  EXPECT_EQ(readFile(app + "/lib/packed.jar"), "packed App content");
  EXPECT_FALSE(pathExists(app + "/lib/packed.jar.p2"));
  EXPECT_TRUE(box.record().present) << r.out;
}

std::string realPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string result = real != nullptr ? real : "";
  free(real);
  return result;
}

// However it is started (a relative path, by name through the PATH, a
// symbolic link) and from whatever working folder, the runner reads its own
// file, opens it once (the exec is the other open), and hands the Java side
// that file's real path. A different package of the same name in the
// working folder (a newer GU) is never opened.
TEST_F(InstallTest, RunnerReadsItsOwnFileFromAnyWorkingFolder) {
  build();
  const std::string folder = box.work("");
  const std::string elsewhere = box.work("elsewhere");
  makeDirs(elsewhere);
  PackageBuilder newer;
  newer.tail.guVersion = "00000000009";
  const std::string decoy = newer.build(box.work(""), elsewhere + "/TestApp-installer");
  ASSERT_EQ(symlink(package.c_str(), box.work("link-to-installer").c_str()), 0);
  const std::string real = realPath(package);
  ASSERT_FALSE(real.empty());
  const struct {
    const char* how;
    std::string cwd;
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"relative path from its folder", folder, "./TestApp-installer", {}},
      {"relative path from another folder", elsewhere, "../TestApp-installer", {}},
      {"through PATH from its folder", folder, "/bin/sh", {"-c", "PATH='" + folder + "' exec TestApp-installer"}},
      {"through PATH from a folder with a namesake", elsewhere, "/bin/sh",
       {"-c", "PATH='" + folder + "' exec TestApp-installer"}},
      {"through a link from another folder", elsewhere, box.work("link-to-installer"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    box.workingFolder = c.cwd;
    ProcessResult r;
    int decoyOpens = -1;
    int opens = opensDuring(package, [&] { decoyOpens = opensDuring(decoy, [&] { r = box.run(c.program, c.args); }); });
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(opens, 2) << r.out;
    EXPECT_EQ(decoyOpens, 0);
    EXPECT_NE(r.out.find("[Extractor] The absolute wrapper path is " + real + "\n"), std::string::npos) << r.out;
    GuRecord gu = box.record();
    ASSERT_TRUE(gu.present) << r.out;
    EXPECT_EQ(propertyValue(gu.properties, "qvstat_launched_from_dynprops"), real);
    EXPECT_FALSE(isDirectory(box.master() + "/Quolvane-Quolvane-00000000009-complete"));
  }
}

}  // namespace
