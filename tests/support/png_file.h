#pragma once
// Writes PNG files with libpng, in any colour type and bit depth, for the
// tests of the splash image loader and for splash pictures of packages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 8;
  /// A PNG_COLOR_TYPE_* value.
  int colourType = 6;
  bool interlaced = false;
  /// Palette entries as 0xRRGGBB.
  std::vector<uint32_t> palette;
  /// tRNS: alpha of the first palette entries.
  std::vector<uint8_t> paletteAlpha;
  /// tRNS: the transparent grey level (in the file's bit depth) or 0xRRGGBB
  /// (8-bit files).
  std::optional<uint16_t> transparentGrey;
  std::optional<uint32_t> transparentRgb;
  /// Samples row by row, one value per sample (channels interleaved), each
  /// within the bit depth; packed by writePng.
  std::vector<uint16_t> samples;
};

/// Writes the picture; fails the current test on error.
void writePng(const std::string& path, const PngPicture& picture);

/// An 8-bit RGBA picture from 0xAARRGGBB values.
PngPicture rgbaPicture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);

/// Bytes of a PNG file written by writePng.
std::string pngBytes(const PngPicture& picture);

/// The signature and the header of a picture with no pixel data (57
/// bytes): a few bytes that declare any size.
std::string headerOnlyPng(uint32_t width, uint32_t height, bool interlace);

/// Sizes on both sides of the splash's picture limits.
struct PngLimitCase {
  const char* name;
  uint32_t width, height;
  bool interlace;
  bool refused;
};
const std::vector<PngLimitCase>& pngLimitCases();
