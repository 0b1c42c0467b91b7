#include "tests/macos/bundle_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr const char* kSupport = "/Library/Application Support";

}  // namespace

BundleRun::BundleRun(const std::string& appName) : appName_(appName), box_(appName) {
  // Root's, not writable by others: a throwaway user can read an install
  // made there, and cannot make one.
  chmod(systemSupport_.path().c_str(), 0755);
  chmod(gnustepTmp_.path().c_str(), 01777);
  // A throwaway user must reach the bundle.
  chmod(box_.work("").c_str(), 0755);
  box_.sandbox().addBind(systemSupport_.path(), kSupport);
  // A Mac's home folder has its Library; the shared dir below it is made one
  // level deep only.
  makeDirs(box_.sandbox().homeDir() + "/Library");
  if (!xvfb_.running()) ADD_FAILURE() << "Xvfb did not start";
  builder.executableName = appName;
  builder.package.tail.appName = appName;
  builder.package.launch.appName = appName;
}

BundleRun::~BundleRun() { endProcessesWithEnvironment("TMP=" + gnustepTmp_.path()); }

const std::string& BundleRun::build(const std::string& parent) {
  std::string folder = parent.empty() ? box_.work("") : parent;
  removeTree(folder + "/" + builder.executableName + ".app");
  executable_ = builder.build(box_.work(""), folder);
  return executable_;
}

ProcessResult BundleRun::run(const std::vector<std::string>& args, std::vector<std::string> extraEnv) {
  if (executable_.empty()) build();
  // GNUstep keeps its per-user state (names of running programs among it)
  // below TMP: a private one keeps parallel tests apart.
  extraEnv.push_back("TMP=" + gnustepTmp_.path());
  return box_.run(executable_, args, xvfb_.display(), extraEnv);
}

bool BundleRun::sendUrls(const std::vector<std::string>& urls) {
  std::vector<std::string> argv = {QV_SEND_URL, builder.executableName};
  argv.insert(argv.end(), urls.begin(), urls.end());
  RunOptions options;
  options.extraEnv = {"TMP=" + gnustepTmp_.path()};
  options.timeoutSeconds = 60;
  ProcessResult sent = box_.sandbox().runProcess(argv, options);
  if (sent.exitCode != 0) ADD_FAILURE() << "send_url: " << sent.exitCode << " " << sent.err;
  return sent.exitCode == 0;
}

std::string BundleRun::master(bool perUser) {
  std::string support = perUser ? box_.sandbox().homeDir() + kSupport : systemSupport_.path();
  return support + "/Quolvane-" + appName_;
}

std::string BundleRun::masterInside(bool perUser) {
  return (perUser ? box_.sandbox().homePath() + kSupport : std::string(kSupport)) + "/Quolvane-" + appName_;
}

std::vector<std::string> jreEntries(const std::string& master) {
  return entriesStartingWith(master, "Quolvane-Mac64JRE-");
}

const std::string kJreVersionFile = "Quolvane-Mac64JRE-version.txt";
const std::string kJreArchive = "Quolvane-Mac64JRE-00000000007-archive.p2.l2";

void serveRuntime(BundleRun& bundle, LocalHttpServer& server) {
  bundle.builder.package.tail.jreVersion.clear();
  bundle.builder.package.tail.appVersion.clear();
  bundle.builder.package.tail.updateUrl = server.url("/gate/");
  server.serve(kJreVersionFile, "00000000007\n");
  server.serveFile(kJreArchive, cachedTestRuntimeArchive(JreContent::kTestRuntimeBundle));
}

void openRuntimeGates(LocalHttpServer& server) {
  server.openGate(kJreVersionFile);
  server.openGate(kJreArchive);
}

void OnlineBundleTest::SetUp() {
  serveRuntime(bundle, server);
  chmod(system.path().c_str(), 0755);
  chmod(plugins.path().c_str(), 0755);
}

void OnlineBundleTest::makeJavaHome(const std::string& home) {
  makeSystemJavaHome(home);
  writeFile(home + "/lib/server/libjvm.dylib", readFile(home + "/lib/server/libjvm.so"), 0755);
}

std::string OnlineBundleTest::javaHome(const std::string& name) {
  std::string home = system.sub(name);
  makeJavaHome(home);
  return home;
}

std::string OnlineBundleTest::javaPlugin() {
  makeDirs(plugins.sub("JavaAppletPlugin.plugin/Contents"));
  std::string home = plugins.sub("JavaAppletPlugin.plugin/Contents/Home");
  makeJavaHome(home);
  bundle.sandbox().addBind(plugins.path(), "/Library/Internet Plug-Ins");
  return home;
}

void ElevatedBundle::SetUp() {
  constexpr uid_t kUserId = 41235;
  chmod(bundle.box().work("").c_str(), 0777);
  SandboxUser user = bundle.sandbox().addUser("qvmacuser", kUserId);
  // A Mac user's home folder has its Library.
  makeDirs(user.home + "/Library");
  ASSERT_EQ(chown((user.home + "/Library").c_str(), kUserId, kUserId), 0) << "chown Library";
  bundle.sandbox().runAs(user);
  bundle.builder.package.tail.installType = "perm_all";
  record = bundle.box().work("elevation.log");
}

std::vector<std::vector<std::string>> ElevatedBundle::elevations() const {
  std::vector<std::vector<std::string>> calls;
  if (!pathExists(record)) return calls;
  for (const std::string& line : linesContaining(readFile(record), "")) calls.push_back(splitAtNul(line));
  return calls;
}
