// The Cocoa splash on a private Xvfb, driven from the run thread of the
// runner's entry while AppKit draws on the main thread; screenshots are
// checked pixel by pixel against the rules for the window.
#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/macos/macos_test_util.h"
#include "tests/splash/window_model.h"
#include "tests/fixtures/command_child.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/xvfb.h"

namespace {

// Repeats check until it gives "" or 20 s have passed; gives its last answer.
std::string eventually(const std::function<std::string()>& check) {
  // The steady clock keeps the limit independent of changes to the system time. The deadline is
  // looked at only between checks, so check runs at least once and a slow one can overrun it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string problem = check();
  while (!problem.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    problem = check();
  }
  return problem;
}

class MacSplash : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.problem(), "");
    child_ = std::make_unique<CommandChild>(std::vector<std::string>{QV_MAC_DRIVER}, childEnvironment());
  }

  virtual std::vector<std::string> childEnvironment() const { return sessionEnvironment(session_); }

  std::string writeImage(int width, int height) { return writeTestImage(dir_.sub("splash.png"), width, height); }

  WindowModel model(int width, int height, int margin, bool barRows, int value) {
    WindowModel m = testImageModel(width, height, margin);
    m.barRows = barRows;
    m.value = value;
    m.frame = false;
    return m;
  }

  // Needs window_ to be set; gives "" when the screen matches the model, which is what
  // eventually() waits for.
  std::string differences(const WindowModel& m) {
    return describeDifferences(takeScreenshot(session_.display(), window_), m.picture());
  }

  // Waits for a mapped window of that size and keeps it in window_.
  std::string awaitWindow(unsigned width, unsigned height) {
    return eventually([&] {
      window_ = mappedWindowOfSize(session_.display(), width, height);
      return window_ ? "" : "no " + std::to_string(width) + " x " + std::to_string(height) + " window";
    });
  }

  // The window's geometry once its (animated) resize to that height is over.
  WindowGeometry settled(unsigned height) {
    // g outlives the polling, so after a timeout the last geometry seen is what the EXPECT reports
    // and the caller gets.
    WindowGeometry g;
    eventually([&] {
      g = windowGeometry(session_.display(), window_);
      return g.height == height ? "" : "height " + std::to_string(g.height);
    });
    EXPECT_EQ(g.height, height);
    return g;
  }

  int threads() {
    std::string answer = child_->send("threads");
    return atoi(answer.c_str() + answer.find(' ') + 1);
  }

  GnustepSession session_;
  TempDir dir_;
  std::unique_ptr<CommandChild> child_;
  unsigned long window_ = 0;
};

TEST_F(MacSplash, ImageAndBarPixelByPixelThroughEveryProgressKind) {
  const int w = 300, h = 200, margin = 10;
  std::string image = writeImage(w, h);
  std::string out = child_->sendAll({"init", "buffer 10", "configure " + image, "show"});
  EXPECT_EQ(out, "[Splash] Initing splash...\n[Splash] Loading images...\n[Splash] configureSplash with URL " + image +
                     "\n[Splash] Resizing to 320 220\n");
  EXPECT_EQ(awaitWindow(320, 220), "");
  ASSERT_NE(window_, 0u);
  EXPECT_EQ(eventually([&] { return differences(model(w, h, margin, false, -100)); }), "");
  WindowGeometry shown = windowGeometry(session_.display(), window_);
  // In the middle of the 1280 x 1024 screen.
  EXPECT_EQ(shown.x, 480);
  EXPECT_EQ(shown.y, 402);
  int baseThreads = threads();

  // The bar rows come with the first value other than -100, around the centre.
  EXPECT_EQ(child_->send("progress 0"), "[Splash] Resizing to 320 238\n");
  WindowGeometry withBar = settled(238);
  EXPECT_EQ(withBar.width, 320u);
  EXPECT_EQ(withBar.x, shown.x);
  EXPECT_EQ(withBar.y, shown.y - 9);
  for (int value : {0, 1, 50, 100}) {
    SCOPED_TRACE(value);
    if (value != 0) {
      EXPECT_EQ(child_->send("progress " + std::to_string(value)), "");
    }
    EXPECT_EQ(eventually([&] { return differences(model(w, h, margin, true, value)); }), "");
  }
  EXPECT_EQ(threads(), baseThreads);

  // Indeterminate: one Redrawer thread, and the stripes move.
  child_->send("progress -1");
  child_->send("progress -1");
  EXPECT_EQ(eventually([&] { return threads() == baseThreads + 1 ? "" : "no Redrawer thread"; }), "");
  std::set<int> phases;
  EXPECT_EQ(eventually([&] {
              Screenshot shot = takeScreenshot(session_.display(), window_);
              for (int phase = 0; phase < 10; ++phase) {
                WindowModel m = model(w, h, margin, true, -1);
                m.phase = phase;
                if (describeDifferences(shot, m.picture()).empty()) phases.insert(phase);
              }
              return phases.size() >= 3 ? "" : "seen phases: " + std::to_string(phases.size());
            }),
            "");
  EXPECT_EQ(threads(), baseThreads + 1);

  // A percentage again: the Redrawer ends, one redraw shows the value.
  child_->send("progress 50");
  EXPECT_EQ(eventually([&] { return threads() == baseThreads ? "" : "the Redrawer thread still runs"; }), "");
  EXPECT_EQ(eventually([&] { return differences(model(w, h, margin, true, 50)); }), "");

  // -100 hides the bar and the window shrinks around its centre.
  EXPECT_EQ(child_->send("progress -100"), "[Splash] Resizing to 320 220\n");
  WindowGeometry hiddenBar = settled(220);
  EXPECT_EQ(hiddenBar.y, withBar.y + 9);
  EXPECT_EQ(eventually([&] { return differences(model(w, h, margin, false, -100)); }), "");

  // Hidden and shown again: centred once more, not where it was.
  child_->send("progress -1");
  child_->send("hide");
  EXPECT_EQ(eventually([&] { return windowGeometry(session_.display(), window_).mapped ? "still mapped" : ""; }), "");
  child_->send("show");
  WindowGeometry again = settled(238);
  EXPECT_TRUE(again.mapped);
  EXPECT_EQ(again.x, shown.x);
  EXPECT_EQ(again.y, shown.y - 9);

  child_->send("cleanup");
  EXPECT_EQ(eventually([&] { return threads() == baseThreads ? "" : "the Redrawer thread still runs"; }), "");
  EXPECT_EQ(eventually([&] { return windowGeometry(session_.display(), window_).mapped ? "still mapped" : ""; }), "");
  child_->send("exit 0");
  EXPECT_EQ(child_->finish(), 0);
  std::vector<std::string> logged = nslogMessages(child_->err());
  EXPECT_EQ(countOf(logged, "Image Size: 300 : 200"), 1) << child_->err();
  // Two switches to -1, two Redrawer threads.
  EXPECT_EQ(countOf(logged, "Redrawer running!"), 2) << child_->err();
}

// Where Foundation's C-string encoding is not UTF-8, as on a Mac.
class MacSplashLatin1Strings : public MacSplash {
 protected:
  std::vector<std::string> childEnvironment() const override { return latin1SessionEnvironment(session_); }
};

// An image at a non-ASCII path is read from that path.
TEST_F(MacSplashLatin1Strings, AnImageAtANonAsciiPathIsShown) {
  const int w = 30, h = 20;
  makeDirs(dir_.sub("zo\xc3\xab"));
  const std::string image = dir_.sub("zo\xc3\xab/Caf\xc3\xa9.png");
  ASSERT_EQ(rename(writeImage(w, h).c_str(), image.c_str()), 0);
  EXPECT_EQ(child_->sendAll({"init", "buffer 10", "configure " + image, "show"}),
            "[Splash] Initing splash...\n[Splash] Loading images...\n[Splash] configureSplash with URL " + image +
                "\n[Splash] Resizing to 50 40\n");
  EXPECT_EQ(awaitWindow(50, 40), "");
  ASSERT_NE(window_, 0u);
  EXPECT_EQ(eventually([&] { return differences(model(w, h, 10, false, -100)); }), "");
  child_->send("exit 0");
  EXPECT_EQ(child_->finish(), 0);
  EXPECT_EQ(countOf(latin1NslogMessages(child_->err()), "Image Size: 30 : 20"), 1) << child_->err();
}

TEST_F(MacSplash, AFileThatIsNoImageLeavesTheMarginsSize) {
  writeFile(dir_.sub("not.png"), "not an image");
  child_->sendAll({"init", "buffer 10", "configure " + dir_.sub("not.png"), "show", "progress 0"});
  EXPECT_EQ(awaitWindow(20, 38), "");
  WindowModel empty = model(0, 0, 10, true, 0);
  EXPECT_EQ(eventually([&] { return differences(empty); }), "");
  child_->send("exit 0");
  child_->finish();
  EXPECT_EQ(countOf(nslogMessages(child_->err()), "Image Size: 0 : 0"), 1) << child_->err();
}

// PNGs that the X11 splash refuses by their header are refused here too,
// before the platform's reader sees them: the X11 loader's line, no image and
// the window of the X11 splash's first size. Pictures at the limits pass on
// to the reader (which finds no pixel data in these files).
TEST_F(MacSplash, PngsBeyondTheLimitsAreRefusedByTheirHeader) {
  child_->sendAll({"init", "buffer 10"});
  auto peakKb = [&] {
    std::string answer = child_->send("memory");
    return atol(answer.c_str() + answer.find(' ') + 1);
  };
  int refused = 0;
  for (const PngLimitCase& c : pngLimitCases()) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.sub(std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
    writeFile(path, headerOnlyPng(c.width, c.height, c.interlace));
    long before = peakKb();
    std::string out = child_->send("configure " + path);
    if (c.refused) {
      ++refused;
      EXPECT_EQ(out, "[Splash] configureSplash with URL " + path + "\n[HttpDownloader] Failed to load PNG: " + path +
                         "\n[Splash] Resizing to 120 120\n");
      // Nothing was set aside for the pixels.
      EXPECT_LT(peakKb() - before, 64 * 1024);
    } else {
      EXPECT_EQ(out.find("[HttpDownloader]"), std::string::npos) << out;
      EXPECT_EQ(out.find("Resizing to 120 120"), std::string::npos) << out;
    }
  }
  child_->send("show");
  EXPECT_EQ(awaitWindow(20, 20), "");
  child_->send("exit 0");
  child_->finish();
  EXPECT_EQ(countOf(nslogMessages(child_->err()), "Image Size: 100 : 100"), refused) << child_->err();
}

// Values beyond the range are clamped: below -100 to 0, above 100 to 100.
// Each is given from the hidden bar, so the bar's rows come with it.
TEST_F(MacSplash, ValuesOutsideTheRangeAreClamped) {
  const int w = 30, h = 20, margin = 10;
  std::string image = writeImage(w, h);
  child_->sendAll({"init", "buffer 10", "configure " + image, "show"});
  EXPECT_EQ(awaitWindow(50, 40), "");
  ASSERT_NE(window_, 0u);
  struct Case {
    int value;
    int shown;
  } cases[] = {{-101, 0}, {-5000, 0}, {101, 100}, {5000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(child_->send("progress " + std::to_string(c.value)), "[Splash] Resizing to 50 58\n");
    EXPECT_EQ(eventually([&] { return differences(model(w, h, margin, true, c.shown)); }), "");
    // The value stored is the clamped one: giving it again changes nothing.
    EXPECT_EQ(child_->send("progress " + std::to_string(c.shown)), "");
    EXPECT_EQ(child_->send("progress -100"), "[Splash] Resizing to 50 40\n");
  }
  child_->send("exit 0");
  EXPECT_EQ(child_->finish(), 0);
}

// The shown window floats above normal windows, and the indeterminate bar
// asks for a redraw every 0.03 s (the Redrawer's sleep between requests).
TEST_F(MacSplash, FloatsAndRedrawsEveryThreeHundredthsOfASecond) {
  child_->sendAll({"init", "buffer 0", "configure " + writeImage(30, 20)});
  child_->send("show");
  int level = -1, floating = -1;
  std::string levels = child_->send("level");
  ASSERT_EQ(sscanf(levels.c_str(), "@level %d %d", &level, &floating), 2) << levels;
  EXPECT_EQ(level, floating);
  EXPECT_NE(floating, 0) << "the normal level";
  child_->send("sleeps");
  child_->send("progress -1");
  std::string periods;
  EXPECT_EQ(eventually([&] {
              periods = child_->send("sleeps");
              return periods == "@sleeps \n" ? "no sleep yet" : "";
            }),
            "");
  EXPECT_EQ(periods, "@sleeps 0.030\n");
  child_->send("progress 50");
  child_->send("exit 0");
  EXPECT_EQ(child_->finish(), 0);
}

}  // namespace
