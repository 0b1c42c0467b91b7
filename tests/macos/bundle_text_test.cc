// A bundle whose App Name, executable, folder and argument are not ASCII
// installs and launches with every path byte for byte, also where
// Foundation's C-string encoding is not UTF-8, and the bundle's name comes
// from its Contents/Info.plist.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/macos/macos_test_util.h"
#include "tests/fixtures/elevation_online_fixtures.h"

namespace {

TEST(BundleText, ANonAsciiBundleInstallsAndLaunches) {
  const std::string name = "Caf\xc3\xa9";
  const std::string argument = "gr\xc3\xbc\xc3\x9f" "e";
  BundleRun bundle(name);
  bundle.builder.executableName = name;
  bundle.builder.package.tail.appName = name;
  bundle.builder.package.launch.appName = name;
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

}  // namespace
