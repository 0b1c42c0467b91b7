// A bundle whose App Name, executable, folder and argument are not ASCII,
// or whose user's home folder is not, installs and launches with every path
// byte for byte, also where Foundation's C-string encoding is not UTF-8, and
// the bundle's name comes from its Contents/Info.plist.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/macos/macos_test_util.h"
#include "tests/fixtures/elevation_online_fixtures.h"

namespace {

TEST(BundleText, ANonAsciiBundleInstallsAndLaunches) {
  const std::string name = "Caf\xc3\xa9";
  const std::string argument = "gr\xc3\xbc\xc3\x9f" "e";
  BundleRun bundle(name);
  std::string parent = bundle.box().work("zo\xc3\xab");
  makeDirs(parent);
  chmod(parent.c_str(), 0755);
  bundle.build(parent);
  ProcessResult r = bundle.run({argument}, {kLatin1Strings});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = bundle.box().record();
  ASSERT_TRUE(gu.present) << r.out;
  EXPECT_EQ(gu.argv, (std::vector<std::string>{bundle.executable(), argument}));

  const std::string m = bundle.master();
  const std::string alias = "Quolvane-Mac64JRE-00000000002-complete";
  EXPECT_TRUE(pathExists(m + "/" + alias + "/bin/" + name));
  const std::string renamed = "[Extractor] Renamed JRE folder to " + bundle.masterInside() + "/" + alias + ".plugin";
  EXPECT_TRUE(hasLine(withoutLogPrefixes(r.out), renamed)) << r.out;
  EXPECT_TRUE(hasLine(withoutLogPrefixes(r.out), "[BundleLoader] Bundle Loaded OK")) << r.out;
  std::vector<std::string> logs = entriesStartingWith(m + "/logs", "");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(readFile(m + "/logs/" + logs[0]).find(renamed + "\n"), std::string::npos);
  std::vector<std::string> logged = latin1NslogMessages(r.err);
  EXPECT_EQ(countOf(logged, "main(0)=" + bundle.executable()), 1) << r.err;
  EXPECT_EQ(countOf(logged, "main(1)=" + argument), 1) << r.err;
  EXPECT_EQ(countOf(logged, renamed), 1) << r.err;
  EXPECT_EQ(countOf(logged, "String is " + name), 1) << r.err;
}

// The master folder below a non-ASCII home folder takes the downloaded
// runtime and the install; the log file and the system log name it unchanged.
TEST(BundleText, ANonAsciiHomeFolderTakesTheDownloadAndTheInstall) {
  const std::string name = "Caf\xc3\xa9";
  const std::string home = "/home/zo\xc3\xab";
  const uid_t kUserId = 41238;
  BundleRun bundle(name);
  LocalHttpServer server;
  PrivateBin bin;
  serveRuntime(bundle, server);
  openRuntimeGates(server);
  // The user writes the GU's record there.
  chmod(bundle.box().work("").c_str(), 0777);
  SandboxUser user = bundle.sandbox().addUser("qvzoe", kUserId, home);
  const std::string homeOutside = bundle.sandbox().homeDirOf(user);
  makeDirs(homeOutside + "/Library");
  if (chown((homeOutside + "/Library").c_str(), kUserId, kUserId) != 0) ADD_FAILURE() << "chown Library";
  bundle.sandbox().runAs(user);
  ProcessResult r = bundle.run({}, {bin.pathVariable(), kLatin1Strings});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = bundle.box().record();
  ASSERT_TRUE(gu.present) << r.out;
  EXPECT_EQ(gu.argv.at(0), bundle.executable());

  const std::string support = "/Library/Application Support";
  const std::string master = homeOutside + support + "/Quolvane-" + name;
  const std::string masterInside = home + support + "/Quolvane-" + name;
  EXPECT_EQ(jreEntries(master), (std::vector<std::string>{"Quolvane-Mac64JRE-00000000007-complete",
                                                          "Quolvane-Mac64JRE-00000000007-complete.plugin"}));
  const std::string versionFile = masterInside + "/Quolvane-Quolvane-00000000003-complete/" + kJreVersionFile;
  // The log file opens after the shared dir is known and closes before the
  // in-process launch returns.
  struct Line {
    std::string text;
    bool inLogFile;
  };
  const std::vector<Line> lines = {
      {"HomeDir is " + home, false},
      {"[Extractor] Shared dir is " + home + support, false},
      {"[JREDownload] JRE version downloaded OK [" + versionFile + "]", true},
      {"[Extractor] Renamed JRE folder to " + masterInside + "/Quolvane-Mac64JRE-00000000007-complete.plugin", true},
      {"[Extractor] Return code for JNI launch was 0", false},
  };
  std::vector<std::string> logs = entriesStartingWith(master + "/logs", "");
  ASSERT_EQ(logs.size(), 1u);
  const std::string logFile = readFile(master + "/logs/" + logs[0]);
  const std::string out = withoutLogPrefixes(r.out);
  std::vector<std::string> logged = latin1NslogMessages(r.err);
  for (const auto& [line, inLogFile] : lines) {
    EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
    if (inLogFile) {
      EXPECT_NE(logFile.find(line + "\n"), std::string::npos) << line << "\n" << logFile;
    }
    EXPECT_EQ(countOf(logged, line), 1) << line << "\n" << r.err;
  }
  EXPECT_EQ(countOf(logged, "main(0)=" + bundle.executable()), 1) << r.err;
  EXPECT_EQ(countOf(logged, "Set destination file to " + versionFile), 1) << r.err;
}

}  // namespace
