#include "support/streamutils.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/log.h"

std::string readString(FILE* stream, const char* /*label*/, size_t size) {
  std::string text;
  const size_t limit = size - 1;
  for (;;) {
    int c = getc(stream);
    if (c == EOF || c == 0) break;
    text.push_back(static_cast<char>(c));
    if (text.size() == limit) {
      // The rest of the field, its 0 byte included, stays in the stream.
      printf("***WARNING - STRING TOO LONG FOR ALLOC %d>%d! (READSTRING) [%s]\n", static_cast<int>(limit),
             static_cast<int>(size), text.c_str());
      break;
    }
  }
  return text;
}

long readInt(FILE* stream, const char* label) {
  std::string text = readString(stream, label, 40);
  // strtol saturates out-of-range values as the platform's atol does.
  return strtol(text.c_str(), nullptr, 10);
}

bool readBoolean(FILE* stream, const char* label) { return readInt(stream, label) == 1; }

namespace {

long scanToMarkerByteByByte(FILE* stream, const unsigned char* marker, int length, const char* label) {
  int matched = 0;
  long consumed = 0;
  while (matched < length) {
    int c = getc(stream);
    if (c == EOF) {
      logMessage("Could not find marker: %s\n", label);
      return -1;
    }
    ++consumed;
    matched = (static_cast<unsigned char>(c) == marker[matched]) ? matched + 1 : 0;
  }
  return consumed;
}

}  // namespace

long scanToMarker(FILE* stream, const unsigned char* marker, int length, const char* label) {
  if (length <= 0) return 0;
  long start = ftell(stream);
  if (start < 0) return scanToMarkerByteByByte(stream, marker, length, label);

  // Same matching rule as the byte-by-byte scan, over large reads: while no
  // partial match runs, only bytes equal to the marker's first byte matter,
  // so memchr skips straight to them.
  constexpr size_t kChunk = 1 << 20;
  std::vector<unsigned char> buffer(kChunk);
  int matched = 0;
  long consumed = 0;
  for (;;) {
    size_t got = fread(buffer.data(), 1, kChunk, stream);
    if (got == 0) break;
    const unsigned char* p = buffer.data();
    const unsigned char* end = p + got;
    while (p < end) {
      if (matched == 0) {
        const void* hit = memchr(p, marker[0], static_cast<size_t>(end - p));
        if (hit == nullptr) {
          p = end;
          break;
        }
        p = static_cast<const unsigned char*>(hit) + 1;
        matched = 1;
      } else if (*p == marker[matched]) {
        ++p;
        ++matched;
      } else {
        // The breaking byte is consumed without being compared again.
        ++p;
        matched = 0;
      }
      if (matched == length) {
        consumed += static_cast<long>(p - buffer.data());
        fseek(stream, start + consumed, SEEK_SET);
        return consumed;
      }
    }
    consumed += static_cast<long>(got);
  }
  logMessage("Could not find marker: %s\n", label);
  return -1;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int hexToBytes(unsigned char* out, int size, const char* hex) {
  int stored = 0;
  int held = 0;  // bytes the text holds, stored or not
  const char* p = hex;
  while (*p != '\0') {
    int high = hexValue(p[0]);
    if (high < 0) break;
    int low = hexValue(p[1]);
    unsigned char value = low < 0 ? static_cast<unsigned char>(high) : static_cast<unsigned char>(high * 16 + low);
    if (stored < size - 1) out[stored++] = value;
    ++held;
    if (p[1] == '\0') break;
    p += 2;
  }
  if (size > 0) out[stored] = 0;
  if (held > size - 1) {
    printf("[Utils] ERROR - HexToBytes is writing too far! %d %d\n", held, size);
  }
  return stored;
}

int bytesToHex(char* out, const unsigned char* bytes, int n) {
  static const char kDigits[] = "0123456789abcdef";
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  out[2 * n] = '\0';
  return 2 * n;
}
