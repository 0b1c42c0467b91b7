// The splash PNG decoder, blending (depth 24) and keeping alpha (depth 32).
//
// libpng and zlib are not instrumented, so raw bytes alone seldom get past
// the signature and checksums. The first byte therefore picks the mode:
// even: the rest is the file as it is; odd: the rest describes a picture
// (size, colour type and depth, interlacing, transparency, pixel bytes) that
// is written with libpng and then cut off or damaged where the input says.

#include <png.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "splash/png2.h"

namespace {

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Pictures declared larger than this are skipped: a few bytes could
// otherwise ask for gigabytes and trip the fuzzer's memory limit.
bool declaresHugePicture(const std::string& file) {
  if (file.size() < 24) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  return uint64_t(bigEndian32(p + 16)) * bigEndian32(p + 20) > (uint64_t(1) << 22);
}

struct Format {
  int colourType;
  int bitDepth;
  int channels;
};

const Format kFormats[] = {
    {PNG_COLOR_TYPE_GRAY, 1, 1},       {PNG_COLOR_TYPE_GRAY, 2, 1},       {PNG_COLOR_TYPE_GRAY, 4, 1},
    {PNG_COLOR_TYPE_GRAY, 8, 1},       {PNG_COLOR_TYPE_GRAY, 16, 1},      {PNG_COLOR_TYPE_RGB, 8, 3},
    {PNG_COLOR_TYPE_RGB, 16, 3},       {PNG_COLOR_TYPE_PALETTE, 1, 1},    {PNG_COLOR_TYPE_PALETTE, 2, 1},
    {PNG_COLOR_TYPE_PALETTE, 4, 1},    {PNG_COLOR_TYPE_PALETTE, 8, 1},    {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 16, 2}, {PNG_COLOR_TYPE_RGB_ALPHA, 8, 4}, {PNG_COLOR_TYPE_RGB_ALPHA, 16, 4},
};

class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return size_ ? data_[at_++ % size_] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Header: width-1, height-1 (each up to 64), format, flags (bit 0 interlace,
// bit 1 tRNS), damage position, damage kind; then the bytes for palette,
// transparency and rows, reused in a cycle.
std::string describedPicture(const uint8_t* data, size_t size) {
  if (size < 6) return std::string();
  uint32_t width = data[0] % 64 + 1, height = data[1] % 64 + 1;
  const Format& format = kFormats[data[2] % (sizeof kFormats / sizeof kFormats[0])];
  bool interlace = data[3] & 1, transparency = data[3] & 2;
  uint8_t damageAt = data[4], damageKind = data[5];
  ByteSource bytes(data + 6, size - 6);

  size_t rowBytes = (size_t(width) * size_t(format.channels) * size_t(format.bitDepth) + 7) / 8;
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes));
  std::vector<png_bytep> rowPointers;
  for (auto& row : rows) {
    for (png_byte& b : row) b = bytes.next();
    rowPointers.push_back(row.data());
  }
  int paletteSize = 1 << std::min(format.bitDepth, 8);
  std::vector<png_color> palette(static_cast<size_t>(paletteSize));
  for (png_color& c : palette) c = {bytes.next(), bytes.next(), bytes.next()};
  std::vector<png_byte> alphas(static_cast<size_t>(paletteSize));
  for (png_byte& a : alphas) a = bytes.next();
  png_color_16 colour{};
  colour.gray = png_uint_16((bytes.next() << 8 | bytes.next()) & ((1 << format.bitDepth) - 1));
  colour.red = bytes.next();
  colour.green = bytes.next();
  colour.blue = bytes.next();

  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, appendToString, nullptr);
  png_set_IHDR(png, info, width, height, format.bitDepth, format.colourType,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (format.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), paletteSize);
  if (transparency && format.colourType == PNG_COLOR_TYPE_PALETTE)
    png_set_tRNS(png, info, alphas.data(), paletteSize, nullptr);
  else if (transparency && !(format.colourType & PNG_COLOR_MASK_ALPHA))
    png_set_tRNS(png, info, nullptr, 0, &colour);
  png_write_info(png, info);
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);

  size_t position = out.size() * damageAt / 256;
  switch (damageKind % 3) {
    case 1:
      out.resize(position);
      break;
    case 2:
      out[position] = char(out[position] ^ (damageKind | 1));
      break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The loader reports on standard output; the fuzzer's own output is on stderr.
  if (!freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string file = data[0] & 1 ? describedPicture(data + 1, size - 1)
                                  : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  if (file.empty() || declaresHugePicture(file)) return 0;
  for (int depth : {24, 32}) {
    FILE* stream = fmemopen(file.data(), file.size(), "rb");
    if (!stream) return 0;
    DecodedPicture picture;
    PictureSink sink(picture);
    unsigned long width = 0, height = 0;
    PngDecodeResult result = decodePng(stream, "fuzz.png", depth, sink, &width, &height);
    fclose(stream);
    if (result == PngDecodeResult::ok && picture.pixels.size() != size_t(width) * height) __builtin_trap();
  }
  return 0;
}
