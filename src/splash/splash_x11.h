#pragma once
// What only the X11 form of the splash has beside splash.h: its display
// connection, its repaint, its tile images and its two threads. Without an X
// display, and from the moment the connection to the X server breaks, every
// call is a no-op apart from its first message; the process goes on, and the
// splash threads end.

#include "splash/splash.h"

// Xlib stays out of this header: its macros (None, Bool, Status...) clash
// with other code.
typedef struct _XDisplay Display;
typedef struct _XImage XImage;

/// The display connection, opened on the first call; null without a display.
Display* getDisplay();

/// Repaints the whole window; both threads and setProgress call it.
void redraw();

/// Fills a tile image from the tile's blue-green-red rows.
void copyImageData(XImage* image, const unsigned char* tileBytes);

/// Thread bodies: repaint every 30 ms; repaint on Expose until DestroyNotify.
void* refreshThreadWorker(void* unused);
void* splashProcessingThread(void* unused);
