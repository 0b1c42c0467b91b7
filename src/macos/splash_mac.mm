// The Cocoa splash: a borderless window whose content view draws the splash
// image and, below it, the progress bar from the same tiles and bar layout
// as the X11 splash. The run thread makes the six splash calls; the window
// and view work of each is carried out on the main thread, which draws the
// view from its event loop. While the bar is indeterminate a Redrawer
// thread asks for a redraw every 0.03 s.
#include "splash/splash.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "macos/main_thread.h"
#include "splash/bar.h"
#include "splash/png_limits.h"
#include "splash/tiles.h"

#import "macos_frameworks.h"

@interface SplashView : NSView
- (id)initWithFrame:(NSRect)frame;
- (void)drawRect:(NSRect)rect;
/// setNeedsDisplay: for performSelectorOnMainThread:.
- (void)markNeedsDisplay;
@end

@interface Redrawer : NSObject
- (void)runThread:(id)view;
@end

namespace {

constexpr int kProgressHidden = -100;
constexpr int kProgressIndeterminate = -1;
constexpr NSTimeInterval kRedrawPeriod = 0.03;

// Window, view and images: made and changed on the main thread only (the
// image fields are read by drawRect:).
NSWindow* win = nil;
SplashView* splashView = nil;
NSImage* splashImage = nil;
int image_width = 300;
int image_height = 300;
NSImage* progressImage = nil;
NSImage* progressIndefiniteImage = nil;
NSImage* trackImage = nil;
// Used by drawRect: alone.
int currentFrame = 0;
int maxFrames = 0;

// Written by the run thread, read by drawRect:.
std::atomic<int> progressPercent{kProgressHidden};

// The run thread's: the Redrawer and its running thread.
Redrawer* redrawer = nil;
NSThread* redrawThread = nil;

void stopRedrawThread() {
  if (redrawThread == nil) return;
  [redrawThread cancel];
  [redrawThread release];
  redrawThread = nil;
}

constexpr int kBarHeight = 18;

struct WindowSize {
  int width;
  int imageRows;
  int fullHeight;
};

// Image and margins, with and without the bar; a negative margin counts as
// none.
WindowSize currentSize() {
  int margin = std::max(0, getSplashBuffer());
  WindowSize size;
  size.width = image_width + 2 * margin;
  size.imageRows = image_height + 2 * margin;
  size.fullHeight = size.imageRows + kBarHeight;
  return size;
}

// The middle of the main screen; a window never shown has no screen of its
// own yet, which leaves NSWindow's center without effect on GNUstep.
void centreOnScreen() {
  NSRect screen = [[NSScreen mainScreen] frame];
  NSRect frame = [win frame];
  frame.origin.x = NSMinX(screen) + floor((NSWidth(screen) - NSWidth(frame)) / 2);
  frame.origin.y = NSMinY(screen) + floor((NSHeight(screen) - NSHeight(frame)) / 2);
  [win setFrameOrigin:frame.origin];
}

NSImage* tileImage(BarTileKind kind) {
  switch (kind) {
    case BarTileKind::Filled:
      return progressImage;
    case BarTileKind::Track:
      return trackImage;
    case BarTileKind::Indeterminate:
      return progressIndefiniteImage;
  }
  return nil;
}

}  // namespace

NSImage* loadImageFromByteArray(const unsigned char* data, int width, int height);
void setFrameSize(int width, int height);
void setFrameSizeWithBar();
void setFrameSizeWithoutBar();

@implementation SplashView

- (id)initWithFrame:(NSRect)frame {
  return [super initWithFrame:frame];
}

- (void)markNeedsDisplay {
  [self setNeedsDisplay:YES];
}

- (void)drawRect:(NSRect)rect {
  NSRect bounds = [self bounds];
  int width = int(bounds.size.width);
  int height = int(bounds.size.height);
  [[NSColor whiteColor] set];
  NSRectFill(rect);
  if (splashImage != nil) {
    NSPoint at = NSMakePoint((width - image_width) / 2, height - image_height - getSplashBuffer());
    [splashImage drawAtPoint:at fromRect:NSZeroRect operation:NSCompositeSourceOver fraction:1.0];
  }
  int value = progressPercent.load();
  std::vector<BarTile> tiles;
  if (value >= 0) {
    tiles = layoutBar(value, width, 0);
  } else if (value == kProgressIndeterminate && progressIndefiniteImage != nil) {
    currentFrame = nextIndeterminateFrame(currentFrame, maxFrames);
    tiles = layoutBar(value, width, currentFrame);
  }
  for (const BarTile& tile : tiles) {
    [tileImage(tile.kind) drawAtPoint:NSMakePoint(tile.x, 0)
                             fromRect:NSZeroRect
                            operation:NSCompositeSourceOver
                             fraction:1.0];
  }
}

@end

@implementation Redrawer

- (void)runThread:(id)view {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSLog(@"Redrawer running!\n");
  while (![[NSThread currentThread] isCancelled]) {
    [NSThread sleepForTimeInterval:kRedrawPeriod];
    [view performSelectorOnMainThread:@selector(markNeedsDisplay) withObject:nil waitUntilDone:NO];
  }
  [pool release];
}

@end

NSImage* loadImageFromByteArray(const unsigned char* data, int width, int height) {
  int rowLength = 3 * width;
  int stride = (rowLength + 3) / 4 * 4;
  NSBitmapImageRep* bitmap = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                                                     pixelsWide:width
                                                                     pixelsHigh:height
                                                                  bitsPerSample:8
                                                                samplesPerPixel:3
                                                                       hasAlpha:NO
                                                                       isPlanar:NO
                                                                 colorSpaceName:NSCalibratedRGBColorSpace
                                                                    bytesPerRow:stride
                                                                   bitsPerPixel:24];
  unsigned char* pixels = [bitmap bitmapData];
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* bgr = data + row * stride + 3 * x;
      unsigned char* rgb = pixels + row * stride + 3 * x;
      rgb[0] = bgr[2];
      rgb[1] = bgr[1];
      rgb[2] = bgr[0];
    }
  }
  NSImage* image = [[NSImage alloc] initWithSize:NSMakeSize(width, height)];
  [image addRepresentation:bitmap];
  [bitmap release];
  return image;
}

void setFrameSize(int width, int height) {
  printf("[Splash] Resizing to %d %d\n", width, height);
  fflush(stdout);
  runOnMainThread([&] {
    NSRect frame = win != nil ? [win frame] : NSZeroRect;
    frame.origin.x -= (width - frame.size.width) / 2;
    frame.origin.y -= (height - frame.size.height) / 2;
    frame.size = NSMakeSize(width, height);
    // Not animated: an animation that finishes later would undo a centring
    // made meanwhile (showSplash right after configureSplash).
    [win setFrame:frame display:YES animate:NO];
  });
}

void setFrameSizeWithoutBar() {
  WindowSize size{};
  runOnMainThread([&] { size = currentSize(); });
  setFrameSize(size.width, size.imageRows);
}

void setFrameSizeWithBar() {
  WindowSize size{};
  runOnMainThread([&] { size = currentSize(); });
  setFrameSize(size.width, size.fullHeight);
}

void init() {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  puts("[Splash] Initing splash...");
  fflush(stdout);
  runOnMainThread([] {
    win = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, image_width, image_height)
                                      styleMask:NSBorderlessWindowMask
                                        backing:NSBackingStoreBuffered
                                          defer:YES];
    // cleanup closes it; the object stays for late redraw requests.
    [win setReleasedWhenClosed:NO];
    [win setBackgroundColor:[NSColor whiteColor]];
    [win setHasShadow:YES];
  });
  puts("[Splash] Loading images...");
  fflush(stdout);
  NSImage* filled = loadImageFromByteArray(progress_lightblue, progress_w, progress_h);
  NSImage* indeterminate = loadImageFromByteArray(progress_lighblue_indefinite, progress_indefinite_w,
                                                  progress_indefinite_h);
  NSImage* unfilled = loadImageFromByteArray(track, track_w, track_h);
  runOnMainThread([&] {
    progressImage = filled;
    progressIndefiniteImage = indeterminate;
    trackImage = unfilled;
    splashView = [[SplashView alloc] initWithFrame:NSMakeRect(0, 0, image_width, image_height)];
    [win setContentView:splashView];
    maxFrames = progress_indefinite_w;
  });
  [pool release];
}

namespace {

// A PNG that the X11 splash would refuse by its header is refused before
// the platform's reader could decode it (a few bytes can declare gigabytes
// of pixels): no image, and the size the X11 splash keeps for one it could
// not load.
bool refusedByPngHeader(const char* path) {
  if (!pngRefusedByHeader(path)) return false;
  runOnMainThread([] {
    [splashImage release];
    splashImage = nil;
    image_width = kSplashFallbackSide;
    image_height = kSplashFallbackSide;
  });
  setFrameSizeWithoutBar();
  NSLog(@"Image Size: %.0f : %.0f", double(kSplashFallbackSide), double(kSplashFallbackSide));
  return true;
}

}  // namespace

void configureSplash(const char* path) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  printf("[Splash] configureSplash with URL %s\n", path);
  if (refusedByPngHeader(path)) {
    [pool release];
    return;
  }
  fflush(stdout);
  NSImage* image = [[NSImage alloc] initWithContentsOfFile:[NSString stringWithUTF8String:path]];
  NSSize size = image != nil ? [image size] : NSZeroSize;
  runOnMainThread([&] {
    [splashImage release];
    splashImage = image;
    image_width = int(size.width);
    image_height = int(size.height);
  });
  setFrameSizeWithoutBar();
  NSLog(@"Image Size: %.0f : %.0f", size.width, size.height);
  [pool release];
}

void showSplash() {
  runOnMainThread([] {
    [win setLevel:CGWindowLevelForKey(kCGFloatingWindowLevelKey)];
    centreOnScreen();
    [win makeKeyAndOrderFront:nil];
    [win display];
  });
}

void setProgress(int value) {
  if (value < -100) {
    value = 0;
  } else if (value > 100) {
    value = 100;
  }
  if (value == progressPercent.load()) return;
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  if (progressPercent.load() == kProgressHidden) {
    setFrameSizeWithBar();
  } else if (value == kProgressHidden) {
    setFrameSizeWithoutBar();
  }
  stopRedrawThread();
  if (value == kProgressIndeterminate) {
    if (redrawer == nil) redrawer = [[Redrawer alloc] init];
    redrawThread = [[NSThread alloc] initWithTarget:redrawer selector:@selector(runThread:) object:splashView];
    [redrawThread start];
  }
  progressPercent.store(value);
  runOnMainThread([] { [splashView setNeedsDisplay:YES]; });
  [pool release];
}

void hideSplash() {
  runOnMainThread([] { [win orderOut:nil]; });
}

void cleanup() {
  stopRedrawThread();
  runOnMainThread([] { [win close]; });
}
