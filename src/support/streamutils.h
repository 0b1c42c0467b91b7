#pragma once
// String fields: text ended by a 0 byte (or end of file), the encoding of the
// wrapper tail, the Params block, p2 archives and the launch file.

#include <cstddef>
#include <cstdio>
#include <string>

/// Reads one field. A field of size-2 bytes or less comes back whole; a longer
/// one is cut at size-1 bytes with a warning on standard output, and its rest
/// (its 0 byte included) stays in the stream. `label` is for the reader of the
/// code only. `size` must be at least 2.
std::string readString(FILE* stream, const char* label, size_t size = 1024);

/// Reads an int field (size 40) and converts it as atol does, at the width of
/// the platform's long.
long readInt(FILE* stream, const char* label);

/// True when the int field's value is exactly 1.
bool readBoolean(FILE* stream, const char* label);

/// Moves the stream to just after the first match of `marker` and returns the
/// number of bytes consumed, the marker included; -1 (after a log line) when
/// end of file comes first. A byte that breaks a partial match is not compared
/// with the marker's first byte again.
long scanToMarker(FILE* stream, const unsigned char* marker, int length, const char* label);

/// One marker of a scan for several.
struct MarkerScan {
  const unsigned char* marker;
  int length;
  /// The file offset right after the marker's first match; -1 when none.
  long end = -1;
};

/// One pass over the stream from where it stands that finds every marker by
/// the rule of scanToMarker, ending once all are found. Logs nothing; the
/// stream's position afterwards is unspecified.
void scanToMarkers(FILE* stream, MarkerScan* scans, int count);

/// The line of a scan that found no marker: "Could not find marker: <label>".
void logMissingMarker(const char* label);

/// Converts hex text into at most size-1 bytes followed by a 0 byte; returns
/// the number of bytes stored.
int hexToBytes(unsigned char* out, int size, const char* hex);

/// Writes 2n lower-case hex digits and a 0 byte (nothing at all for n = 0);
/// returns 2n.
int bytesToHex(char* out, const unsigned char* bytes, int n);
