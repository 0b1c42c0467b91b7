// The splash's four threads at once: the refresh and event threads repaint,
// a second thread sets progress (the download's role) and the main thread
// shows, hides, changes the margin and repaints. In the ThreadSanitizer build
// the driver is instrumented and any race makes it report and exit non-zero.

#include <gtest/gtest.h>

#include "tests/splash/splash_child.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/xvfb.h"

namespace {

TEST(SplashThreads, ProgressFromAnotherThreadWhileBothSplashThreadsRepaint) {
  Xvfb server;
  ASSERT_TRUE(server.running());
  TempDir dir;
  std::string path = dir.sub("splash.png");
  writePng(path, rgbaPicture(120, 80, std::vector<uint32_t>(120 * 80, 0xFF3366CC)));
  SplashChild child(server.display());
  child.sendAll({"init", "buffer 4", "configure " + path, "show", "progress -1", "stress 2000", "sync"});
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.err().find("ThreadSanitizer"), std::string::npos) << child.err();
}

}  // namespace
