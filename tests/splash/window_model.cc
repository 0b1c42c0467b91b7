#include "tests/splash/window_model.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "splash/tiles.h"
#include "tests/fixtures/png_file.h"

std::vector<uint32_t> testImage(int width, int height) {
  std::vector<uint32_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rgb.push_back(uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | 0x40);
  return rgb;
}

std::string writeTestImage(const std::string& path, int width, int height) {
  std::vector<uint32_t> argb;
  for (uint32_t v : testImage(width, height)) argb.push_back(v | 0xFF000000);
  writePng(path, rgbaPicture(uint32_t(width), uint32_t(height), argb));
  return path;
}

WindowModel testImageModel(int width, int height, int margin) {
  WindowModel m;
  m.imageWidth = width;
  m.imageHeight = height;
  m.image = testImage(width, height);
  m.margin = margin;
  return m;
}

uint32_t tileColour(const unsigned char* bytes, int width, int column, int row) {
  const unsigned char* p = bytes + row * tileStride(width) + column * 3;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t indeterminateTile(int column, int row) {
  return tileColour(progress_indefinite, progress_indefinite_w, column, row);
}

int WindowModel::width() const {
  int64_t w = imageWidth + 2 * int64_t(margin);
  return int(screenWidth > 0 ? std::min<int64_t>(w, screenWidth) : w);
}

int WindowModel::imageRows() const {
  int64_t h0 = imageHeight + 2 * int64_t(margin);
  // The cap keeps 18 rows free whether or not barRows is set: a 600-row screen leaves the image
  // part at most 582.
  return int(screenHeight > 0 ? std::min<int64_t>(h0, screenHeight - kBarRows) : h0);
}

uint32_t WindowModel::pixel(int x, int y) const {
  int w = width();
  int h0 = imageRows();
  if (barRows && y >= h0) {
    int row = y - h0;
    if (value >= 0) {
      // The division rounds down: w 250 at value 33 gives 82. The track's pattern then starts
      // afresh at fillEnd, not at x 0.
      int fillEnd = value >= 100 ? w : w * value / 100;
      return x < fillEnd ? kFilled[row][x % 3] : kTrack[row][(x - fillEnd) % 3];
    }
    // The second modulo keeps the column in 0 to 9 left of the phase: x 2 with phase 5 gives -3,
    // then 7.
    if (value == -1) return indeterminateTile(((x - phase) % 10 + 10) % 10, row);
  }
  int frameHeight = value == -100 ? h0 : height();
  if (frame &&
      (((x == 0 || x == w - 1) && y < frameHeight) || ((y == 0 || y == frameHeight - 1) && y < frameHeight)))
    return kFrameGrey;
  int ix = x - margin, iy = y - margin;
  if (!image.empty() && ix >= 0 && iy >= 0 && ix < imageWidth && iy < imageHeight)
    return image[size_t(iy) * size_t(imageWidth) + size_t(ix)];
  return kWhite;
}

Screenshot WindowModel::picture() const {
  Screenshot shot;
  shot.width = width();
  shot.height = height();
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(pixel(x, y));
  return shot;
}

std::string describeDifferences(const Screenshot& actual, const Screenshot& expected) {
  if (!actual.ok()) return actual.error;
  if (actual.width != expected.width || actual.height != expected.height)
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  std::string report;
  int count = 0;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (actual.at(x, y) == expected.at(x, y)) continue;
      // Counting goes on after the fifth difference; only the listing stops.
      if (++count <= 5) {
        char line[96];
        snprintf(line, sizeof line, " (%d,%d) #%06X not #%06X;", x, y, actual.at(x, y), expected.at(x, y));
        report += line;
      }
    }
  }
  return count ? std::to_string(count) + " pixels differ:" + report : std::string();
}
