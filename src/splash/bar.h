#pragma once
// Where the progress bar's tiles go: shared by every splash form, which
// draws them with its own window system.

#include <vector>

enum class BarTileKind { Filled, Track, Indeterminate };

struct BarTile {
  BarTileKind kind;
  /// Left edge in the bar; may be below 0 (the indeterminate pattern's first
  /// tile). A tile is drawn whole and cut at x = 0 and at the bar's end.
  int x;
};

/// The tiles for a progress value, in drawing order (a later tile covers an
/// earlier one where they overlap), for a bar `width` pixels wide. 0 to 100:
/// filled tiles from x = 0 up to the fill end, then track tiles to the end,
/// both 1 pixel apart from a tile's width; -1: indeterminate tiles from
/// frame - 10, every 10 pixels; any other value: none.
std::vector<BarTile> layoutBar(int value, int width, int frame);

/// The indeterminate animation's next phase: 1, 2, ..., maxFrames, 0, 1, ...
int nextIndeterminateFrame(int frame, int maxFrames);
