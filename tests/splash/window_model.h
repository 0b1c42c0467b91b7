#pragma once
// What the splash window must show, pixel by pixel, built from the rules for
// the window rather than from the drawing code: the image inside its margin,
// the grey frame on the outermost pixels and the bar's tiles.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/xvfb.h"

// The 4-pixel tiles as the design gives them (#RRGGBB, columns 0 to 3).
inline const uint32_t kTrack[18][4] = {
    {0xDADADA, 0xDADADA, 0xDADADA, 0xD9D9D9},
    {0x929292, 0x929292, 0x929292, 0x767676},
    {0x949494, 0x949494, 0x949494, 0x777777},
    {0x959595, 0x959595, 0x959595, 0x7A7A7A},
    {0x9C9C9C, 0x9C9C9C, 0x9C9C9C, 0x7D7D7D},
    {0x9F9F9F, 0x9F9F9F, 0x9F9F9F, 0x808080},
    {0xA2A2A2, 0xA2A2A2, 0xA2A2A2, 0x848484},
    {0xA0A0A0, 0xA0A0A0, 0xA0A0A0, 0x898989},
    {0xA4A4A4, 0xA4A4A4, 0xA4A4A4, 0x8C8C8C},
    {0xA6A6A6, 0xA6A6A6, 0xA6A6A6, 0x909090},
    {0xA8A8A8, 0xA8A8A8, 0xA8A8A8, 0x939393},
    {0xABABAB, 0xABABAB, 0xABABAB, 0x979797},
    {0xAFAFAF, 0xAFAFAF, 0xAFAFAF, 0x9A9A9A},
    {0xB1B1B1, 0xB1B1B1, 0xB1B1B1, 0x9E9E9E},
    {0xB1B1B1, 0xB1B1B1, 0xB1B1B1, 0xA1A1A1},
    {0xB2B2B2, 0xB2B2B2, 0xB2B2B2, 0xA4A4A4},
    {0xB1B1B1, 0xB1B1B1, 0xB1B1B1, 0xA5A5A5},
    {0x737373, 0x737373, 0x737373, 0x747474},
};
inline const uint32_t kFilled[18][4] = {
    {0xBECDF5, 0xBECDF5, 0xBDCDF5, 0xBCCBF5},
    {0x83A0EB, 0x83A0EB, 0x83A0EC, 0x5179E4},
    {0x7F9DEA, 0x7F9DEA, 0x7F9DEA, 0x4F77E1},
    {0x7A99E9, 0x7A99E9, 0x7899E8, 0x4B73DD},
    {0x7293E9, 0x7293E9, 0x7294E8, 0x456EDA},
    {0x6C8FE8, 0x6C8FE8, 0x6B8EE7, 0x4069D7},
    {0x668AE6, 0x668AE6, 0x668AE7, 0x3965D3},
    {0x6185E5, 0x6185E5, 0x6086E6, 0x3561D1},
    {0x5B83E4, 0x5B83E4, 0x5C81E5, 0x315DCE},
    {0x5A7FE5, 0x5A7FE5, 0x5A7FE6, 0x2F5ACB},
    {0x557CE5, 0x557CE5, 0x547CE3, 0x2B59CA},
    {0x5077E3, 0x5077E3, 0x5077E3, 0x2954C6},
    {0x4A74E3, 0x4A74E3, 0x4974E1, 0x2450C3},
    {0x426FE1, 0x426FE1, 0x426FE1, 0x1E4BC1},
    {0x3D6AE1, 0x3D6AE1, 0x3D6BE0, 0x1A47BC},
    {0x3965E0, 0x3965E0, 0x3865DF, 0x1443B9},
    {0x3362DF, 0x3362DF, 0x3561DF, 0x1140B7},
    {0x0C3BB4, 0x0C3BB4, 0x103DB4, 0x0D3BB4},
};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kFrameGrey = 0xD2D2D2;
constexpr int kBarRows = 18;

struct WindowModel {
  int imageWidth = 0;
  int imageHeight = 0;
  /// 0xRRGGBB per image pixel; empty when the image failed to load.
  std::vector<uint32_t> image;
  int margin = 0;
  /// Whether the window has its 18 bar rows.
  bool barRows = false;
  int value = -100;
  /// Animation phase for value -1.
  int phase = 0;
  /// The grey frame of the X11 splash (the Cocoa splash has none).
  bool frame = true;

  /// The screen's size, which the window never exceeds; 0 for none.
  int screenWidth = 0;
  int screenHeight = 0;

  int width() const;
  /// Image and margins, without the bar rows.
  int imageRows() const;
  int height() const { return imageRows() + (barRows ? kBarRows : 0); }
  uint32_t pixel(int x, int y) const;
  Screenshot picture() const;
};

/// A 0xRRGGBB picture with a different colour almost everywhere.
std::vector<uint32_t> testImage(int width, int height);

/// Writes testImage, opaque, as a PNG file at the path; returns the path.
std::string writeTestImage(const std::string& path, int width, int height);

/// The model of a window showing testImage inside the margin.
WindowModel testImageModel(int width, int height, int margin);

/// Compiled tiles lay out their rows top to bottom, blue, green, red, each
/// row padded to a multiple of 4 bytes: the bytes of a row `width` pixels wide.
inline int tileStride(int width) { return (3 * width + 3) / 4 * 4; }

/// The 0xRRGGBB colour at (column, row) of compiled tile bytes `width`
/// pixels wide.
uint32_t tileColour(const unsigned char* bytes, int width, int column, int row);

/// The indeterminate tile's colour at (column, row).
uint32_t indeterminateTile(int column, int row);

/// "" when the pictures are equal, else the count and the first differences.
std::string describeDifferences(const Screenshot& actual, const Screenshot& expected);
