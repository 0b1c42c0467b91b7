#pragma once
// The tail marker (128 bytes) and the Params marker (64 bytes). Neither may
// stand in any executable as one run of bytes, because every marker scan
// starts at the first byte of the file: both are built at run time.

#include <vector>

constexpr int kTailMarkerLength = 128;
constexpr int kParamsMarkerLength = 64;

/// A new buffer holding the tail marker.
std::vector<unsigned char> allocAndInitMarker();

/// Writes the Params marker into out.
void initParamsMarker(unsigned char (&out)[kParamsMarkerLength]);
