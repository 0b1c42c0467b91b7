#include "tests/support/png_file.h"

#include <png.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

// Samples per pixel. A palette pixel is a single index, so it counts as one; RGBA and any value
// not listed give 4.
int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

// Packs one row of samples as the file stores them: low depths MSB first,
// 16-bit samples big-endian.
std::vector<png_byte> packRow(const uint16_t* samples, size_t count, int bitDepth) {
  std::vector<png_byte> row;
  if (bitDepth == 16) {
    for (size_t i = 0; i < count; ++i) {
      row.push_back(png_byte(samples[i] >> 8));
      row.push_back(png_byte(samples[i] & 0xFF));
    }
    return row;
  }
  // Rounds up to whole bytes: 3 samples of 2 bits are 6 bits, and (6 + 7) / 8 = 1 byte. The zero
  // fill matters because the samples are ORed in and padding bits stay zero.
  row.assign((count * size_t(bitDepth) + 7) / 8, 0);
  for (size_t i = 0; i < count; ++i) {
    size_t bit = i * size_t(bitDepth);
    // With depth 2 and i = 1, bit is 2 and the shift is 8 - 2 - 2 = 4, so a sample of 3 adds 0x30.
    // The mask keeps a value that is too large out of its neighbours. Depths 1, 2, 4 and 8 divide
    // a byte evenly, so no sample straddles two bytes.
    row[bit / 8] |= png_byte((samples[i] & ((1u << bitDepth) - 1)) << (8 - bitDepth - bit % 8));
  }
  return row;
}

// Called by libpng for each piece of output; the io pointer is the string registered with
// png_set_write_fn.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

std::string pngBytes(const PngPicture& picture) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  size_t perRow = size_t(picture.width) * size_t(channelsOf(picture.colourType));
  // packRow reads perRow samples through a bare pointer, so the count must match before any row is
  // packed.
  if (picture.samples.size() != perRow * picture.height) {
    ADD_FAILURE() << "PngPicture has " << picture.samples.size() << " samples, needs " << perRow * picture.height;
    png_destroy_write_struct(&png, &info);
    return out;
  }
  std::vector<std::vector<png_byte>> rows;
  for (uint32_t y = 0; y < picture.height; ++y)
    rows.push_back(packRow(picture.samples.data() + perRow * y, perRow, picture.bitDepth));
  std::vector<png_bytep> rowPointers;
  // The pointers lead into the buffers of rows, which must not change once they are taken.
  for (auto& row : rows) rowPointers.push_back(row.data());
  std::vector<png_color> palette;
  for (uint32_t c : picture.palette)
    palette.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});

  // libpng reports errors by jumping back here. The vectors are built before this point, so the
  // jump does not skip their destructors.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the picture";
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, appendToString, nullptr);
  // The header comes before the palette, which libpng checks against the colour type and bit depth
  // given here.
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_color_16 transparent{};
  if (!picture.paletteAlpha.empty())
    png_set_tRNS(png, info, picture.paletteAlpha.data(), int(picture.paletteAlpha.size()), nullptr);
  if (picture.transparentGrey) {
    transparent.gray = *picture.transparentGrey;
    png_set_tRNS(png, info, nullptr, 0, &transparent);
  }
  if (picture.transparentRgb) {
    uint32_t c = *picture.transparentRgb;
    transparent.red = png_uint_16(c >> 16 & 0xFF);
    transparent.green = png_uint_16(c >> 8 & 0xFF);
    transparent.blue = png_uint_16(c & 0xFF);
    png_set_tRNS(png, info, nullptr, 0, &transparent);
  }
  png_write_info(png, info);
  // Takes whole rows even for an interlaced picture; libpng makes the Adam7 passes itself.
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void writePng(const std::string& path, const PngPicture& picture) { writeFile(path, pngBytes(picture)); }

PngPicture rgbaPicture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  // Moves alpha from the front to the end: 0x80112233 becomes the samples 0x11, 0x22, 0x33, 0x80.
  for (uint32_t v : argb) picture.samples.insert(picture.samples.end(), {uint16_t(v >> 16 & 0xFF),
                                                                          uint16_t(v >> 8 & 0xFF),
                                                                          uint16_t(v & 0xFF), uint16_t(v >> 24)});
  return picture;
}

// The signature and the header of a picture with no pixel data: a few bytes
// that declare any size.
std::string headerOnlyPng(uint32_t width, uint32_t height, bool interlace) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_destroy_write_struct(&png, &info);
  // An empty IDAT ends the header chunks, then IEND.
  return bytes + std::string("\0\0\0\0IDAT\x35\xAF\x06\x1E\0\0\0\0IEND\xAE\x42\x60\x82", 24);
}

const std::vector<PngLimitCase>& pngLimitCases() {
  static const std::vector<PngLimitCase> cases = {
      {"65535 x 65535", 65535, 65535, false, true},
      {"interlaced 24000 x 24000", 24000, 24000, true, true},
      {"one column over the side", 16385, 1, false, true},
      {"one row over the side", 1, 16385, false, true},
      {"sides within, pixels over", 8192, 8193, false, true},
      {"interlaced, pixels over", 16384, 4097, true, true},
      {"widest", 16384, 1, false, false},
      {"tallest", 1, 16384, false, false},
      {"interlaced, all the pixels allowed", 16384, 4096, true, false},
  };
  return cases;
}
