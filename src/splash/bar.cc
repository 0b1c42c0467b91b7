/*
 * Walks the bar from left to right and records where each tile starts, leaving the drawing to the
 * caller.
 */
#include "splash/bar.h"

#include <cstdint>

#include "splash/tiles.h"

std::vector<BarTile> layoutBar(int value, int width, int frame) {
  std::vector<BarTile> tiles;
  if (value >= 0 && value <= 100) {
    // A width of 200 at 33 gives 66; the 64-bit product keeps large widths from overflowing.
    int fillEnd = value >= 100 ? width : int(int64_t(width) * value / 100);
    for (int x = 0; x < fillEnd; x += progress_w - 1) tiles.push_back({BarTileKind::Filled, x});
    for (int x = fillEnd; x < width; x += track_w - 1) tiles.push_back({BarTileKind::Track, x});
  } else if (value == -1) {
    for (int x = frame - progress_indefinite_w; x < width; x += progress_indefinite_w)
      tiles.push_back({BarTileKind::Indeterminate, x});
  }
  return tiles;
}

int nextIndeterminateFrame(int frame, int maxFrames) { return frame + 1 > maxFrames ? 0 : frame + 1; }
