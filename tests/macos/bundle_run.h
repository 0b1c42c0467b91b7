#pragma once
// Whole runs of the macOS runner inside an application bundle: a Sandbox
// whose home folder and "/Library/Application Support" are temp folders, a
// private Xvfb for AppKit, and a private GNUstep state (TMP) per run.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/bundle_builder.h"
#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/http_server.h"
#include "tests/fixtures/package_run.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/xvfb.h"

class BundleRun {
 public:
  /// The App Name of the package, of its executable and of its master folder.
  explicit BundleRun(const std::string& appName = "TestApp");
  /// Ends what the runs left running (GNUstep's gdnc detaches and stays).
  ~BundleRun();

  BundleBuilder builder;

  PackageSandbox& box() { return box_; }
  Sandbox& sandbox() { return box_.sandbox(); }
  /// Writes the bundle (once per call; into `parent` when given, else the
  /// work folder) and returns the executable's path.
  const std::string& build(const std::string& parent = "");
  /// Runs the bundle's executable with the arguments.
  ProcessResult run(const std::vector<std::string>& args = {}, std::vector<std::string> extraEnv = {});

  /// The master folder outside and inside the namespace: below root's home
  /// folder's Library/Application Support, or below the system's.
  std::string master(bool perUser = true);
  std::string masterInside(bool perUser = true);
  /// What "/Library/Application Support" is outside.
  std::string systemSupport() const { return systemSupport_.path(); }
  const std::string& executable() const { return executable_; }

  std::string display() const { return xvfb_.display(); }

  /// Sends the URLs, in order, to the running bundle as URL-open requests;
  /// false when it never answered.
  bool sendUrls(const std::vector<std::string>& urls);

 private:
  std::string appName_;
  PackageSandbox box_;
  TempDir systemSupport_{"qvlibrary"};
  TempDir gnustepTmp_{"qvgnustep"};
  Xvfb xvfb_;
  std::string executable_;
};

/// The JRE folders of the master folder (names beginning "Quolvane-Mac64JRE-").
std::vector<std::string> jreEntries(const std::string& master);

/// What the update server of an online bundle serves, each behind its gate.
extern const std::string kJreVersionFile;
extern const std::string kJreArchive;

/// Makes the bundle's package online (no JRE, no App in its tail), its
/// update server serving the runtime, each file behind its gate.
void serveRuntime(BundleRun& bundle, LocalHttpServer& server);
/// Lets the runtime's files through.
void openRuntimeGates(LocalHttpServer& server);

/// A bundle of an online package (no JRE, no App in its tail) whose update
/// server on 127.0.0.1 serves the runtime; no java on the PATH unless a test
/// puts one there.
struct OnlineBundleTest : ::testing::Test {
  BundleRun bundle;
  LocalHttpServer server;
  PrivateBin bin;
  /// Where the system's Java homes lie.
  TempDir system{"qvsystemjava"};
  /// Bound at "/Library/Internet Plug-Ins" once javaPlugin made one there.
  TempDir plugins{"qvplugins"};

  void SetUp() override;
  /// A Java home as a system has it, with the bundle name of its JVM
  /// library for the in-process start.
  static void makeJavaHome(const std::string& home);
  /// makeJavaHome at system/<name>; returns its path.
  std::string javaHome(const std::string& name);
  /// makeJavaHome as the system's Java plug-in (JavaAppletPlugin.plugin's
  /// Contents/Home); returns its path outside the sandbox.
  std::string javaPlugin();
};

/// A bundle that installs for all users, run by a throwaway user who cannot
/// write "/Library/Application Support" (root's, 0755): the runner runs
/// itself through elev_mac as a prepare-only run, then again as the user,
/// which finds the install and starts the GU in-process. Runs given
/// "QV_ELEVATION_RECORD=" + record have elev_mac note its calls there.
struct ElevatedBundle : ::testing::Test {
  BundleRun bundle;
  std::string record;

  void SetUp() override;
  /// The argument vectors elev_mac was called with, in order.
  std::vector<std::vector<std::string>> elevations() const;
};
