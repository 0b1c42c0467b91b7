// The splash in a child process (splash_driver) on a private Xvfb, checked
// through its messages and screenshots of its window.

#include <png.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/splash/splash_child.h"
#include "tests/splash/window_model.h"
#include "tests/splash/x_relay.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/xvfb.h"

namespace {

// Without a connection the calls still print their opening lines, and the margin is still stored
// and read back as 7. There is no loader message after configure and no thread message after show.
TEST(SplashWithoutDisplay, PrintsOnlyFirstMessagesAndDoesNothing) {
  struct Case {
    const char* display;
    // How the messages name the display: an empty string unsets DISPLAY in the child, which is
    // reported as "(not set)".
    const char* shown;
  } cases[] = {{"", "(not set)"}, {":4093", ":4093"}};
  for (const Case& c : cases) {
    SplashChild child(c.display);
    std::string out = child.sendAll({"init", "buffer 7", "getbuffer", "configure /nowhere/splash.png", "show",
                                     "progress 50", "redraw", "hide", "cleanup"});
    std::string shown = c.shown;
    // The whole output is compared, so progress, redraw and cleanup are also shown to print
    // nothing.
    EXPECT_EQ(out, "[Splash] init()\n[Splash] Connecting to display " + shown +
                       "\n@buffer 7\n[Splash] configureSplash with URL /nowhere/splash.png\n"
                       "[Splash] showSplash()\n[Splash] hideSplash()\n");
    EXPECT_EQ(child.finish(), 0);
    // The failure goes to standard error, once for the whole run, although many calls follow it.
    EXPECT_EQ(child.err(), "[Splash] Can't open display " + shown + "\n");
  }
}

// Gives each test its own X server, temporary directory and window id. A test starts a child, has
// it draw, ends the batch with "sync" and then compares shot() with a WindowModel of the expected
// pixels. Children are locals of the test body, so they are destroyed before the server here.
class SplashOnXvfb : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(server_.running()); }

  // The size is part of the file name, so images of different sizes in one test do not overwrite
  // each other.
  std::string writeImage(int width, int height) {
    return writeTestImage(dir_.sub("splash-" + std::to_string(width) + "x" + std::to_string(height) + ".png"), width,
                          height);
  }

  WindowModel model(int width, int height, int margin) { return testImageModel(width, height, margin); }

  // A splash configured with a width x height image and shown without its
  // threads, so that every repaint is the test's own.
  std::unique_ptr<SplashChild> configured(int width, int height, int margin) {
    auto child = std::make_unique<SplashChild>(server_.display());
    // "map" stands in for "show", which would start the threads. The closing "sync" makes the
    // server handle the drawing before the test looks through a connection of its own.
    child->sendAll({"init", "buffer " + std::to_string(margin), "configure " + writeImage(width, height), "map",
                    "redraw", "sync"});
    window_ = findSplashWindow(server_.display(), 5000);
    // The ASSERT macros need a function returning void, so this only records the failure and the
    // test goes on with window_ at 0.
    EXPECT_NE(window_, 0u);
    return child;
  }

  // Needs window_ to be set, by configured() or by the test itself, and a "sync" sent after the
  // last drawing command.
  Screenshot shot() { return takeScreenshot(server_.display(), window_); }

  // Saves a screenshot under the build tree for a person to look at.
  void keep(const Screenshot& picture, const std::string& name) {
    picture.savePng(std::string(QV_BINARY_DIR) + "/splash-screens/" + name + ".png");
  }

  // Runs once before the first test of the suite, so the directory that keep() writes to exists.
  static void SetUpTestSuite() { makeDirs(std::string(QV_BINARY_DIR) + "/splash-screens"); }

  Xvfb server_;
  TempDir dir_;
  // 0 means that no window has been found yet.
  unsigned long window_ = 0;
};

TEST_F(SplashOnXvfb, InitPreparesAnUnmappedSplashWindowOnce) {
  SplashChild child(server_.display());
  EXPECT_EQ(child.send("init"), "[Splash] init()\n[Splash] Connecting to display " + server_.display() +
                                    "\n[Splash] Initialising X connection...\n");
  // The second init prints its first line only: it neither connects nor sets up the window again.
  EXPECT_EQ(child.send("init"), "[Splash] init()\n");
  // Xlib buffers requests, so the window might not exist on the server yet when another connection
  // asks for it.
  child.send("sync");
  unsigned long window = findSplashWindow(server_.display(), 5000);
  ASSERT_NE(window, 0u);
  WindowGeometry g = windowGeometry(server_.display(), window);
  EXPECT_EQ(g.x, 200);
  EXPECT_EQ(g.y, 200);
  EXPECT_EQ(g.width, 100u);
  EXPECT_EQ(g.height, 100u);
  EXPECT_FALSE(g.mapped);
  EXPECT_EQ(child.send("cleanup"), "");
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.err(), "");
}

// Follows the window through two sizes. With margin 10 a 300 x 200 image gives 320 x 220, and the
// first progress value adds 18 bar rows, making 238.
TEST_F(SplashOnXvfb, WindowIsImageAndMarginThenGainsTheBar) {
  struct Case {
    int margin;
    // A negative margin is drawn as 0, while getbuffer still returns the number that was set: -5
    // stays -5.
    int drawnMargin;
  } cases[] = {{10, 10}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("margin " + std::to_string(c.margin));
    SplashChild child(server_.display());
    std::string path = writeImage(300, 200);
    child.sendAll({"init", "buffer " + std::to_string(c.margin)});
    EXPECT_EQ(child.send("configure " + path), "[Splash] configureSplash with URL " + path +
                                                   "\n[HttpDownloader] RGB - ALPHA Image found\n"
                                                   "[Splash] Got image of size: 300 x 200\n");
    EXPECT_EQ(child.send("getbuffer"), "@buffer " + std::to_string(c.margin) + "\n");
    child.sendAll({"map", "redraw", "sync"});
    window_ = findSplashWindow(server_.display(), 5000);
    WindowModel m = model(300, 200, c.drawnMargin);
    WindowGeometry g = windowGeometry(server_.display(), window_);
    EXPECT_EQ(g.width, unsigned(m.width()));
    EXPECT_EQ(g.height, unsigned(m.height()));
    Screenshot before = shot();
    EXPECT_EQ(describeDifferences(before, m.picture()), "");

    // Value 0 already brings the bar rows, all of them track, and the call prints nothing.
    EXPECT_EQ(child.sendAll({"progress 0", "sync"}), "");
    m.barRows = true;
    m.value = 0;
    g = windowGeometry(server_.display(), window_);
    EXPECT_EQ(g.width, unsigned(m.width()));
    EXPECT_EQ(g.height, unsigned(m.height()));
    Screenshot after = shot();
    EXPECT_EQ(describeDifferences(after, m.picture()), "");
    // A few pixels are checked by hand, apart from the whole-picture comparison: (319, 219) is the
    // last corner of the 320 x 220 framed part, (10, 10) the image's first pixel and (5, 220) lies
    // in the bar's first row.
    if (c.margin == 10) {
      ASSERT_EQ(after.height, 238);
      EXPECT_EQ(after.at(0, 0), kFrameGrey);
      EXPECT_EQ(after.at(319, 219), kFrameGrey);
      EXPECT_EQ(after.at(10, 10), testImage(300, 200)[0]);
      EXPECT_EQ(after.at(5, 220), kTrack[0][5 % 3]);
      keep(before, "margin10-no-bar");
      keep(after, "margin10-progress0");
    }
  }
}

// Peak resident memory of a process in KiB, or -1.
long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // VmHWM is the kernel's high-water mark. substr(6) drops the label, and stol skips the blanks
  // before the number and stops at the unit after it.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  // Also reached when the process is gone, since the file then does not open and the loop reads
  // nothing.
  return -1;
}

// Each case goes through the window without the bar and then with it. The margins of 40000 and
// 2147483647 check that a huge margin is cut to the screen too; twice the latter does not fit in
// an int.
TEST_F(SplashOnXvfb, WindowIsKeptWithinTheScreenAndTheServerSmall) {
  // The server's screen is 1600 x 1200; the image, at (margin, margin), is
  // cut at the window's edges.
  struct Case {
    int width, height, margin;
    // Expected size before the bar shows. Height stops at 1200 - 18 = 1182, which leaves room for
    // the bar: 1500 + 2 * 10 is cut to 1182, while 1170 + 2 * 5 = 1180 is kept. Width and height
    // are cut separately, so 16384 x 1 becomes 1600 x 1.
    unsigned windowWidth, imageRows;
  } cases[] = {
      {2000, 1500, 10, 1600, 1182},
      {300, 200, 40000, 1600, 1182},
      {300, 200, 2147483647, 1600, 1182},
      {16384, 1, 0, 1600, 1},
      {1590, 1170, 5, 1600, 1180},
  };
  // The mark never falls, so its growth from here covers the worst moment of all the cases
  // together.
  long before = peakResidentKiB(server_.pid());
  ASSERT_GT(before, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " margin " + std::to_string(c.margin));
    SplashChild child(server_.display());
    std::string path = writeImage(c.width, c.height);
    child.sendAll({"init", "buffer " + std::to_string(c.margin)});
    EXPECT_EQ(child.send("configure " + path), "[Splash] configureSplash with URL " + path +
                                                   "\n[HttpDownloader] RGB - ALPHA Image found\n"
                                                   "[Splash] Got image of size: " + std::to_string(c.width) +
                                                   " x " + std::to_string(c.height) + "\n");
    child.sendAll({"map", "redraw", "sync"});
    window_ = findSplashWindow(server_.display(), 5000);
    WindowGeometry g = windowGeometry(server_.display(), window_);
    EXPECT_EQ(g.width, c.windowWidth);
    EXPECT_EQ(g.height, c.imageRows);
    // init places the window at x = 200, where 1600 columns would run past the right edge of the
    // screen, so it is moved before the screenshot.
    child.sendAll({"origin", "progress 50", "sync"});
    g = windowGeometry(server_.display(), window_);
    EXPECT_EQ(g.width, c.windowWidth);
    EXPECT_EQ(g.height, c.imageRows + 18);
    WindowModel m = model(c.width, c.height, c.margin);
    // The model needs the screen's size here because the expected picture is cut to it.
    m.screenWidth = 1600;
    m.screenHeight = 1200;
    m.barRows = true;
    m.value = 50;
    EXPECT_EQ(describeDifferences(shot(), m.picture()), "");
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.err(), "");
  }
  // A window of the old 32767 x 32767 limit made the server take 4 GB.
  EXPECT_LT(peakResidentKiB(server_.pid()) - before, 64 * 1024);
}

// The child talks to the server through a relay that counts the bytes it sends, so the cost of a
// repaint can be measured from outside.
TEST_F(SplashOnXvfb, RepaintSendsOnlyThePartOfTheImageInTheWindow) {
  XRelay relay(server_.display());
  ASSERT_FALSE(relay.display().empty());
  SplashChild child(relay.display());
  child.sendAll({"init", "buffer 0", "configure " + writeImage(2400, 1800), "map", "progress 50", "sync"});
  // Read after a "sync", so the set-up traffic is already counted and only the three repaints fall
  // into the difference.
  uint64_t before = relay.clientBytes();
  child.sendAll({"redraw", "redraw", "redraw", "sync"});
  uint64_t perRepaint = (relay.clientBytes() - before) / 3;
  // The window is 1600 x 1200 with the bar; the whole image would be 17 MB.
  EXPECT_GT(perRepaint, 1600u * 1182 * 4);
  // The lower bound shows that each redraw really sends the visible 1600 x 1182 pixels at 4 bytes
  // each. The upper one allows the whole window plus 64 KiB for everything else.
  EXPECT_LT(perRepaint, 1600u * 1200 * 4 + 65536);
  EXPECT_EQ(child.finish(), 0);
}

// Colours that only column 3 of a 4-pixel tile has; none may reach the screen.
std::set<uint32_t> columnThreeOnlyColours() {
  std::set<uint32_t> visible, hidden;
  for (int row = 0; row < kBarRows; ++row) {
    // The bar repeats columns 0 to 2 only, so a colour found in any of these may rightly appear on
    // screen.
    for (int col = 0; col < 3; ++col) visible.insert({kTrack[row][col], kFilled[row][col]});
    hidden.insert({kTrack[row][3], kFilled[row][3]});
  }
  // Colours that column 3 shares with a visible column are left out, as finding them would prove
  // nothing.
  std::set<uint32_t> only;
  for (uint32_t c : hidden)
    if (!visible.count(c)) only.insert(c);
  return only;
}

TEST_F(SplashOnXvfb, PercentFillsUpToItsEndAndTrackAfter) {
  struct Case {
    int value;
    // The percentage the bar must show. Values over 100 count as 100 and -150 counts as 0, unlike
    // the values from -100 to -1, which have meanings of their own in the tests below.
    int shownAs;
  } cases[] = {{0, 0}, {1, 1}, {50, 50}, {33, 33}, {99, 99}, {100, 100}, {-150, 0}, {250, 100}};
  auto child = configured(300, 200, 10);
  std::set<uint32_t> hiddenColours = columnThreeOnlyColours();
  // Guards the pixel loop below: with an empty set it would pass whatever was drawn.
  ASSERT_GT(hiddenColours.size(), 20u);
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    child->sendAll({"progress " + std::to_string(c.value), "sync"});
    WindowModel m = model(300, 200, 10);
    m.barRows = true;
    m.value = c.shownAs;
    Screenshot picture = shot();
    EXPECT_EQ(describeDifferences(picture, m.picture()), "");
    // Stops here if no picture was taken, since the loop could otherwise pass without having
    // looked at anything.
    ASSERT_TRUE(picture.ok());
    for (uint32_t pixel : picture.pixels) EXPECT_FALSE(hiddenColours.count(pixel)) << std::hex << pixel;
    keep(picture, "percent" + std::to_string(c.value));
  }
  // Fill ends: 50 % of 320 is 160, 1 % is 3.
  child->sendAll({"progress 50", "sync"});
  Screenshot picture = shot();
  // Row 230 is bar row 10, as the bar starts at row 220. The fill counts its columns from the
  // window's left edge, so x = 159 shows column 159 % 3 = 0.
  EXPECT_EQ(picture.at(159, 230), kFilled[10][159 % 3]);
  // The track's pattern starts afresh where the fill ends: x = 160 shows column 0, not 160 % 3 =
  // 1.
  EXPECT_EQ(picture.at(160, 230), kTrack[10][0]);
  child->sendAll({"progress 1", "sync"});
  picture = shot();
  // 1 % of 320 is 3.2, rounded down to 3, so x = 2 is the last filled column.
  EXPECT_EQ(picture.at(2, 230), kFilled[10][2]);
  EXPECT_EQ(picture.at(3, 230), kTrack[10][0]);
}

// Without the splash's threads each redraw is exactly one animation step. Thirteen pictures cover
// the full cycle of 11 phases and the start of the next one.
TEST_F(SplashOnXvfb, IndeterminateMovesOnePixelPerRepaintAndStandsStillOnceInEleven) {
  auto child = configured(300, 200, 10);
  std::vector<Screenshot> pictures;
  child->sendAll({"progress -1", "sync"});  // this repaint is phase 1
  pictures.push_back(shot());
  for (int repaint = 2; repaint <= 13; ++repaint) {
    child->sendAll({"redraw", "sync"});
    pictures.push_back(shot());
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Picture 0 is phase 1, picture 9 phase 10, picture 10 phase 0 and picture 11 phase 1 again.
    int phase = int(i + 1) % 11;
    SCOPED_TRACE("phase " + std::to_string(phase));
    WindowModel m = model(300, 200, 10);
    m.barRows = true;
    m.value = -1;
    m.phase = phase;
    EXPECT_EQ(describeDifferences(pictures[i], m.picture()), "");
    // The leftmost tile is cut: x = 0 shows its column 10 - phase.
    if (phase >= 1 && phase <= 9) {
      // Row 225 is bar row 5. In phase 3, for example, x = 0 shows tile column 7.
      EXPECT_EQ(pictures[i].at(0, 225), indeterminateTile(10 - phase, 5));
    }
    if (phase == 3) keep(pictures[i], "indeterminate-phase3");
  }
  // Phases 10 and 0 (the 10th and 11th repaint) look alike; 1 then moves on.
  EXPECT_EQ(describeDifferences(pictures[9], pictures[10]), "");
  EXPECT_NE(describeDifferences(pictures[10], pictures[11]), "");
  // Eleven repaints after the first picture the same one returns.
  EXPECT_EQ(describeDifferences(pictures[0], pictures[11]), "");
}

// With -100 the frame goes round the image and its margin only, and the bar rows below stay white.
// With -2, -50 and -99 it goes round the whole window, bar rows included.
TEST_F(SplashOnXvfb, NoBarValuesDrawFrameOnlyAroundWhatTheyEnclose) {
  struct Case {
    int value;
  } cases[] = {{-100}, {-2}, {-50}, {-99}};
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    auto child = configured(300, 200, 10);
    // The 50 comes first to make the window grow, so the second value is applied to a window that
    // already has bar rows.
    child->sendAll({"progress 50", "progress " + std::to_string(c.value), "sync"});
    WindowModel m = model(300, 200, 10);
    m.barRows = true;  // the window keeps its bar rows
    m.value = c.value;
    Screenshot picture = shot();
    EXPECT_EQ(describeDifferences(picture, m.picture()), "");
    ASSERT_EQ(picture.height, 238);
    // Row 237 is the window's last row and row 219 the last one above the bar. The frame's lower
    // edge lies on one or the other, depending on the value.
    uint32_t bottomLeft = c.value == -100 ? kWhite : kFrameGrey;
    EXPECT_EQ(picture.at(0, 237), bottomLeft);
    EXPECT_EQ(picture.at(0, 219), kFrameGrey);
    EXPECT_EQ(picture.at(100, 219), c.value == -100 ? kFrameGrey : kWhite);  // bottom margin row
    keep(picture, "value" + std::to_string(c.value));
  }
}

// Relies on configured() starting no threads, as their repaints would cover the black that shows
// whether the repeated value painted.
TEST_F(SplashOnXvfb, SameValueAgainPaintsNothing) {
  auto child = configured(300, 200, 10);
  child->sendAll({"progress 50", "scribble", "progress 50", "sync"});
  Screenshot picture = shot();
  ASSERT_TRUE(picture.ok());
  for (uint32_t pixel : picture.pixels) ASSERT_EQ(pixel, 0u);
  // A changed value repaints the whole window, not just the columns between the two fill ends, so
  // nothing black is left.
  child->sendAll({"progress 51", "sync"});
  WindowModel m = model(300, 200, 10);
  m.barRows = true;
  m.value = 51;
  EXPECT_EQ(describeDifferences(shot(), m.picture()), "");
}

// The size comes from what could be read: a missing file leaves the window's first 100 x 100,
// while a file cut short still gives 300 x 200 from the header at its start.
TEST_F(SplashOnXvfb, ImageThatFailedLeavesAWhiteFramedWindowOfItsSize) {
  std::vector<uint32_t> argb(300 * 200);
  // Scattered colours compress badly, so most of the file is pixel data and its first half ends
  // inside that data. The OR keeps every pixel opaque.
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000 | uint32_t(i * 2654435761u >> 8);
  std::string whole = pngBytes(rgbaPicture(300, 200, argb));
  std::string cut = dir_.sub("cut.png");
  writeFile(cut, whole.substr(0, whole.size() / 2));
  std::string missing = dir_.sub("missing.png");
  struct Case {
    std::string path;
    std::string loaderMessage;
    int width, height;
  } cases[] = {
      {missing, "[HttpDownloader] Unable to open file for reading: " + missing + "\n", 100, 100},
      {cut, "[HttpDownloader] RGB - ALPHA Image found\n[HttpDownloader] Failed to load PNG: " + cut + "\n", 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SplashChild child(server_.display());
    child.sendAll({"init", "buffer 10"});
    EXPECT_EQ(child.send("configure " + c.path),
              "[Splash] configureSplash with URL " + c.path + "\n" + c.loaderMessage + "[Splash] Got image of size: " +
                  std::to_string(c.width) + " x " + std::to_string(c.height) + "\n");
    child.sendAll({"map", "progress 40", "sync"});
    window_ = findSplashWindow(server_.display(), 5000);
    // Built by hand rather than with model(), which would put the test image's pixels in; here the
    // inside is to stay white.
    WindowModel m;
    m.imageWidth = c.width;
    m.imageHeight = c.height;
    m.margin = 10;
    m.barRows = true;
    m.value = 40;
    EXPECT_EQ(describeDifferences(shot(), m.picture()), "");
    EXPECT_EQ(child.finish(), 0);
  }
}

// With its threads: the window keeps being repainted and animated.
TEST_F(SplashOnXvfb, ShowStartsTheThreadsOnceAndHideOnlyUnmaps) {
  SplashChild child(server_.display());
  child.sendAll({"init", "buffer 10", "configure " + writeImage(300, 200), "progress -1"});
  // Counted before the first show, as the baseline for the threads that it starts.
  std::string before = child.send("threads");
  EXPECT_EQ(child.send("show"), "[Splash] showSplash()\n[Splash] Creating splash thread\n");
  child.send("sync");
  std::string running = child.send("threads");
  // At least: a sanitizer runtime may add a thread of its own.
  EXPECT_GE(std::stoi(running.substr(9)), std::stoi(before.substr(9)) + 2);
  window_ = findSplashWindow(server_.display(), 5000);
  EXPECT_TRUE(windowGeometry(server_.display(), window_).mapped);

  EXPECT_EQ(child.send("hide"), "[Splash] hideSplash()\n");
  child.send("sync");
  EXPECT_FALSE(windowGeometry(server_.display(), window_).mapped);
  // No "Creating splash thread" this time: hide left the threads running, and the equal count
  // below confirms it.
  EXPECT_EQ(child.send("show"), "[Splash] showSplash()\n");
  child.send("sync");
  EXPECT_TRUE(windowGeometry(server_.display(), window_).mapped);
  EXPECT_EQ(child.send("threads"), running);

  // cleanup is the last call; the animation goes on without anyone calling.
  EXPECT_EQ(child.send("cleanup"), "");
  std::set<std::string> phases;
  for (int i = 0; i < 8; ++i) {
    Screenshot picture = shot();
    ASSERT_TRUE(picture.ok()) << picture.error;
    int matched = -1;
    // Tries each phase until one fits. Phases 0 and 10 look alike, so such a picture always counts
    // as 0.
    for (int phase = 0; phase <= 10 && matched < 0; ++phase) {
      WindowModel m = model(300, 200, 10);
      m.barRows = true;
      m.value = -1;
      m.phase = phase;
      if (describeDifferences(picture, m.picture()).empty()) matched = phase;
    }
    // A screenshot may catch a repaint half-way; most must show one phase.
    if (matched >= 0) phases.insert(std::to_string(matched));
    // The pause lets the animation move on between pictures; three different phases out of eight
    // pictures are enough to show that it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
  }
  EXPECT_GE(phases.size(), 3u);
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.err(), "");
}

// No command is sent between the black fill and the screenshot, and the value stays 70, so only
// the splash's own threads can have repainted.
TEST_F(SplashOnXvfb, ThreadsRestoreAWindowPaintedOver) {
  SplashChild child(server_.display());
  child.sendAll({"init", "buffer 10", "configure " + writeImage(300, 200), "progress 70", "show", "sync"});
  window_ = findSplashWindow(server_.display(), 5000);
  child.send("scribble");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  WindowModel m = model(300, 200, 10);
  m.barRows = true;
  m.value = 70;
  EXPECT_EQ(describeDifferences(shot(), m.picture()), "");
}

}  // namespace

// The X server goes away while the splash is up: the process lives on, the
// splash threads end and every later call does nothing but print.
TEST(SplashLosingTheServer, LaterCallsDoNothingAndTheThreadsEnd) {
  // Compared with all of standard error at the end, so it must appear exactly once, whichever
  // thread meets the loss and however many calls follow.
  const std::string lostMessage = "[Splash] Lost the connection to the display; going on without a splash\n";
  enum class Loss { kServerKilled, kServerStopsReading };
  struct Case {
    const char* name;
    std::vector<std::string> setUp;
    // A killed server closes the child's direct connection. For the other kind of loss the child
    // is connected through the relay, which stops reading while the server itself lives on.
    Loss loss;
    /// Lose the server while a second thread sets progress and this one
    /// shows, hides and repaints.
    bool duringStress;
  } cases[] = {
      {"shown, its threads find the loss", {"show", "progress -1"}, Loss::kServerKilled, false},
      {"mapped without threads, the next repaint finds it", {"map", "progress 40"}, Loss::kServerKilled, false},
      {"shown, while every thread draws", {"show", "progress -1"}, Loss::kServerKilled, true},
      // The next write fails with EPIPE and raises SIGPIPE.
      {"a server that stops reading", {"map", "progress 40"}, Loss::kServerStopsReading, false},
      {"a server that stops reading while every thread draws", {"show", "progress -1"},
       Loss::kServerStopsReading, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, since a killed server cannot serve the next one.
    Xvfb server;
    ASSERT_TRUE(server.running());
    XRelay relay(server.display());
    ASSERT_FALSE(relay.display().empty());
    TempDir dir;
    std::string path = dir.sub("splash.png");
    writePng(path, rgbaPicture(120, 80, std::vector<uint32_t>(120 * 80, 0xFF3366CC)));
    SplashChild child(c.loss == Loss::kServerKilled ? server.display() : relay.display());
    child.sendAll({"init", "buffer 4", "configure " + path});
    // Taken before the set-up commands, so it is the count to which the process must return once
    // the splash's threads have ended.
    std::string before = child.send("threads");
    child.sendAll(c.setUp);
    auto lose = [&] {
      if (c.loss == Loss::kServerKilled)
        kill(server.pid(), SIGKILL);
      else
        relay.stopReading();
    };
    if (c.duringStress) {
      // send() waits for the driver's answer, so the loss has to come from another thread. It
      // comes 300 ms into the 1500 ms of stress, while drawing is under way.
      std::thread loser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lose();
      });
      child.send("stress 1500");
      loser.join();
    } else {
      lose();
    }
    // The threads end once one of them has met the loss; without threads
    // the first repaint meets it.
    std::string now = child.send("threads");
    // Waits up to 200 * 50 ms = 10 s for the threads to end. In the cases without threads the
    // counts agree at once.
    for (int i = 0; i < 200 && now != before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      now = child.send("threads");
    }
    EXPECT_EQ(now, before);
    // In the cases mapped at 40, "progress 50" is a change, so it paints and meets the loss.
    // Afterwards configure prints its URL but no loader message, and show prints no thread
    // message.
    EXPECT_EQ(child.sendAll({"progress 50", "redraw", "redraw", "hide", "show", "progress -1", "configure " + path,
                             "redraw", "progress 10", "cleanup"}),
              "[Splash] hideSplash()\n[Splash] showSplash()\n[Splash] configureSplash with URL " + path + "\n");
    EXPECT_EQ(child.send("threads"), before);
    // Xlib's default handler for a lost connection exits the process with a failure, and the
    // driver leaves SIGPIPE at its deadly default, so a clean exit shows that the splash dealt
    // with both.
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.err(), lostMessage);
  }
}
