#include "splash/png_limits.h"

#include <cstdio>

void readPngInfoWithinLimits(png_structp png, png_infop info) {
  // A few bytes can declare billions of pixels: libpng refuses a side over
  // the limit while it reads the header, the pixel count is checked here.
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (uint64_t(width) * height > kMaxPngPixels) png_error(png, "Image exceeds the pixel limit");
}

namespace {

// Nothing with a destructor lives in this frame: libpng's errors longjmp
// back into it.
bool headerReadable(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  readPngInfoWithinLimits(png, info);
  return true;
}

}  // namespace

bool pngRefusedByHeader(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  png_byte signature[8] = {};
  bool isPng = fread(signature, 1, sizeof signature, file) == sizeof signature &&
               png_sig_cmp(signature, 0, sizeof signature) == 0;
  if (!isPng) {
    fclose(file);
    return false;
  }
  bool refused = true;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png) {
    printf("[HttpDownloader] Failed to create PNG read struct: %s\n", path);
  } else if (!info) {
    printf("[HttpDownloader] Failed to create PNG info struct: %s\n", path);
  } else {
    png_init_io(png, file);
    png_set_sig_bytes(png, sizeof signature);
    refused = !headerReadable(png, info);
    if (refused) printf("[HttpDownloader] Failed to load PNG: %s\n", path);
  }
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  fclose(file);
  return refused;
}
