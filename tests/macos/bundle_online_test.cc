// Bundles of online packages (no JRE in the tail), and installs for all
// users through the bundle's elev_mac. The downloads come from a real HTTP
// server on 127.0.0.1; the GU starts in-process on the installed runtime.

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/http_server.h"

namespace {

const std::string kPlugin = "/Library/Internet Plug-Ins/JavaAppletPlugin.plugin";

struct OnlineBundle : OnlineBundleTest {
  // A run that takes a Java of the system: nothing is downloaded and the GU
  // starts in-process. Returns the output without log prefixes.
  std::string runOnSystemJava() {
    openRuntimeGates(server);
    ProcessResult r = bundle.run({}, {bin.pathVariable()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    GuRecord gu = bundle.box().record();
    EXPECT_TRUE(gu.present) << r.out;
    if (gu.present) {
      EXPECT_EQ(gu.argv.at(0), bundle.executable());
    }
    EXPECT_EQ(server.requests().find(kJreArchive), std::string::npos);
    std::string out = withoutLogPrefixes(r.out);
    EXPECT_TRUE(hasLine(out, "[Extractor] Return code for JNI launch was 0")) << out;
    return out;
  }

  void waitForRequest(const std::string& path) const {
    for (int waited = 0; waited < 120000 && server.requests().find(path) == std::string::npos; waited += 20) {
      usleep(20000);
    }
  }
};

TEST_F(OnlineBundle, DownloadsTheRuntimeAndPassesTheLatestUrlToTheGu) {
  ProcessResult r;
  std::thread runner([&] { r = bundle.run({}, {bin.pathVariable()}); });
  // The runner waits at the gate for its version file: its event loop is up
  // by then, and the launch has not read the URL yet.
  waitForRequest("/gate/" + kJreVersionFile);
  const std::string second = "qvtest://open/second?name=%C3%A9t%C3%A9";
  bool sent = bundle.sendUrls({"qvtest://open/first", second});
  openRuntimeGates(server);
  runner.join();
  ASSERT_TRUE(sent);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = bundle.box().record();
  ASSERT_TRUE(gu.present) << r.out;
  ASSERT_FALSE(gu.argv.empty());
  EXPECT_EQ(gu.argv[0], bundle.executable());
  EXPECT_EQ(propertyValue(gu.properties, "qvdyna_url_req"), second);

  std::string out = withoutLogPrefixes(r.out);
  for (const std::string& line : std::vector<std::string>{
           std::string("[JRESearch] A JRE does not seem to exist here."),
           "[JRESearch] Looking at JRE " + kPlugin + "/Contents/Home/bin/java",
           std::string("[JRESearch] JRE does not exist or does not have unpack200"),
           "[Extractor] Setting URL request dynamic property to '" + second + "'",
           "[Extractor] Renamed JRE folder to " + bundle.masterInside() +
               "/Quolvane-Mac64JRE-00000000007-complete.plugin",
           std::string("[Extractor] Return code for JNI launch was 0"),
       }) {
    EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
  }
  EXPECT_EQ(jreEntries(bundle.master()), (std::vector<std::string>{"Quolvane-Mac64JRE-00000000007-complete",
                                                                   "Quolvane-Mac64JRE-00000000007-complete.plugin"}));
}

TEST_F(OnlineBundle, ACompatibleJavaPluginIsCopiedWhole) {
  javaPlugin();
  std::string out = runOnSystemJava();

  const std::string alias = "Quolvane-Mac64JRE-00000000000-complete";
  EXPECT_EQ(jreEntries(bundle.master()), (std::vector<std::string>{alias, alias + ".plugin"}));
  EXPECT_TRUE(pathExists(bundle.master() + "/" + alias + "/bin/java"));
  EXPECT_TRUE(hasLine(out, "[JRESearch] Looking at JRE " + kPlugin + "/Contents/Home/bin/java")) << out;
  EXPECT_TRUE(hasLine(out, "[JRESearch] JRE is valid, copying...")) << out;
}

// A Java home found through "which java" has bin at its top: it goes into the
// plug-in bundle under Contents/Home like every other JRE, so that its alias
// folder holds the java to launch.
TEST_F(OnlineBundle, AJavaOnThePathIsInstalledInBundleLayout) {
  std::string home = javaHome("jdk");
  bin.link("java", home + "/bin/java");
  runOnSystemJava();

  const std::string name = "Quolvane-Mac64JRE-00000000000-complete";
  const std::string alias = bundle.master() + "/" + name;
  EXPECT_TRUE(pathExists(alias + "/bin/java"));
  // The link holds the path as the runner saw it, inside the sandbox.
  char link[4096] = {};
  EXPECT_GT(readlink((alias + ".plugin/Contents/Home").c_str(), link, sizeof link - 1), 0);
  EXPECT_EQ(std::string(link), bundle.masterInside() + "/" + name);
  EXPECT_FALSE(pathExists(alias + ".plugin/bin"));
  EXPECT_EQ(entriesStartingWith(bundle.master(), "QuolvaneTemp-"), std::vector<std::string>{});
}

TEST_F(ElevatedBundle, InstallsAsRootThenLaunchesAsTheUser) {
  ProcessResult r = bundle.run({"two words", "-x"}, {"QV_ELEVATION_RECORD=" + record});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = bundle.box().record();
  ASSERT_TRUE(gu.present) << r.out;
  // The elevated run and the relaunch (which runs the GU in-process) start
  // a private copy of the executable and the resources it reads, gone after
  // the run; the GU still learns the bundle's executable.
  const std::string copy = elevationFolderOf(gu.argv.at(0)) + "/Contents/MacOS/TestApp";
  EXPECT_EQ(gu.argv.at(0), copy);
  EXPECT_FALSE(pathExists(elevationFolderOf(copy))) << copy;
  EXPECT_EQ(propertyValue(gu.properties, "qvstat_launched_from_dynprops"), bundle.executable());

  std::string exeFolder = bundle.executable().substr(0, bundle.executable().rfind('/'));
  std::string elevMac = exeFolder + "/../Resources/elev_mac";
  std::vector<std::vector<std::string>> calls = elevations();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{elevMac, "--prompt=TestApp", copy, "two words", "-x",
                                                "QVPREPARE_FOR_LAUNCH_ONLY"}));
  std::string out = withoutLogPrefixes(r.out);
  for (const std::string& line :
       {std::string("[SUDO] On OS X, UI-based elevation utility is required. Using bundled 'elev_mac'"),
        "[SUDO] Elev_mac path is " + elevMac, std::string("[SUDO] Relaunch complete")}) {
    EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
  }
  struct stat master {};
  ASSERT_EQ(stat(bundle.master(false).c_str(), &master), 0);
  EXPECT_EQ(master.st_uid, 0u);
  EXPECT_EQ(jreEntries(bundle.master(false)).size(), 2u);
  // Made by the elevated run, in the alias folder whatever the listing order.
  EXPECT_TRUE(pathExists(bundle.master(false) + "/Quolvane-Mac64JRE-00000000002-complete/bin/TestApp"));
}

// The bundle lies where another user can write, who replaces the executable
// and the resources the run reads while the prompt is up: neither the
// elevated run nor the relaunch reads them; both use the private copies.
TEST_F(ElevatedBundle, FilesReplacedWhileThePromptIsUpAreNeverRead) {
  const uid_t attacker = 41299;
  const std::string exe = bundle.build();
  const std::string contents = exe.substr(0, exe.rfind("/MacOS/"));
  for (const std::string& folder : {contents + "/MacOS", contents + "/Resources"}) chmod(folder.c_str(), 0777);
  const std::string work = bundle.box().work("");
  const std::string planted = work + "/planted.log";
  writeFile(work + "/replacement", "#!/bin/sh\n/usr/bin/id -u >> '" + planted + "'\n", 0755);
  writeFile(work + "/garbage", "no params and no tail here");
  writeFile(work + "/swap.sh",
            "#!/bin/sh\n/bin/mv -f '" + work + "/replacement' '" + exe + "'\nfor f in AppParams.excludefromsigning "
            "Tail; do if [ -f '" + contents + "/Resources/'$f ]; then /bin/cp '" + work + "/garbage' '" + work +
                "/new-'$f && /bin/mv -f '" + work + "/new-'$f '" + contents + "/Resources/'$f; fi; done\n",
            0755);
  for (const char* name : {"/replacement", "/garbage", "/swap.sh"}) {
    if (chown((work + name).c_str(), attacker, attacker) != 0) ADD_FAILURE() << "chown " << name;
  }

  ProcessResult r = bundle.run({}, {"QV_ELEVATION_RECORD=" + record,
                                    "QV_ELEVATION_WHILE_PROMPT=" + std::to_string(attacker) + " " + work + "/swap.sh"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(pathExists(work + "/replacement")) << "not replaced";
  EXPECT_FALSE(pathExists(planted)) << readFile(planted);
  EXPECT_EQ(elevations().size(), 1u);
  EXPECT_TRUE(bundle.box().record().present) << r.out;
  EXPECT_EQ(jreEntries(bundle.master(false)).size(), 2u);
}

TEST_F(ElevatedBundle, ACancelledPromptEndsTheChainAfterOneElevation) {
  ProcessResult r = bundle.run({}, {"QV_ELEVATION_RECORD=" + record, "QV_ELEVATION_CANCEL=1"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(elevations().size(), 1u);
  // The line before has no line end of its own.
  EXPECT_TRUE(hasLine(withoutLogPrefixes(r.out),
                      "[Extractor] Performing elevated setup and launch[SUDO] The elevated setup installed nothing "
                      "(cancelled or refused); will not elevate again"))
      << r.out;
  EXPECT_FALSE(bundle.box().record(0).present);
}

}  // namespace
