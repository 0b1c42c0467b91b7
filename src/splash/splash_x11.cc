#include "splash/splash_x11.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "splash/bar.h"
#include "splash/geometry.h"
#include "splash/png2.h"
#include "splash/tiles.h"

namespace {

constexpr int kProgressHidden = -100;
constexpr int kProgressIndeterminate = -1;
// X coordinates are 16-bit signed on the wire, and X servers make no pixmap
// (our double buffer) with a side above 32767.
constexpr unsigned kMaxWindowSide = 32767;
// How long the event thread waits on the connection before it looks at the
// event queue again (another thread's reply wait may have read the events).
constexpr int kEventPollMs = 100;

struct SplashState {
  Display* disp = nullptr;
  Window win = 0;
  GC gc = nullptr;
  Visual* vis = nullptr;
  int depth = 0;
  unsigned long white = 0;
  XColor greyColour{};
  pthread_mutex_t lock;
  unsigned long image_width = kSplashFallbackSide;
  unsigned long image_height = kSplashFallbackSide;
  XImage* splashImage = nullptr;
  Pixmap double_buffer = 0;
  int progressPercent = 0;
  int currentFrame = 0;
  int maxFrames = 0;
  XImage* progressImage = nullptr;
  XImage* trackImage = nullptr;
  XImage* progressIndefiniteImage = nullptr;
  pthread_t splashThread{};
  pthread_t refreshThread{};
  bool threadsStarted = false;
  // The largest window: the default screen's size, set by init.
  unsigned maxWidth = kMaxWindowSide;
  unsigned maxHeight = kMaxWindowSide;
  // Set when the connection to the X server broke (see onConnectionLost).
  std::atomic<bool> lost{false};
};

SplashState state;

// Every Xlib call on the connection is made inside a DisplayAccess, so that
// one thread at a time talks to the server and none does after the
// connection broke: Xlib leaves a broken connection locked by the thread
// that found the break, and any other thread entering Xlib would wait
// forever. It also holds off SIGPIPE, which a write to a server that went
// away raises; the write then fails with EPIPE and Xlib reports the break.
class DisplayAccess {
 public:
  DisplayAccess() {
    pthread_mutex_lock(&state.lock);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
  }
  ~DisplayAccess() {
    // Take back a SIGPIPE raised here before it can be delivered, unless
    // the thread held it off already (then it is not ours to take).
    sigset_t pending;
    sigemptyset(&pending);
    if (!sigismember(&saved_, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      timespec now{0, 0};
      while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    pthread_mutex_unlock(&state.lock);
  }
  DisplayAccess(const DisplayAccess&) = delete;
  DisplayAccess& operator=(const DisplayAccess&) = delete;

  /// Whether the connection may be used.
  bool live() const { return !state.lost.load(); }

 private:
  sigset_t saved_;
};

// Set by getDisplay: the handler for connections other than the splash's.
int (*previousIOErrorHandler)(Display*) = nullptr;

// Called by Xlib inside the call that found the connection broken, with
// DisplayAccess held; that call and every later one on the connection then
// return without effect.
int onConnectionLost(Display* display) {
  if (display != state.disp) return previousIOErrorHandler ? previousIOErrorHandler(display) : 0;
  if (!state.lost.exchange(true))
    fputs("[Splash] Lost the connection to the display; going on without a splash\n", stderr);
  return 0;
}

// Xlib's default here ends the process; the run goes on without a window.
void afterConnectionLost(Display*, void*) {}

SplashGeometry currentGeometry() {
  return splashGeometry(state.image_width, state.image_height, getSplashBuffer(), state.maxWidth,
                        state.maxHeight);
}

void replaceDoubleBuffer(unsigned width, unsigned height) {
  if (state.double_buffer) XFreePixmap(state.disp, state.double_buffer);
  state.double_buffer = XCreatePixmap(state.disp, state.win, width, height, unsigned(state.depth));
}

XImage* makeTileImage(const unsigned char* bytes, int width, int height, const char* failureMessage) {
  XImage* image = XCreateImage(state.disp, state.vis, unsigned(state.depth), ZPixmap, 0, nullptr, unsigned(width),
                               unsigned(height), 32, 0);
  if (!image) {
    puts(failureMessage);
    return nullptr;
  }
  image->data = static_cast<char*>(malloc(size_t(height) * size_t(image->bytes_per_line)));
  if (!image->data) {
    puts(failureMessage);
    XDestroyImage(image);
    return nullptr;
  }
  copyImageData(image, bytes);
  return image;
}

void setWindowTypeSplash() {
  Atom type = XInternAtom(state.disp, "_NET_WM_WINDOW_TYPE", False);
  Atom splash = XInternAtom(state.disp, "_NET_WM_WINDOW_TYPE_SPLASH", False);
  XChangeProperty(state.disp, state.win, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&splash), 1);
}

// Draws a tile at x on the bar, cut at x = 0 and at the window's right edge.
// A tile whose image could not be made draws nothing.
void putTile(XImage* tile, int x, int top, unsigned windowWidth) {
  if (!tile) return;
  int sourceX = 0;
  if (x < 0) {
    sourceX = -x;
    x = 0;
  }
  int width = std::min(tile->width - sourceX, int(windowWidth) - x);
  if (width <= 0) return;
  XPutImage(state.disp, state.double_buffer, state.gc, tile, sourceX, 0, x, top, unsigned(width),
            unsigned(tile->height));
}

XImage* tileImage(BarTileKind kind) {
  switch (kind) {
    case BarTileKind::Filled:
      return state.progressImage;
    case BarTileKind::Track:
      return state.trackImage;
    case BarTileKind::Indeterminate:
      return state.progressIndefiniteImage;
  }
  return nullptr;
}

void drawTiles(const std::vector<BarTile>& tiles, unsigned width, int top) {
  for (const BarTile& tile : tiles) putTile(tileImage(tile.kind), tile.x, top, width);
}

void drawPercentBar(int value, unsigned width, int top) { drawTiles(layoutBar(value, int(width), 0), width, top); }

void drawIndeterminateBar(unsigned width, int top) {
  state.currentFrame = nextIndeterminateFrame(state.currentFrame, state.maxFrames);
  drawTiles(layoutBar(kProgressIndeterminate, int(width), state.currentFrame), width, top);
}

}  // namespace

Display* getDisplay() {
  if (!state.disp) {
    if (!XInitThreads()) puts("Warning: XInitThread failed!");
    state.disp = XOpenDisplay(nullptr);
    if (state.disp) {
      previousIOErrorHandler = XSetIOErrorHandler(onConnectionLost);
      XSetIOErrorExitHandler(state.disp, afterConnectionLost, nullptr);
    }
  }
  return state.disp;
}

void init() {
  const char* displayName = getenv("DISPLAY");
  if (!displayName) displayName = "(not set)";
  puts("[Splash] init()");
  if (state.disp) return;
  printf("[Splash] Connecting to display %s\n", displayName);
  if (!getDisplay()) {
    fprintf(stderr, "[Splash] Can't open display %s\n", displayName);
    return;
  }
  pthread_mutex_init(&state.lock, nullptr);
  puts("[Splash] Initialising X connection...");

  DisplayAccess access;
  int screen = DefaultScreen(state.disp);
  state.vis = DefaultVisual(state.disp, screen);
  state.depth = DefaultDepth(state.disp, screen);
  state.white = WhitePixel(state.disp, screen);
  state.maxWidth = std::min(unsigned(DisplayWidth(state.disp, screen)), kMaxWindowSide);
  state.maxHeight = std::min(unsigned(DisplayHeight(state.disp, screen)), kMaxWindowSide);
  state.win = XCreateSimpleWindow(state.disp, RootWindow(state.disp, screen), 200, 200,
                                  unsigned(state.image_width), unsigned(state.image_height), 0, state.white,
                                  state.white);
  XSelectInput(state.disp, state.win, ExposureMask | StructureNotifyMask);
  xorg_initialize(state.disp, state.win, state.depth, state.vis);
  setWindowTypeSplash();
  state.gc = XCreateGC(state.disp, state.win, 0, nullptr);

  state.progressImage = makeTileImage(progress, progress_w, progress_h,
                                      "[Splash] Failed to create XImage for progressImage");
  state.progressIndefiniteImage = makeTileImage(progress_indefinite, progress_indefinite_w, progress_indefinite_h,
                                                "[Splash] Failed to create XImage for progressIndefiniteImage");
  state.maxFrames = progress_indefinite_w;
  state.trackImage = makeTileImage(track, track_w, track_h, "[Splash] Failed to create XImage for trackImage");

  // Unreported on failure: the frame is then drawn with pixel value 0.
  Colormap colormap = DefaultColormap(state.disp, screen);
  if (XParseColor(state.disp, colormap, "#D2D2D2", &state.greyColour))
    XAllocColor(state.disp, colormap, &state.greyColour);
}

void copyImageData(XImage* image, const unsigned char* tileBytes) {
  size_t stride = (size_t(3) * size_t(image->width) + 3) / 4 * 4;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned char* bgr = tileBytes + size_t(y) * stride + size_t(3) * size_t(x);
      unsigned long pixel = 0xFF000000ul | (unsigned long)(bgr[2]) << 16 | (unsigned long)(bgr[1]) << 8 | bgr[0];
      XPutPixel(image, x, y, pixel);
    }
  }
}

void configureSplash(const char* pngPath) {
  printf("[Splash] configureSplash with URL %s\n", pngPath);
  if (!state.disp || state.lost) return;
  unsigned long width = state.image_width;
  unsigned long height = state.image_height;
  XImage* image = xorg_load_image_from_png(pngPath, &width, &height);
  {
    DisplayAccess access;
    state.splashImage = image;
    state.image_width = width;
    state.image_height = height;
    if (access.live()) {
      SplashGeometry g = currentGeometry();
      XResizeWindow(state.disp, state.win, g.width, g.imageRows);
      replaceDoubleBuffer(g.width, g.imageRows);
    }
  }
  printf("[Splash] Got image of size: %u x %u\n", unsigned(width), unsigned(height));
  setProgress(kProgressHidden);
}

void showSplash() {
  puts("[Splash] showSplash()");
  if (!state.disp) return;
  {
    DisplayAccess access;
    if (!access.live()) return;
    XMapWindow(state.disp, state.win);
  }
  if (state.threadsStarted) return;
  state.threadsStarted = true;
  puts("[Splash] Creating splash thread");
  fflush(stdout);
  // Never joined: they run until the process ends or the connection breaks.
  if (pthread_create(&state.splashThread, nullptr, splashProcessingThread, nullptr) == 0)
    pthread_detach(state.splashThread);
  if (pthread_create(&state.refreshThread, nullptr, refreshThreadWorker, nullptr) == 0)
    pthread_detach(state.refreshThread);
}

void setProgress(int value) {
  if (value < -100)
    value = 0;
  else if (value > 100)
    value = 100;
  if (!state.disp) return;
  {
    DisplayAccess access;
    if (!access.live() || value == state.progressPercent) return;
    if (state.progressPercent == kProgressHidden) {
      SplashGeometry g = currentGeometry();
      XResizeWindow(state.disp, state.win, g.width, g.fullHeight);
      replaceDoubleBuffer(g.width, g.fullHeight);
    }
    state.progressPercent = value;
  }
  redraw();
}

void hideSplash() {
  puts("[Splash] hideSplash()");
  if (!state.disp) return;
  DisplayAccess access;
  if (access.live()) XUnmapWindow(state.disp, state.win);
}

void cleanup() {
  if (!state.disp || state.threadsStarted) return;
  pthread_mutex_destroy(&state.lock);
}

namespace {

// One repaint; false once the connection is gone.
bool repaint() {
  DisplayAccess access;
  if (!access.live()) return false;
  // Before the first configureSplash there is nothing to paint into.
  if (!state.double_buffer) return true;
  SplashGeometry g = currentGeometry();
  int value = state.progressPercent;
  XSetForeground(state.disp, state.gc, state.white);
  XFillRectangle(state.disp, state.double_buffer, state.gc, 0, 0, g.width, g.fullHeight);
  // Only what lies inside the window: the rest would be sent at every
  // repaint for nothing.
  if (state.splashImage && g.shownImageWidth && g.shownImageHeight)
    XPutImage(state.disp, state.double_buffer, state.gc, state.splashImage, 0, 0, g.margin, g.margin,
              g.shownImageWidth, g.shownImageHeight);
  unsigned frameHeight = value == kProgressHidden ? g.imageRows : g.fullHeight;
  XSetForeground(state.disp, state.gc, state.greyColour.pixel);
  XDrawRectangle(state.disp, state.double_buffer, state.gc, 0, 0, g.width - 1, frameHeight - 1);
  int barTop = int(g.imageRows);
  if (value >= 0)
    drawPercentBar(value, g.width, barTop);
  else if (value == kProgressIndeterminate)
    drawIndeterminateBar(g.width, barTop);
  XCopyArea(state.disp, state.double_buffer, state.win, state.gc, 0, 0, g.width, g.fullHeight, 0, 0);
  XFlush(state.disp);
  return access.live();
}

}  // namespace

void redraw() {
  if (state.disp) repaint();
}

void* refreshThreadWorker(void*) {
  while (repaint()) {
    timespec pause{0, 30'000'000};
    nanosleep(&pause, nullptr);
  }
  return nullptr;
}

// Waits on the connection without holding it, then takes the queued events
// under DisplayAccess: a thread blocked inside Xlib could not be kept from a
// connection that breaks meanwhile.
void* splashProcessingThread(void*) {
  int fd = ConnectionNumber(state.disp);
  for (;;) {
    int exposes = 0;
    {
      DisplayAccess access;
      while (access.live() && XPending(state.disp) > 0) {
        XEvent event;
        XNextEvent(state.disp, &event);
        if (event.type == Expose)
          ++exposes;
        else if (event.type == DestroyNotify)
          return nullptr;
      }
      if (!access.live()) return nullptr;
    }
    for (; exposes > 0; --exposes) redraw();
    pollfd connection{fd, POLLIN, 0};
    poll(&connection, 1, kEventPollMs);
  }
}
