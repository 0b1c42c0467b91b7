// What reaches the Java side of a bundle's launch: URL texts as url_req for
// both launch classes, in-process and spawned; the force_spawn Param, the
// Extra Args and the heap options of an in-process start; the system's Java
// plug-in after a failing candidate of "which java"; no splash around a
// silent elevated run.

#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/macos/macos_test_util.h"
#include "tests/macos/url_texts.h"
#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/http_server.h"

namespace {

const std::string kUrlKey = "qvdyna_url_req";

std::vector<std::string> propertyValues(const std::string& properties, const std::string& key) {
  std::vector<std::string> entries = splitAtNul(properties);
  std::vector<std::string> values;
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    if (entries[i] == key) values.push_back(entries[i + 1]);
  }
  return values;
}

// A package without a JRE whose update server is at hand, and Java homes of
// the system to find.
struct SystemJavaBundle : OnlineBundleTest {
  // A java on the PATH that waits for the gate file before it runs (its
  // first use is the runner's version query): the run stops there while
  // the application already takes URL events.
  std::string gatedJavaOnThePath() {
    std::string home = javaHome("jdk");
    std::string java = home + "/bin/java";
    if (rename(java.c_str(), (java + ".real").c_str()) != 0) ADD_FAILURE() << "rename " << java;
    writeFile(java,
              "#!/bin/sh\n"
              "n=0\n"
              "while [ ! -e '" + gate() + "' ] && [ $n -lt 1200 ]; do /bin/sleep 0.05; n=$((n+1)); done\n"
              "exec \"${0%/*}/java.real\" \"$@\"\n",
              0755);
    bin.link("java", java);
    return home;
  }
  std::string gate() const { return system.sub("gate"); }

  // The launch properties files the run left in the GU folder.
  std::vector<std::string> launchProperties() {
    std::vector<std::string> contents;
    for (const std::string& gu : entriesStartingWith(bundle.master(), "Quolvane-Quolvane-")) {
      std::string folder = bundle.master() + "/" + gu;
      for (const std::string& file : entriesStartingWith(folder, "QVLaunchProperties-")) {
        contents.push_back(readFile(folder + "/" + file));
      }
    }
    return contents;
  }
};

struct UrlCase {
  std::string url;
  bool forceSpawn;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url << (c.forceSpawn ? " spawned" : " in-process"); }

struct UrlReachesJava : SystemJavaBundle, ::testing::WithParamInterface<UrlCase> {};

// The URL is sent while the run waits in the version query of the system's
// java; the compatibility check (launch class 1) and the launch (class 0)
// that follow both carry it.
TEST_P(UrlReachesJava, AsItsBytesForBothLaunchClasses) {
  const UrlCase& c = GetParam();
  if (c.forceSpawn) bundle.builder.package.params = {{"force_spawn", "true"}};
  gatedJavaOnThePath();
  openRuntimeGates(server);
  ProcessResult r;
  std::thread runner([&] { r = bundle.run({}, {bin.pathVariable()}); });
  bool sent = bundle.sendUrls({c.url});
  writeFile(gate(), "");
  runner.join();
  ASSERT_TRUE(sent);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = bundle.box().record();
  ASSERT_TRUE(gu.present) << r.out;
  EXPECT_EQ(propertyValues(gu.properties, kUrlKey), std::vector<std::string>{c.url});

  std::string out = withoutLogPrefixes(r.out);
  EXPECT_EQ(linesContaining(out, "[Extractor] Setting URL request dynamic property to '" + c.url + "'").size(), 2u)
      << out;
  EXPECT_TRUE(hasLine(out, c.forceSpawn ? "[Extractor] Attempting spawn launch"
                                        : "[Extractor] Return code for JNI launch was 0"))
      << out;
  // The compatibility check's properties and the launch's.
  std::vector<std::string> files = launchProperties();
  EXPECT_EQ(files.size(), 2u);
  for (const std::string& file : files) EXPECT_EQ(propertyValues(file, kUrlKey), std::vector<std::string>{c.url});
}

std::vector<UrlCase> urlCases() {
  std::vector<UrlCase> cases;
  for (bool spawn : {false, true}) {
    for (const std::string& url : urlTexts()) cases.push_back({url, spawn});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, UrlReachesJava, ::testing::ValuesIn(urlCases()),
                         [](const ::testing::TestParamInfo<UrlCase>& info) {
                           return std::to_string(info.index) + (info.param.forceSpawn ? "_spawned" : "_inProcess");
                         });

// The last force_spawn Param decides, and only "true" asks for a spawn.
TEST(ForceSpawnParam, OnlyTheLastValueTrueSkipsTheInProcessStart) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> params;
    bool spawned;
  } cases[] = {
      {"true then false", {{"force_spawn", "true"}, {"force_spawn", "false"}}, false},
      {"TRUE", {{"force_spawn", "TRUE"}}, false},
      {"false then true", {{"force_spawn", "false"}, {"force_spawn", "true"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BundleRun bundle;
    bundle.builder.package.params = c.params;
    ProcessResult r = bundle.run();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    GuRecord gu = bundle.box().record();
    ASSERT_TRUE(gu.present) << r.out;
    std::string out = withoutLogPrefixes(r.out);
    EXPECT_EQ(gu.argv.at(0) == bundle.executable(), !c.spawned) << gu.argv.at(0);
    EXPECT_EQ(hasLine(out, "[Extractor] Return code for JNI launch was 0"), !c.spawned) << out;
    EXPECT_EQ(hasLine(out, "[Extractor] Attempting spawn launch"), c.spawned) << out;
  }
}

// The GU started in-process gets the launch file's Extra Args between the
// properties path and the runner's arguments, and the heap options.
TEST(InProcessLaunch, GetsTheExtraArgsAndTheHeapOptions) {
  BundleRun bundle;
  bundle.builder.package.launch.extraArgs = {"--extra", "two words"};
  bundle.builder.package.launch.jvmMem = 96;
  bundle.builder.package.launch.jvmStack = 48;
  ProcessResult r = bundle.run({"plain"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = bundle.box().record();
  ASSERT_TRUE(gu.present) << r.out;
  ASSERT_EQ(gu.argv.at(0), bundle.executable());
  std::vector<std::string> args = splitAtNul(readFile(bundle.box().recordBase() + ".args"));
  ASSERT_EQ(args.size(), 4u);
  EXPECT_NE(args[0].find("/QVLaunchProperties-"), std::string::npos) << args[0];
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
            (std::vector<std::string>{"--extra", "two words", "plain"}));
  // -Xmx96m holds the heap to 96 MiB (the default is a quarter of the memory).
  long long maxHeap = atoll(readFile(bundle.box().recordBase() + ".maxheap").c_str());
  EXPECT_GT(maxHeap, 0);
  EXPECT_LE(maxHeap, 96ll << 20);
  std::string out = withoutLogPrefixes(r.out);
  EXPECT_TRUE(hasLine(out, "[JNILaunch] JVM Argument 0 = -Xmx96m")) << out;
  EXPECT_TRUE(hasLine(out, "[JNILaunch] JVM Argument 1 = -Xms48m")) << out;
}

// A java found through "which java" that does not qualify (no unpack200)
// leads to the system's Java plug-in, which is installed.
TEST_F(SystemJavaBundle, TheJavaPluginIsTriedAfterAFailingCandidate) {
  std::string home = javaHome("jre-without-unpack200");
  ASSERT_EQ(unlink((home + "/bin/unpack200").c_str()), 0);
  bin.link("java", home + "/bin/java");
  writeFile(javaPlugin() + "/plugin-marker", "the plug-in's");
  openRuntimeGates(server);

  ProcessResult r = bundle.run({}, {bin.pathVariable()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(bundle.box().record().present) << r.out;
  EXPECT_EQ(server.requests().find(kJreArchive), std::string::npos);
  std::string out = withoutLogPrefixes(r.out);
  const std::string plugin = "/Library/Internet Plug-Ins/JavaAppletPlugin.plugin/Contents/Home/bin/java";
  EXPECT_TRUE(linesAppearInOrder("[JRESearch] Looking at JRE " + home + "/bin/java\n" +
                                     "[JRESearch] A JRE does not seem to exist here.\n" +
                                     "[JRESearch] Looking at JRE " + plugin + "\n" +
                                     "[JRESearch] JRE is valid, copying...\n",
                                 out))
      << out;
  EXPECT_EQ(readFile(bundle.master() + "/Quolvane-Mac64JRE-00000000000-complete/plugin-marker"), "the plug-in's");
}

// Around the elevated run the splash shows its indeterminate bar, unless the
// run is silent. The first process's own lines tell (the prepare-only run
// under elev_mac and the relaunch log with other process ids).
struct ElevatedSplash : ElevatedBundle, ::testing::WithParamInterface<bool> {};

TEST_P(ElevatedSplash, ShowsNoSplashWhenSilent) {
  const bool silent = GetParam();
  ProcessResult r = bundle.run(silent ? std::vector<std::string>{"-silent"} : std::vector<std::string>{},
                               {"QV_ELEVATION_RECORD=" + record});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(pathExists(record));
  EXPECT_TRUE(hasLine(withoutLogPrefixes(r.out), "[SUDO] Relaunch complete")) << r.out;
  std::vector<std::string> first = firstProcessNslogMessages(r.err);
  ASSERT_FALSE(first.empty()) << r.err;
  EXPECT_EQ(countOf(first, "Redrawer running!"), silent ? 0 : 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, ElevatedSplash, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "silent" : "notSilent");
});

}  // namespace
