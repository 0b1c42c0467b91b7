// Whole runs of offline packages inside application bundles: the JRE goes in
// as a plug-in bundle with its alias folder, and the GU starts inside the
// runner's own process through JNI, with a spawn of java as the fallback.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/fixtures/elevation_online_fixtures.h"

namespace {

// The plug-in bundle's name is the alias name plus ".plugin", so the alias, being a prefix of it,
// comes first in the sorted pair that the listing of JRE entries is compared with.
const std::string kJreAlias = "Quolvane-Mac64JRE-00000000002-complete";
const std::string kJreBundle = kJreAlias + ".plugin";

// readlink writes no terminating NUL, so the string is built from the returned length. A missing
// path or one that is not a link gives "", which fails a comparison with a real target instead of
// stopping the test. A target longer than the buffer would come back cut.
std::string linkText(const std::string& path) {
  char buffer[4096];
  ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  return length < 0 ? "" : std::string(buffer, static_cast<size_t>(length));
}

// Keys and values both count as entries here, so a value equal to the key would match too. That is
// enough for showing that a key is absent; reading a value needs the entries taken in pairs.
bool hasPropertiesEntry(const std::string& properties, const std::string& key) {
  for (const std::string& entry : splitAtNul(properties)) {
    if (entry == key) return true;
  }
  return false;
}

// Two runs share one BundleRun: the first starts with nothing installed, and the second reuses the
// bundle and the install that the first left.
TEST(OfflineBundle, InstallsThePluginBundleAndStartsTheGuInProcess) {
  BundleRun bundle;
  ProcessResult r = bundle.run({"plain", "two words"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = bundle.box().record();
  ASSERT_TRUE(gu.present) << r.out;
  std::string out = withoutLogPrefixes(r.out);

  // The GU ran in the runner's own process: its command line is the bundle's.
  ASSERT_FALSE(gu.argv.empty());
  EXPECT_EQ(gu.argv[0], bundle.executable());
  // The whole list is compared, so "two words" must arrive as one argument and no JVM option may
  // slip in among the program's arguments.
  EXPECT_EQ(std::vector<std::string>(gu.argv.begin() + 1, gu.argv.end()),
            (std::vector<std::string>{"plain", "two words"}));
  // No URL was sent to this run, so the key itself must be missing, not merely have an empty
  // value.
  EXPECT_FALSE(hasPropertiesEntry(gu.properties, "qvdyna_url_req"));

  // The same folder has two names: m is its path for this test process, mi its path for the runner
  // inside the sandbox. Files are looked up through m, while link targets and log lines are
  // compared with mi. Mixing them up makes a correct install look broken.
  const std::string m = bundle.master();
  const std::string mi = bundle.masterInside();
  EXPECT_EQ(jreEntries(m), (std::vector<std::string>{kJreAlias, kJreBundle}));
  EXPECT_EQ(linkText(m + "/" + kJreBundle + "/Contents/Home"), mi + "/" + kJreAlias);
  EXPECT_EQ(linkText(m + "/" + kJreBundle + "/Contents/MacOS/JavaAppletPlugin"),
            mi + "/" + kJreAlias + "/lib/libnpjp2.dylib");
  // These paths go through the alias folder, which holds the real files. Going through
  // Contents/Home would follow a link whose target is written as a sandbox path.
  EXPECT_TRUE(pathExists(m + "/" + kJreAlias + "/bin/java"));
  EXPECT_TRUE(pathExists(m + "/" + kJreAlias + "/lib/server/classes.jsa"));
  EXPECT_TRUE(pathExists(m + "/" + kJreAlias + "/bin/TestApp"));
  EXPECT_FALSE(pathExists(m + "/" + kJreAlias + "/.DS_Store"));
  // An install that succeeded leaves no temporary folder beside the JRE.
  EXPECT_EQ(entriesStartingWith(m, "QuolvaneTemp-"), std::vector<std::string>{});

  // Each line only has to be present somewhere; their order is not checked. The path changes along
  // the way: the alias folder is reported first, then the launch uses Contents/Home inside the
  // bundle, which links back to that alias.
  for (const std::string& line : std::vector<std::string>{
           "[Extractor] Renamed JRE folder to " + mi + "/" + kJreBundle,
           "[OSX JRE] Alias JRE path is " + mi + "/" + kJreAlias,
           "[Extractor] Using private JRE " + kJreAlias,
           "[Extractor] JRE folder is " + mi + "/" + kJreAlias,
           "[BundleLoader] Bundle Loaded OK",
           "[npjp2 stand-in] loaded",
           "[Extractor] Adjusted JRE folder is " + mi + "/" + kJreBundle + "/Contents/Home",
           "[Extractor] Force spawn is 0 so attempting to launch via JNI",
           "[JNILaunch] Identified JRE path as " + mi + "/" + kJreBundle + "/Contents/Home/lib/server/libjvm.dylib",
           "[Extractor] Return code for JNI launch was 0",
       }) {
    EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
  }
  // Exactly one line of each kind is wanted, so a second in-process attempt would fail here even
  // if the GU ran well.
  EXPECT_EQ(linesContaining(out, "[JNILaunch] [pid=").size(), 1u);
  EXPECT_EQ(linesContaining(out, "[mainThread=0]").size(), 1u) << out;
  EXPECT_EQ(out.find("Attempting spawn launch"), std::string::npos) << out;

  // A second run finds everything in place and starts the GU in-process again.
  r = bundle.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  out = withoutLogPrefixes(r.out);
  EXPECT_TRUE(hasLine(out, "[Extractor] Running without extraction now")) << out;
  EXPECT_TRUE(hasLine(out, "[Extractor] Return code for JNI launch was 0")) << out;
  EXPECT_TRUE(bundle.box().record().present);
}

// Roads that start the GU by spawning the JRE's java under the App's name:
// the Param asks for it, or the in-process launch fails and falls back.
TEST(OfflineBundle, SpawnRoads) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> params;
    bool removeJvmLibrary;  // after a first run installed everything
    std::vector<std::string> lines;
    const char* absent;
  } cases[] = {
      {"force_spawn starts java without trying in-process",
       {{"force_spawn", "false"}, {"force_spawn", "true"}},
       false,
       {"[Extractor] Attempting spawn launch"},
       "JNI Launch"},
      {"a bundle without its JVM library falls back to a spawn",
       {},
       true,
       {"[JNILaunch] [ERROR] Could not load dynamic library!", "[JNILaunch] [ERROR] Unable to load JRE library!",
        "[Extractor] Return code for JNI launch was 1",
        "[Extractor] JNI launch failed. Attempting legacy spawn instead", "[Extractor] Attempting spawn launch"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BundleRun bundle;
    bundle.builder.package.params = c.params;
    if (c.removeJvmLibrary) {
      ProcessResult first = bundle.run();
      ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
      ASSERT_EQ(unlink((bundle.master() + "/" + kJreAlias + "/lib/server/libjvm.dylib").c_str()), 0);
    }
    ProcessResult r = bundle.run({"two words"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    GuRecord gu = bundle.box().record();
    ASSERT_TRUE(gu.present) << r.out;
    ASSERT_FALSE(gu.argv.empty());
    EXPECT_EQ(gu.argv[0], bundle.masterInside() + "/" + kJreAlias + "/bin/TestApp");
    EXPECT_EQ(gu.argv.back(), "two words");
    std::string out = withoutLogPrefixes(r.out);
    for (const std::string& line : c.lines) EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
    if (c.absent != nullptr) {
      EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
    }
  }
}

// The in-process JVM options list has room for 1000 entries, as the launch
// has always given it; the rest is left out with a line, and the GU runs.
TEST(OfflineBundle, TheInProcessOptionsKeepTheirRoom) {
  BundleRun bundle;
  std::vector<std::string> options;
  // The loop includes 1000, so it makes 1001 options, numbered 0 to 1000: one more than fits.
  for (int i = 0; i <= 1000; ++i) options.push_back("-Dqv.lso." + std::to_string(i) + "=x");
  // Nothing is installed yet, so the folder has to be made by hand. The options file carries the
  // alias name of the JRE that this run will install.
  makeDirs(bundle.master() + "/QVApps");
  writeFile(bundle.master() + "/QVApps/JRE-LastSuccessfulOptions-" + kJreAlias, encodeLsoFile(options));
  ProcessResult r = bundle.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(bundle.box().record().present);
  std::string out = withoutLogPrefixes(r.out);
  // Argument numbers start at 0, so 999 is the last of the 1000 places. Option 999 landing there
  // also shows that no other option was put before these.
  EXPECT_TRUE(hasLine(out, "[JNILaunch] JVM Argument 999 = -Dqv.lso.999=x")) << out;
  EXPECT_TRUE(hasLine(out, "[Extractor] No room for the JVM option -Dqv.lso.1000=x in the in-process launch")) << out;
  EXPECT_TRUE(linesContaining(out, "[JNILaunch] JVM Argument 1000 =").empty());
}

}  // namespace
