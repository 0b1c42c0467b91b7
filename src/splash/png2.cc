#include "splash/png2.h"

#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

XorgContext* xorg = nullptr;

int xorg_initialize(Display* display, Drawable drawable, int depth, Visual* visual) {
  xorg = new XorgContext{display, drawable, visual, depth};
  return 1;
}

unsigned blendOverWhite(unsigned channel, unsigned alpha) {
  // Single-precision alpha and product, double-precision rest: this mix is
  // what makes A = 128 turn 0 into 126 rather than 127.
  float a = float(alpha) / 255.0f;
  float covered = float(channel) * a;
  double sum = double(covered) + (1.0 - double(a)) * 255.0;
  // The conversion drops the fraction: channel 0 at alpha 128 comes to just under 127 and so gives
  // 126.
  return unsigned(sum);
}

uint32_t composePixel(unsigned red, unsigned green, unsigned blue, unsigned alpha, int depth) {
  // Below 32 bits the window has no alpha to blend with, so it is done here. The alpha byte is
  // still stored: a fully transparent black pixel becomes 0x00FFFFFF.
  if (depth < 32) {
    red = blendOverWhite(red, alpha);
    green = blendOverWhite(green, alpha);
    blue = blendOverWhite(blue, alpha);
  }
  return (uint32_t(alpha) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
}

bool PictureSink::begin(uint32_t width, uint32_t height) {
  try {
    // The size is recorded only after this succeeds, so a refusal leaves the old width and height
    // in place.
    picture_.pixels.assign(size_t(width) * height, 0);
  } catch (const std::exception&) {
    return false;
  }
  picture_.width = width;
  picture_.height = height;
  return true;
}

void PictureSink::putRow(uint32_t y, const uint32_t* pixels) {
  std::copy(pixels, pixels + picture_.width, picture_.pixels.begin() + size_t(y) * picture_.width);
}

namespace {

// Everything a decode allocates lives here, in the frame of decodePng, so
// that a longjmp out of libpng skips no destructor and leaks nothing.
struct DecodeBuffers {
  std::vector<png_byte> row;
  std::vector<png_byte> wholeImage;
  std::vector<png_bytep> rowPointers;
  std::vector<uint32_t> values;
  PngDecodeResult result = PngDecodeResult::ok;
};

// These calls only register conversions, which libpng applies as it reads rows. They must
// therefore come after png_read_info and before png_read_update_info.
void chooseTransforms(png_structp png, png_infop info, int bitDepth, int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(png);
      if (bitDepth < 8) png_set_packing(png);
      break;
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
      break;
    case PNG_COLOR_TYPE_RGB:
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      puts("[HttpDownloader] RGB Image found");
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      puts("[HttpDownloader] RGB - ALPHA Image found");
      break;
  }
  if (bitDepth == 16) png_set_strip_16(png);
  bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (hasTrns) png_set_tRNS_to_alpha(png);
  // convertRow reads four bytes per pixel. Palette and grey pictures without transparency would
  // have three, so an opaque 0xFF is added; RGB got its filler above, and the other types carry
  // alpha.
  bool needsFiller = (colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY) && !hasTrns;
  if (needsFiller) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

void convertRow(const png_byte* rgba, uint32_t width, int depth, uint32_t* out) {
  for (uint32_t x = 0; x < width; ++x) {
    const png_byte* p = rgba + size_t(4) * x;
    out[x] = composePixel(p[0], p[1], p[2], p[3], depth);
  }
}

// The libpng part of a decode. libpng errors longjmp back here; no object
// with a destructor is created in this frame or below it.
void readPicture(png_structp png, png_infop info, int depth, PngPixelSink& sink, unsigned long* width,
                 unsigned long* height, DecodeBuffers& buffers) {
  if (setjmp(png_jmpbuf(png))) {
    buffers.result = PngDecodeResult::badData;
    return;
  }
  readPngInfoWithinLimits(png, info);
  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &w, &h, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  *width = w;
  *height = h;

  chooseTransforms(png, info, bitDepth, colourType);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  buffers.row.resize(size_t(w) * 8);
  buffers.values.resize(w);
  if (!sink.begin(w, h)) {
    buffers.result = PngDecodeResult::sinkRefused;
    return;
  }

  if (passes == 1) {
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, buffers.row.data(), nullptr);
      convertRow(buffers.row.data(), w, depth, buffers.values.data());
      sink.putRow(y, buffers.values.data());
    }
    return;
  }

  // Interlaced: every pass must be in before a row is final.
  size_t rowBytes = size_t(w) * 4;
  try {
    buffers.wholeImage.resize(rowBytes * h);
    buffers.rowPointers.resize(h);
  } catch (const std::exception&) {
    buffers.result = PngDecodeResult::badData;
    return;
  }
  for (png_uint_32 y = 0; y < h; ++y) buffers.rowPointers[y] = buffers.wholeImage.data() + rowBytes * y;
  png_read_image(png, buffers.rowPointers.data());
  for (png_uint_32 y = 0; y < h; ++y) {
    convertRow(buffers.rowPointers[y], w, depth, buffers.values.data());
    sink.putRow(y, buffers.values.data());
  }
}

// Fills a ZPixmap image of the loader's context.
class XImageSink : public PngPixelSink {
 public:
  ~XImageSink() override {
    if (image_) XDestroyImage(image_);
  }
  bool begin(uint32_t width, uint32_t height) override {
    // Created without data first, because Xlib works out bytes_per_line here and the buffer's size
    // depends on it.
    image_ = XCreateImage(xorg->display, xorg->visual, unsigned(xorg->depth), ZPixmap, 0, nullptr, width,
                          height, 32, 0);
    if (!image_) return false;
    size_t bytesPerLine = size_t(image_->bytes_per_line);
    if (height != 0 && bytesPerLine > SIZE_MAX / height) return false;
    // Must come from malloc, as XDestroyImage frees the data together with the image.
    image_->data = static_cast<char*>(malloc(bytesPerLine * height));
    return image_->data != nullptr;
  }
  void putRow(uint32_t y, const uint32_t* pixels) override {
    // XPutPixel deals with the image's byte order and bits per pixel.
    for (int x = 0; x < image_->width; ++x) XPutPixel(image_, x, int(y), pixels[x]);
  }
  XImage* release() {
    XImage* image = image_;
    image_ = nullptr;
    return image;
  }

 private:
  XImage* image_ = nullptr;
};

}  // namespace

PngDecodeResult decodePng(FILE* file, const char* path, int depth, PngPixelSink& sink, unsigned long* width,
                          unsigned long* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    printf("[HttpDownloader] Failed to create PNG read struct: %s\n", path);
    return PngDecodeResult::noReadStruct;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    printf("[HttpDownloader] Failed to create PNG info struct: %s\n", path);
    png_destroy_read_struct(&png, nullptr, nullptr);
    return PngDecodeResult::noInfoStruct;
  }
  png_init_io(png, file);

  DecodeBuffers buffers;
  readPicture(png, info, depth, sink, width, height, buffers);
  if (buffers.result == PngDecodeResult::badData) printf("[HttpDownloader] Failed to load PNG: %s\n", path);
  // Reached after success and failure alike; the file stays open for the caller to close.
  png_destroy_read_struct(&png, &info, nullptr);
  return buffers.result;
}

XImage* xorg_load_image_from_png(const char* path, unsigned long* width, unsigned long* height) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    printf("[HttpDownloader] Unable to open file for reading: %s\n", path);
    return nullptr;
  }
  XImageSink sink;
  PngDecodeResult result = decodePng(file, path, xorg->depth, sink, width, height);
  fclose(file);
  if (result == PngDecodeResult::sinkRefused) printf("[HttpDownloader] Failed to create XImage for PNG: %s\n", path);
  // The sink's destructor then destroys an image that was only partly filled.
  if (result != PngDecodeResult::ok) return nullptr;
  // From here the caller owns the image and has to destroy it.
  return sink.release();
}
