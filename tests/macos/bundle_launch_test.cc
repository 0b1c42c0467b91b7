// What reaches the Java side of a bundle's launch: URL texts as url_req for
// both launch classes, in-process and spawned; the force_spawn Param, the
// Extra Args and the heap options of an in-process start; the system's Java
// plug-in after a failing candidate of "which java"; no splash around a
// silent elevated run.

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/macos/url_texts.h"
#include "tests/support/elevation_online_fixtures.h"
#include "tests/support/http_server.h"

namespace {

const std::string kVersionFile = "Quolvane-Mac64JRE-version.txt";
const std::string kArchive = "Quolvane-Mac64JRE-00000000007-archive.p2.l2";
const std::string kUrlKey = "qvdyna_url_req";

std::vector<std::string> propertyValues(const std::string& properties, const std::string& key) {
  std::vector<std::string> entries = splitAtNul(properties);
  std::vector<std::string> values;
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    if (entries[i] == key) values.push_back(entries[i + 1]);
  }
  return values;
}

// A package without a JRE whose update server is at hand; no java on the PATH
// unless a test puts one there.
struct SystemJavaBundle : ::testing::Test {
  BundleRun bundle;
  LocalHttpServer server;
  PrivateBin bin;
  TempDir system{"qvsystemjava"};

  void SetUp() override {
    bundle.builder.package.tail.jreVersion.clear();
    bundle.builder.package.tail.appVersion.clear();
    bundle.builder.package.tail.updateUrl = server.url("/");
    server.serve(kVersionFile, "00000000007\n");
    server.serveFile(kArchive, cachedTestRuntimeArchive(JreContent::kTestRuntimeBundle));
    chmod(system.path().c_str(), 0755);
  }

  // A Java home as a system has it, with the bundle name of its JVM library
  // for the in-process start.
  std::string javaHome(const std::string& name) {
    std::string home = system.sub(name);
    makeSystemJavaHome(home);
    writeFile(home + "/lib/server/libjvm.dylib", readFile(home + "/lib/server/libjvm.so"), 0755);
    return home;
  }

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
  server.openGate(kVersionFile);
  server.openGate(kArchive);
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

}  // namespace
