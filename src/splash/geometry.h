#pragma once
// The splash window's size: the image inside its margin, with or without the
// progress bar's rows, kept within what a screen can show. Needs no window
// system, so every splash form can share it.

#include <cstdint>

/// The bar's height: the height of every bar tile.
constexpr int kSplashBarHeight = 18;

struct SplashGeometry {
  /// The margin as drawn; a negative one counts as none.
  int margin = 0;
  /// The window's width (W).
  unsigned width = 1;
  /// Image and margins without the bar (H0).
  unsigned imageRows = 1;
  /// H0 plus the bar's rows.
  unsigned fullHeight = 1 + kSplashBarHeight;
  /// The part of the image inside the window, from its top left corner; an
  /// image larger than the window is cut at its right and bottom edges.
  unsigned shownImageWidth = 0;
  unsigned shownImageHeight = 0;
};

/// The window for an image of imageWidth x imageHeight with the margin,
/// at most maxWidth wide and maxHeight high with the bar (each at least 1
/// pixel wide and 1 row plus the bar high).
SplashGeometry splashGeometry(uint64_t imageWidth, uint64_t imageHeight, int margin, unsigned maxWidth,
                              unsigned maxHeight);
