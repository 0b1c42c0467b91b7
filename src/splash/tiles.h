#pragma once
// The three progress-bar tiles compiled into the program: rows top to
// bottom, 3 bytes a pixel (blue, green, red), every row padded with zero
// bytes to a multiple of 4.

extern const unsigned char progress_lightblue[216];
extern const unsigned char track[216];
extern const unsigned char progress_lighblue_indefinite[576];

/// The filled part of a percentage.
extern const unsigned char* const progress;
/// The indeterminate animation.
extern const unsigned char* const progress_indefinite;

extern const int progress_w;
extern const int progress_h;
extern const int track_w;
extern const int track_h;
extern const int progress_indefinite_w;
extern const int progress_indefinite_h;
