/*
 * Starts a throwaway X server and looks at what programs draw on it, either as pixels or by asking
 * the server about its windows. The constructor forks the server and learns its display number
 * through a pipe, and that display string is what the capture and lookup functions take. Captures
 * run xwd as a child process and decode its dump into plain RGB values, which can then be saved as
 * a PNG. The lookups that take a display string each open a connection of their own and close it
 * again, so they share no state.
 */
#include "tests/support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/support/png_file.h"
#include "tests/support/process.h"

Xvfb::Xvfb(int width, int height, int depth) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // A test killed on timeout must not leave its server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the prctl call. If it died before,
    // this process already has another parent and would wait for a signal that never comes.
    if (getppid() != parent) _exit(1);
    // The write end must survive exec: Xvfb prints its display number there.
    int displayFd = dup(fds[1]);
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    setpgid(0, 0);
    std::string fd = std::to_string(displayFd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails. The exit closes the child's copies of the write end, so the
    // parent reads end of file instead of waiting out the deadline.
    _exit(127);
  }
  // While the parent held its own write end, a dead child would never show up as end of file on
  // the pipe.
  close(fds[1]);
  // Kept even if no display number arrives, so the destructor still stops and reaps a server for
  // which running() is false.
  pid_ = pid;
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling in 200 ms slices lets the deadline be checked while the server is silent. The bytes
  // '9', '9', newline give ":99"; end of file before the newline leaves display_ empty.
  while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') {
      display_ = ":" + number;
      break;
    }
    number += c;
  }
  close(fds[0]);
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
}

namespace {

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Counts the zero bits below the mask's lowest set bit: 0xFF0000 gives 16, 0xFF gives 0. A zero
// mask also gives 0, since the loop would otherwise never end.
int maskShift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

Screenshot parseXwd(const std::string& xwd) {
  Screenshot shot;
  const auto* data = reinterpret_cast<const unsigned char*>(xwd.data());
  if (xwd.size() < 100) {
    shot.error = "xwd output too short";
    return shot;
  }
  // The header is a run of big-endian 32-bit words, whatever the byte order of the pixels. The
  // highest index used is 19, which ends at byte 80, within the 100 bytes checked above.
  auto field = [&](int index) { return bigEndian32(data + 4 * index); };
  uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5), byteOrder = field(7),
           bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14), greenMask = field(15),
           blueMask = field(16), colours = field(19);
  if (format != 2 /* ZPixmap */ || bitsPerPixel != 32) {
    shot.error = "unsupported xwd format " + std::to_string(format) + "/" + std::to_string(bitsPerPixel);
    return shot;
  }
  // The pixels follow the header and a colour table of 12 bytes per entry: a 104-byte header with
  // 256 colours puts them at 104 + 3072 = 3176.
  size_t start = size_t(headerSize) + size_t(colours) * 12;
  if (xwd.size() < start + size_t(bytesPerLine) * height) {
    shot.error = "xwd pixel data cut off";
    return shot;
  }
  shot.width = int(width);
  shot.height = int(height);
  shot.pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows advance by bytesPerLine, not width * 4, because a row may end in padding.
      const unsigned char* p = data + start + size_t(y) * bytesPerLine + size_t(x) * 4;
      uint32_t v = byteOrder == 0 ? (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0])
                                  : bigEndian32(p);
      uint32_t r = (v & redMask) >> maskShift(redMask);
      uint32_t g = (v & greenMask) >> maskShift(greenMask);
      uint32_t b = (v & blueMask) >> maskShift(blueMask);
      shot.pixels[size_t(y) * width + x] = r << 16 | g << 8 | b;
    }
  }
  return shot;
}

Screenshot takeScreenshot(const std::string& display, unsigned long window) {
  std::vector<std::string> argv = {"xwd", "-silent", "-display", display};
  if (window) {
    char id[32];
    snprintf(id, sizeof id, "0x%lx", window);
    argv.insert(argv.end(), {"-id", id});
  } else {
    argv.push_back("-root");
  }
  RunOptions options;
  options.timeoutSeconds = 20;
  ProcessResult result = runProcess(argv, options);
  if (result.exitCode != 0) {
    Screenshot failed;
    failed.error = "xwd failed: " + result.err;
    return failed;
  }
  return parseXwd(result.out);
}

void Screenshot::savePng(const std::string& path) const {
  PngPicture picture;
  picture.width = uint32_t(width);
  picture.height = uint32_t(height);
  picture.colourType = PNG_COLOR_TYPE_RGB;
  for (uint32_t v : pixels)
    picture.samples.insert(picture.samples.end(), {uint16_t(v >> 16 & 0xFF), uint16_t(v >> 8 & 0xFF), uint16_t(v & 0xFF)});
  writePng(path, picture);
}

unsigned long findSplashWindow(Display* display) {
  // True means the atom is looked up but not created. If no client has interned it yet, no window
  // can carry it, and the result is 0.
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", True);
  Atom splash = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", True);
  if (type == None || splash == None) return 0;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  unsigned long found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom actualType;
    int actualFormat;
    unsigned long items, after;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], type, 0, 16, False, XA_ATOM, &actualType, &actualFormat, &items,
                           &after, &value) == Success &&
        value) {
      // Xlib hands back 32-bit format items as an array of longs, which is the size of Atom, so
      // the cast also holds where long has 64 bits. A window may list several types, and a match
      // at any position counts.
      const Atom* atoms = reinterpret_cast<const Atom*>(value);
      for (unsigned long k = 0; k < items; ++k)
        if (atoms[k] == splash) found = children[i];
      XFree(value);
    }
  }
  if (children) XFree(children);
  return found;
}

unsigned long findSplashWindow(const std::string& display, int timeoutMs) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return 0;
  unsigned long found = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The search runs before the clock is checked, so even a timeout of 0 looks once.
  while (!(found = findSplashWindow(connection)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  XCloseDisplay(connection);
  return found;
}

WindowGeometry windowGeometry(const std::string& display, unsigned long window) {
  WindowGeometry geometry;
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return geometry;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(connection, window, &attributes)) {
    geometry.x = attributes.x;
    geometry.y = attributes.y;
    geometry.width = unsigned(attributes.width);
    geometry.height = unsigned(attributes.height);
    // IsViewable also requires the ancestors to be mapped; a mapped window inside an unmapped
    // parent reports false.
    geometry.mapped = attributes.map_state == IsViewable;
  }
  XCloseDisplay(connection);
  return geometry;
}

unsigned long mappedWindowOfSize(const std::string& display, unsigned width, unsigned height) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return 0;
  Window root = DefaultRootWindow(connection), parent = 0, *children = nullptr;
  unsigned count = 0;
  unsigned long found = 0;
  // Looks once, without waiting, and only at direct children of the root. They come in stacking
  // order from the bottom, so the lowest of several matches wins.
  if (XQueryTree(connection, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(connection, children[i], &a) && a.map_state == IsViewable &&
          unsigned(a.width) == width && unsigned(a.height) == height)
        found = children[i];
    }
    XFree(children);
  }
  XCloseDisplay(connection);
  return found;
}
