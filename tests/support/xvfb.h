#pragma once
// A private Xvfb server for tests, screenshots taken with xwd and decoded
// here, and lookup of the splash window.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

class Xvfb {
 public:
  /// Starts Xvfb on a display number of its own choosing (-displayfd);
  /// running() tells whether it came up.
  explicit Xvfb(int width = 1600, int height = 1200, int depth = 24);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return pid_ > 0 && !display_.empty(); }
  /// ":N"
  const std::string& display() const { return display_; }
  /// "DISPLAY=:N", for a child's environment.
  std::string displayVariable() const { return "DISPLAY=" + display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

/// A picture as 0xRRGGBB values, row by row.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  /// Why the capture failed; empty on success.
  std::string error;

  bool ok() const { return error.empty(); }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  /// Saves the picture as an RGB PNG (to look at it).
  void savePng(const std::string& path) const;
};

/// Screenshot of one window (xwd -id), or of the whole screen for window 0.
Screenshot takeScreenshot(const std::string& display, unsigned long window = 0);

/// Decodes xwd's output for 24- and 32-bit TrueColor pictures.
Screenshot parseXwd(const std::string& xwd);

/// The first top-level window whose _NET_WM_WINDOW_TYPE is
/// _NET_WM_WINDOW_TYPE_SPLASH, or 0.
unsigned long findSplashWindow(Display* display);
/// Opens its own connection and waits up to timeoutMs for such a window.
unsigned long findSplashWindow(const std::string& display, int timeoutMs = 5000);

/// The first mapped top-level window of that size, or 0 (for programs whose
/// windows carry no splash type, such as GNUstep's).
unsigned long mappedWindowOfSize(const std::string& display, unsigned width, unsigned height);

struct WindowGeometry {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  bool mapped = false;
};
WindowGeometry windowGeometry(const std::string& display, unsigned long window);
