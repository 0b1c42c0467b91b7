/*
 * Decodes the bar's tile bytes and compares them with the colours that the window tests expect on
 * screen. One test checks the storage layout and holds the track and filled tiles against kTrack
 * and kFilled; the other checks sample pixels and the shading of the indeterminate tile. Both read
 * pixels through tileColour, which relies on the layout that the first test pins down.
 */
#include "splash/tiles.h"

#include <gtest/gtest.h>

#include "tests/splash/window_model.h"

namespace {

uint32_t tileColour(const unsigned char* bytes, int width, int column, int row) {
  // Rounds a row up to a multiple of four bytes: 4 pixels take 12 and need no padding, 10 pixels
  // take 30 and become 32.
  int stride = (3 * width + 3) / 4 * 4;
  const unsigned char* p = bytes + row * stride + column * 3;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(SplashTiles, AreStoredBlueFirstWithRowsPaddedToFourBytes) {
  // Row length times 18 rows: 12 * 18 = 216 and 32 * 18 = 576.
  EXPECT_EQ(sizeof progress_lightblue, 216u);
  EXPECT_EQ(sizeof track, 216u);
  EXPECT_EQ(sizeof progress_lighblue_indefinite, 576u);
  EXPECT_EQ(progress, progress_lightblue);
  EXPECT_EQ(progress_indefinite, progress_lighblue_indefinite);
  struct Size {
    int w, h, expectedW;
  } sizes[] = {{progress_w, progress_h, 4}, {track_w, track_h, 4}, {progress_indefinite_w, progress_indefinite_h, 10}};
  for (const Size& s : sizes) {
    EXPECT_EQ(s.w, s.expectedW);
    EXPECT_EQ(s.h, 18);
  }
  for (int row = 0; row < 18; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(tileColour(track, 4, col, row), kTrack[row][col]) << row << "," << col;
      EXPECT_EQ(tileColour(progress_lightblue, 4, col, row), kFilled[row][col]) << row << "," << col;
    }
    // Bytes 30 and 31 of a 32-byte row are padding.
    EXPECT_EQ(progress_lighblue_indefinite[row * 32 + 30], 0);
    EXPECT_EQ(progress_lighblue_indefinite[row * 32 + 31], 0);
  }
}

TEST(SplashTiles, IndeterminateTileHasTheDesignedStripes) {
  const uint32_t row1[10] = {0x7696EA, 0x587FE5, 0x5079E4, 0x537BE4, 0x537BE4,
                             0x5B81E5, 0x7D9CEB, 0x84A1EC, 0x829FEB, 0x7F9DEB};
  auto at = [](int col, int row) { return tileColour(progress_indefinite, 10, col, row); };
  for (int col = 0; col < 10; ++col) EXPECT_EQ(at(col, 1), row1[col]) << col;
  EXPECT_EQ(at(0, 0), 0xBECDF5u);
  EXPECT_EQ(at(9, 0), 0xBECDF5u);
  EXPECT_EQ(at(5, 0), 0x95AEEEu);
  // The lighter band runs from the right near the top to the left near the
  // bottom; the last row is the darkest.
  auto green = [](uint32_t c) { return c >> 8 & 0xFF; };
  for (int col = 5; col <= 9; ++col) EXPECT_GT(green(at(col, 2)), green(at(2, 2)));
  for (int col = 0; col <= 4; ++col) EXPECT_GT(green(at(col, 12)), green(at(7, 12)));
  for (int col = 0; col < 10; ++col) EXPECT_LT(green(at(col, 17)), green(at(col, 16)));
}

}  // namespace
