// The splash window of whole runs on a private Xvfb: mapped while a first
// install unpacks, never mapped on a run without extraction or a silent run;
// a display that goes away half-way leaves the install to finish without it.

#include <signal.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/xvfb.h"

// Last: its macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

struct SplashSeen {
  ProcessResult result;
  bool mapped = false;
  unsigned width = 0;
};

// The window may go away between finding it and asking for its attributes;
// Xlib's default handler would end the test process then.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

/// Runs the package while watching the display for a mapped splash window.
SplashSeen runWatchingSplash(PackageSandbox& box, const std::string& package, const Xvfb& x,
                             const std::vector<std::string>& args = {}) {
  XSetErrorHandler(ignoreXError);
  SplashSeen seen;
  std::atomic<bool> done{false};
  std::thread runner([&] {
    seen.result = box.run(package, args, x.display());
    done = true;
  });
  while (!done && !seen.mapped) {
    unsigned long window = findSplashWindow(x.display(), 50);
    if (window != 0) {
      WindowGeometry g = windowGeometry(x.display(), window);
      seen.mapped = g.mapped;
      seen.width = g.width;
    }
  }
  runner.join();
  return seen;
}

TEST(SplashRunTest, ShownWhileInstallingOnlyAndNeverWhenSilent) {
  Xvfb x;
  ASSERT_TRUE(x.running());
  PackageSandbox box;
  PackageBuilder builder;
  builder.splashPng = pngBytes(rgbaPicture(200, 100, std::vector<uint32_t>(200 * 100, 0xff20a040)));
  std::string package = builder.build(box.work(""), box.work("installer"));

  SplashSeen first = runWatchingSplash(box, package, x);
  ASSERT_EQ(first.result.exitCode, 0) << first.result.out;
  EXPECT_TRUE(first.mapped) << first.result.out;
  EXPECT_GE(first.width, 200u);
  EXPECT_TRUE(box.record().present);

  SplashSeen second = runWatchingSplash(box, package, x);
  ASSERT_EQ(second.result.exitCode, 0) << second.result.out;
  EXPECT_FALSE(second.mapped);
  EXPECT_TRUE(box.record().present);

  // A silent first install (the tail's silent parameter given) unpacks
  // everything without a window.
  PackageSandbox silentBox;
  SplashSeen silent = runWatchingSplash(silentBox, package, x, {"-silent"});
  ASSERT_EQ(silent.result.exitCode, 0) << silent.result.out;
  EXPECT_NE(silent.result.out.find("[Extractor] Is silent install is 1\n"), std::string::npos);
  EXPECT_FALSE(silent.mapped);
  GuRecord gu = silentBox.record();
  ASSERT_TRUE(gu.present);
  EXPECT_NE(gu.properties.find(std::string("qvstat_show_no_ui\0true", 23)), std::string::npos);
}

TEST(SplashRunTest, DisplayLostDuringAFirstInstallLeavesTheRunToFinish) {
  Xvfb x;
  ASSERT_TRUE(x.running());
  PackageSandbox box;
  // As started from a shell: SIGPIPE ends the process unless it is held off.
  box.beforeRun = [] {
    signal(SIGPIPE, SIG_DFL);
    return 0;
  };
  PackageBuilder builder;
  builder.splashPng = pngBytes(rgbaPicture(200, 100, std::vector<uint32_t>(200 * 100, 0xff20a040)));
  std::string package = builder.build(box.work(""), box.work("installer"));

  XSetErrorHandler(ignoreXError);
  ProcessResult result;
  std::atomic<bool> done{false};
  std::thread runner([&] {
    result = box.run(package, {}, x.display());
    done = true;
  });
  // Every look opens and closes its own connection: none is open when the
  // server goes.
  bool mapped = false;
  while (!done && !mapped) {
    unsigned long window = findSplashWindow(x.display(), 50);
    if (window != 0) mapped = windowGeometry(x.display(), window).mapped;
  }
  if (mapped) kill(x.pid(), SIGKILL);
  runner.join();
  ASSERT_TRUE(mapped) << result.out;

  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.err.find("[Splash] Lost the connection to the display; going on without a splash\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(box.record().present);
  EXPECT_EQ(entriesStartingWith(box.master(), "QuolvaneTemp"), std::vector<std::string>());
  EXPECT_EQ(entriesStartingWith(box.master(), "Quolvane-Linux64JRE-").size(), 1u);

  // The next run finds everything installed and needs no display.
  ProcessResult again = box.run(package);
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_TRUE(box.record().present);
}

// The run an elevated child makes, here started directly: everything is
// installed, no window is shown and nothing is launched.
TEST(SplashRunTest, PrepareOnlyRunInstallsWithoutWindowOrLaunch) {
  Xvfb x;
  ASSERT_TRUE(x.running());
  PackageSandbox box;
  PackageBuilder builder;
  std::string package = builder.build(box.work(""), box.work("installer"));
  SplashSeen prepared = runWatchingSplash(box, package, x, {"plain", "QVPREPARE_FOR_LAUNCH_ONLY"});
  ASSERT_EQ(prepared.result.exitCode, 0) << prepared.result.out;
  EXPECT_FALSE(prepared.mapped);
  for (const char* folder : {"Quolvane-Quolvane-00000000003-complete", "Quolvane-Linux64JRE-00000000002-complete",
                             "Quolvane-TestApp-00000000005-complete"}) {
    EXPECT_TRUE(isDirectory(box.master() + "/" + folder)) << folder;
  }
  EXPECT_EQ(prepared.result.out.find("[Extractor] Attempting spawn launch"), std::string::npos) << prepared.result.out;
  EXPECT_FALSE(box.record(1000).present);
}

}  // namespace
