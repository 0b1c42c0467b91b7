// The download's progress callback moves the splash bar, from a thread other
// than the one that drives the splash, on a real X server.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runner/httpdownloader_linux.h"
#include "splash/splash.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/xvfb.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 100;
// Row 8 of the filled tile (columns 0-2) and of the track tile.
constexpr uint32_t kFilled[] = {0x5B83E4, 0x5C81E5};
constexpr uint32_t kTrack = 0xA4A4A4;

bool isFilled(uint32_t pixel) { return pixel == kFilled[0] || pixel == kFilled[1]; }

TEST(DownloadProgress, CallbackOnAWorkerThreadMovesTheSplashBar) {
  Xvfb x;
  ASSERT_TRUE(x.running());
  TempDir dir;
  std::string png = dir.sub("splash.png");
  writePng(png, rgbaPicture(kWidth, kHeight, std::vector<uint32_t>(kWidth * kHeight, 0xff208040)));

  static const struct {
    double total, done;
    int fillEnd;  // W x percent / 100
    const char* bar;
  } cases[] = {
      {1000, 500, 100, " 50% [====================                    ]\r"},
      {3, 1, 66, " 33% [=============                           ]\r"},
  };
  for (const auto& c : cases) {
    ProcessResult r = forkAndCapture([&]() {
      setenv("DISPLAY", x.display().c_str(), 1);
      init();
      setSplashBuffer(0);
      configureSplash(png.c_str());
      showSplash();
      std::thread download([&] { progress_func(nullptr, c.total, c.done, 0, 0); });
      download.join();
      usleep(300 * 1000);  // a few repaints of the refresh thread
      Screenshot shot = takeScreenshot(x.display(), findSplashWindow(x.display()));
      if (!shot.ok() || shot.width != kWidth || shot.height != kHeight + 18) {
        fprintf(stderr, "screenshot %s %dx%d\n", shot.error.c_str(), shot.width, shot.height);
        return 2;
      }
      const int row = kHeight + 8;
      for (int px = 1; px < c.fillEnd; ++px) {
        if (!isFilled(shot.at(px, row))) {
          fprintf(stderr, "x %d: %06x is not the filled bar\n", px, shot.at(px, row));
          return 3;
        }
      }
      for (int px = c.fillEnd; px < kWidth - 1; ++px) {
        if (shot.at(px, row) != kTrack) {
          fprintf(stderr, "x %d: %06x is not the track\n", px, shot.at(px, row));
          return 4;
        }
      }
      return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find(c.bar), std::string::npos) << r.out;
  }
}

}  // namespace
