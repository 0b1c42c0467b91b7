#include "splash/tiles.h"

#include <iterator>

#include <gtest/gtest.h>

#include "tests/splash/window_model.h"

namespace {

// A tile as the header lays it out (see tileStride).
struct Tile {
  const unsigned char* bytes;
  int width;
  int height;

  int stride() const { return tileStride(width); }
  uint32_t at(int column, int row) const { return tileColour(bytes, width, column, row); }
};

int green(uint32_t colour) { return colour >> 8 & 0xFF; }

TEST(SplashTiles, TrackAndFilledTilesAreTheDesignPixelForPixel) {
  const struct {
    const char* what;
    Tile tile;
    const uint32_t (*design)[4];
  } cases[] = {{"track", {track, track_w, track_h}, kTrack}, {"filled", {progress, progress_w, progress_h}, kFilled}};
  for (const auto& c : cases) {
    ASSERT_EQ(c.tile.width, static_cast<int>(std::size(kTrack[0]))) << c.what;
    ASSERT_EQ(c.tile.height, kBarRows) << c.what;
    for (int row = 0; row < c.tile.height; ++row) {
      for (int col = 0; col < c.tile.width; ++col) {
        EXPECT_EQ(c.tile.at(col, row), c.design[row][col]) << c.what << " " << row << "," << col;
      }
    }
  }
}

TEST(SplashTiles, RowsArePaddedWithZeros) {
  for (const Tile& tile : {Tile{track, track_w, track_h}, Tile{progress, progress_w, progress_h},
                           Tile{progress_indefinite, progress_indefinite_w, progress_indefinite_h}}) {
    for (int row = 0; row < tile.height; ++row) {
      for (int byte = 3 * tile.width; byte < tile.stride(); ++byte) {
        EXPECT_EQ(tile.bytes[row * tile.stride() + byte], 0) << row << "," << byte;
      }
    }
  }
}

TEST(SplashTiles, IndeterminateTileHasTheDesignedStripes) {
  const Tile tile{progress_indefinite, progress_indefinite_w, progress_indefinite_h};
  ASSERT_EQ(tile.height, kBarRows);
  ASSERT_GE(tile.width, 10);
  for (int row = 0; row < tile.height; ++row) {
    for (int col = 0; col < tile.width; ++col) {
      uint32_t c = tile.at(col, row);
      // Blue throughout, as the filled bar it stands in for.
      EXPECT_GT(c & 0xFF, c >> 16 & 0xFF) << row << "," << col;
      EXPECT_GT(c & 0xFF, static_cast<uint32_t>(green(c))) << row << "," << col;
    }
  }
  // Its top row meets the filled bar's at the tile's edges, so the tiles join.
  EXPECT_EQ(tile.at(0, 0), kFilled[0][0]);
  EXPECT_EQ(tile.at(tile.width - 1, 0), kFilled[0][0]);
  // The lighter band runs from the right near the top to the left near the
  // bottom; the last row is the darkest.
  for (int col = 5; col <= 9; ++col) EXPECT_GT(green(tile.at(col, 2)), green(tile.at(2, 2))) << col;
  for (int col = 0; col <= 4; ++col) EXPECT_GT(green(tile.at(col, 12)), green(tile.at(7, 12))) << col;
  for (int col = 0; col < tile.width; ++col) {
    EXPECT_LT(green(tile.at(col, 17)), green(tile.at(col, 16))) << col;
  }
}

}  // namespace
