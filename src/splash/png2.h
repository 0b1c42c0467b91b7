#pragma once
// Turns the splash PNG into an Xlib client-side image of the display's
// depth. The decoding itself needs no display (decodePng), so that it can be
// checked and fuzzed on its own.

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "splash/png_limits.h"

struct XorgContext {
  Display* display;
  Drawable drawable;
  Visual* visual;
  int depth;
};

/// Set once by xorg_initialize; lives until the process ends.
extern XorgContext* xorg;

/// Stores the loader's context; always gives 1.
int xorg_initialize(Display* display, Drawable drawable, int depth, Visual* visual);

/// Loads the PNG at path as a ZPixmap image for the context's visual and
/// depth, or gives null. width and height receive the PNG's size as soon as
/// its header has been read.
XImage* xorg_load_image_from_png(const char* path, unsigned long* width, unsigned long* height);

/// Receives the decoded picture one row at a time.
class PngPixelSink {
 public:
  virtual ~PngPixelSink() = default;
  /// Called once the size is known; false means no place for the pixels.
  virtual bool begin(uint32_t width, uint32_t height) = 0;
  /// One row of 0xAARRGGBB values, rows in order from the top.
  virtual void putRow(uint32_t y, const uint32_t* pixels) = 0;
};

enum class PngDecodeResult {
  ok,
  noReadStruct,
  noInfoStruct,
  /// Not a PNG, damaged, cut off or larger than the limits of png_limits.h.
  badData,
  /// The sink's begin refused.
  sinkRefused,
};

/// Decodes a PNG read from file (positioned at its start) into 0xAARRGGBB
/// values: colours blended over white when depth is below 32, kept with
/// their alpha otherwise. Prints the loader's messages (naming path) except
/// the sink's own. width and height as for xorg_load_image_from_png; they
/// stay unchanged for a picture over the limits.
PngDecodeResult decodePng(FILE* file, const char* path, int depth, PngPixelSink& sink,
                          unsigned long* width, unsigned long* height);

/// One colour channel over white with alpha, in the arithmetic that decides
/// the last unit (see png2.cc).
unsigned blendOverWhite(unsigned channel, unsigned alpha);

/// The pixel value stored for 8-bit red, green, blue and alpha.
uint32_t composePixel(unsigned red, unsigned green, unsigned blue, unsigned alpha, int depth);

/// A decoded picture held in memory.
struct DecodedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

class PictureSink : public PngPixelSink {
 public:
  explicit PictureSink(DecodedPicture& picture) : picture_(picture) {}
  bool begin(uint32_t width, uint32_t height) override;
  void putRow(uint32_t y, const uint32_t* pixels) override;

 private:
  DecodedPicture& picture_;
};
