// Feeds arbitrary bytes to the string-field readers, the marker scan and the
// hex conversion, checking the scan against its byte-at-a-time definition.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/streamutils.h"

namespace {

// A file (scanned through a mapping) or a memory stream (scanned by reads).
FILE* streamOver(const uint8_t* data, size_t size, bool inMemory) {
  if (inMemory && size > 0) return fmemopen(const_cast<uint8_t*>(data), size, "rb");
  FILE* f = tmpfile();
  if (f == nullptr) abort();
  if (size > 0) fwrite(data, 1, size, f);
  rewind(f);
  return f;
}

long referenceScan(const uint8_t* data, size_t size, const unsigned char* marker, int length) {
  int matched = 0;
  for (size_t i = 0; i < size; ++i) {
    matched = data[i] == marker[matched] ? matched + 1 : 0;
    if (matched == length) return static_cast<long>(i + 1);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: marker length (1-8), taken from the next bytes; the rest is
  // the stream.
  int length = 1 + data[0] % 8;
  if (size < 1 + static_cast<size_t>(length)) return 0;
  unsigned char marker[8];
  memcpy(marker, data + 1, static_cast<size_t>(length));
  const uint8_t* body = data + 1 + length;
  size_t bodySize = size - 1 - static_cast<size_t>(length);

  FILE* saved = stdout;
  stdout = fopen("/dev/null", "w");

  FILE* f = streamOver(body, bodySize, (data[0] & 0x80) != 0);
  long got = scanToMarker(f, marker, length, "fuzz");
  if (got != referenceScan(body, bodySize, marker, length)) abort();
  if (got >= 0 && ftell(f) != got) abort();
  // Whatever follows is read as fields of every size down to the minimum.
  for (size_t fieldSize : {2u, 3u, 40u, 1024u}) {
    std::string text = readString(f, "fuzz", fieldSize);
    if (text.size() > fieldSize - 1) abort();
    if (memchr(text.data(), 0, text.size()) != nullptr) abort();
  }
  (void)readInt(f, "fuzz");
  (void)readBoolean(f, "fuzz");
  fclose(f);

  std::string hex(reinterpret_cast<const char*>(body), bodySize);
  for (int outSize : {1, 2, 7, 64}) {
    unsigned char out[64 + 1];
    memset(out, 0xAA, sizeof out);
    int n = hexToBytes(out, outSize, hex.c_str());
    if (n < 0 || n > outSize - 1 || out[n] != 0 || out[outSize] != 0xAA) abort();
  }
  fclose(stdout);
  stdout = saved;
  return 0;
}
