#pragma once
// The splash window: the splash PNG inside an optional margin, with a
// progress bar under the image. Each platform has its own form: splash_x11.cc
// here (a 1-pixel grey frame, the window no larger than the screen),
// src/macos/splash_mac.mm for the Cocoa one.

/// Opens the display connection and prepares the (unmapped) window.
void init();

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
