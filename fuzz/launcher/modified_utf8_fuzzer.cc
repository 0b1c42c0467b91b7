// Feeds arbitrary bytes to the argument conversion and checks that what comes
// out is modified UTF-8 the JVM accepts (no 0 byte, no 4-byte form, every
// sequence complete and in shortest form but for c0 80) and that valid UTF-8
// keeps its characters.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/modified_utf8.h"

namespace {

// The UTF-16 units of modified UTF-8; aborts on anything malformed.
std::vector<char16_t> unitsOfModified(const std::string& m) {
  std::vector<char16_t> units;
  const auto* s = reinterpret_cast<const unsigned char*>(m.data());
  for (size_t i = 0; i < m.size();) {
    unsigned char b = s[i];
    if (b == 0) abort();
    if (b < 0x80) {
      units.push_back(b);
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      if (i + 1 >= m.size() || (s[i + 1] & 0xC0) != 0x80) abort();
      char16_t u = static_cast<char16_t>((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
      if (u != 0 && u < 0x80) abort();
      units.push_back(u);
      i += 2;
    } else if ((b & 0xF0) == 0xE0) {
      if (i + 2 >= m.size() || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80) abort();
      char16_t u = static_cast<char16_t>((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
      if (u < 0x800) abort();
      units.push_back(u);
      i += 3;
    } else {
      abort();
    }
  }
  return units;
}

// The UTF-16 units of valid UTF-8, or false when the input is not valid.
bool unitsOfValidUtf8(const uint8_t* s, size_t n, std::vector<char16_t>* units) {
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > n) return false;
    char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; k++) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = c << 6 | (s[i + k] & 0x3F);
    }
    static const char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLowest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x10000) {
      units->push_back(static_cast<char16_t>(c));
    } else {
      units->push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units->push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<char16_t> converted = unitsOfModified(toModifiedUtf8(input));
  std::vector<char16_t> expected;
  if (unitsOfValidUtf8(data, size, &expected) && converted != expected) abort();
  // Each malformed byte gives at most one U+FFFD, each character at most two units.
  if (converted.size() > size) abort();
  return 0;
}
