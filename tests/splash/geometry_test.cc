/*
 * Runs splashGeometry over a table of image sizes, margins and screens and compares the six
 * numbers it returns. The rows cover plain sums, cuts at the screen edge and values near the
 * integer limits, where an overflow would show as a wrong number. The result stays within the
 * screen except in the last row, where the bar and one image row are taller than it.
 */
#include "splash/geometry.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(SplashGeometry, ImageAndMarginWithinTheScreen) {
  struct Case {
    const char* name;
    uint64_t imageWidth, imageHeight;
    int margin;
    unsigned maxWidth, maxHeight;
    SplashGeometry expected;  // margin, width, imageRows, fullHeight, shown width, shown height
  } cases[] = {
      {"image and margin", 300, 200, 10, 1600, 1200, {10, 320, 220, 238, 300, 200}},
      {"no margin", 300, 200, 0, 1600, 1200, {0, 300, 200, 218, 300, 200}},
      {"negative margin counts as none", 300, 200, -5, 1600, 1200, {0, 300, 200, 218, 300, 200}},
      {"exactly the screen with the bar", 1580, 1162, 10, 1600, 1200, {10, 1600, 1182, 1200, 1580, 1162}},
      {"image wider and taller than the screen", 2000, 1500, 10, 1600, 1200, {10, 1600, 1182, 1200, 1590, 1172}},
      {"widest PNG", 16384, 1, 0, 1600, 1200, {0, 1600, 1, 19, 1600, 1}},
      {"margin past the screen", 300, 200, 40000, 1600, 1200, {1600, 1600, 1182, 1200, 0, 0}},
      {"largest margin", 300, 200, INT_MAX, 1600, 1200, {1600, 1600, 1182, 1200, 0, 0}},
      {"largest image sides", UINT32_MAX, UINT32_MAX, INT_MAX, 32767, 32767, {32767, 32767, 32749, 32767, 0, 0}},
      {"no image (0 x 0)", 0, 0, 0, 1600, 1200, {0, 1, 1, 19, 0, 0}},
      {"screen lower than the bar", 300, 200, 0, 1600, 10, {0, 300, 1, 19, 300, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // First row: 300 + 2 * 10 = 320 wide, 200 + 2 * 10 = 220 image rows, and 18 for the bar make
    // 238. An image 2000 wide on a 1600 screen shows 1600 - 10 = 1590 columns, as one margin is
    // kept.
    SplashGeometry g = splashGeometry(c.imageWidth, c.imageHeight, c.margin, c.maxWidth, c.maxHeight);
    EXPECT_EQ(g.margin, c.expected.margin);
    EXPECT_EQ(g.width, c.expected.width);
    EXPECT_EQ(g.imageRows, c.expected.imageRows);
    EXPECT_EQ(g.fullHeight, c.expected.fullHeight);
    EXPECT_EQ(g.shownImageWidth, c.expected.shownImageWidth);
    EXPECT_EQ(g.shownImageHeight, c.expected.shownImageHeight);
  }
}

}  // namespace
