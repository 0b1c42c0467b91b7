/*
 * Adds the margin on both sides of the image, limits the sum to the screen and works out how much
 * of the image still shows.
 */
#include "splash/geometry.h"

#include <algorithm>

SplashGeometry splashGeometry(uint64_t imageWidth, uint64_t imageHeight, int margin, unsigned maxWidth,
                              unsigned maxHeight) {
  // 64-bit sums: an image side takes 32 bits and the margin counts twice.
  int64_t b = std::max(0, margin);
  int64_t widest = std::max<int64_t>(1, maxWidth);
  // The bar's rows come off first, so that fullHeight stays within any maxHeight of 19 or more.
  int64_t tallest = std::max<int64_t>(1, int64_t(maxHeight) - kSplashBarHeight);
  uint64_t wideImage = std::min<uint64_t>(imageWidth, uint64_t(widest));
  uint64_t tallImage = std::min<uint64_t>(imageHeight, uint64_t(tallest));
  SplashGeometry g;
  g.margin = int(std::min(b, std::max(widest, tallest)));
  g.width = unsigned(std::clamp<int64_t>(int64_t(wideImage) + 2 * b, 1, widest));
  g.imageRows = unsigned(std::clamp<int64_t>(int64_t(tallImage) + 2 * b, 1, tallest));
  g.fullHeight = g.imageRows + kSplashBarHeight;
  // Only the left margin is subtracted: image 500, margin 10 and limit 400 give width 400 and 390
  // shown.
  g.shownImageWidth = unsigned(std::clamp<int64_t>(int64_t(g.width) - g.margin, 0, int64_t(wideImage)));
  g.shownImageHeight = unsigned(std::clamp<int64_t>(int64_t(g.imageRows) - g.margin, 0, int64_t(tallImage)));
  return g;
}
