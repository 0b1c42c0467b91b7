#pragma once
// The largest splash picture, checked on a PNG's header before anything is
// allocated for its pixels; every splash form refuses the same files. Needs
// no window system.

#include <png.h>

#include <cstdint>

/// Each side and the count of pixels.
constexpr uint32_t kMaxPngSide = 16384;
constexpr uint64_t kMaxPngPixels = uint64_t(64) << 20;

/// The image size a splash keeps when its picture cannot be loaded.
constexpr int kSplashFallbackSide = 100;

/// png_read_info under the limits: a picture beyond them ends in png_error,
/// as damage does. Call where the caller's setjmp catches libpng's errors.
void readPngInfoWithinLimits(png_structp png, png_infop info);

/// Whether the file at path is a PNG that the splash refuses by its header
/// (beyond the limits, or damaged), with the PNG loader's line naming path.
/// A file that cannot be opened or is no PNG is not refused here: another
/// image reader may take it.
bool pngRefusedByHeader(const char* path);
