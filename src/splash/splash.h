#pragma once
// The X11 splash window: the splash PNG inside an optional white margin, a
// 1-pixel grey frame and an 18-pixel progress bar under the image, the window
// no larger than the screen. Without an X display, and from the moment the
// connection to the X server breaks, every call is a no-op apart from its
// first message; the process goes on, and the splash threads end.

// Xlib stays out of this header: its macros (None, Bool, Status...) clash
// with other code.
typedef struct _XDisplay Display;
typedef struct _XImage XImage;

/// Opens the display connection and prepares the (unmapped) window.
void init();
/// The display connection, opened on the first call; null without a display.
Display* getDisplay();

/// The margin around the image in pixels; usable with or without a display.
void setSplashBuffer(int pixels);
int getSplashBuffer();

/// Loads the PNG as the splash image, sizes the window to it and hides the bar.
void configureSplash(const char* pngPath);
/// Maps the window; the first call starts the event and refresh threads.
void showSplash();
/// -100 hides the bar, -1 animates it, 0 to 100 is a percentage; values
/// outside -100..100 are clamped. Safe from any thread.
void setProgress(int value);
void hideSplash();
/// The last splash call of a run.
void cleanup();
/// Repaints the whole window.
void redraw();

/// Fills a tile image from the tile's blue-green-red rows.
void copyImageData(XImage* image, const unsigned char* tileBytes);

/// Thread bodies: repaint every 30 ms; repaint on Expose until DestroyNotify.
void* refreshThreadWorker(void* unused);
void* splashProcessingThread(void* unused);
