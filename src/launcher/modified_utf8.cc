#include "launcher/modified_utf8.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

void putUnit(std::string& out, char32_t unit) {
  if (unit != 0 && unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

void putCodePoint(std::string& out, char32_t c) {
  if (c < 0x10000) {
    putUnit(out, c);
    return;
  }
  c -= 0x10000;
  putUnit(out, 0xD800 + (c >> 10));
  putUnit(out, 0xDC00 + (c & 0x3FF));
}

// Second bytes a 4-byte lead allows: F0 needs 90..BF (no overlong form), F4
// needs 80..8F (nothing past U+10FFFF).
bool fourByteSecondOk(unsigned char lead, unsigned char second) {
  if (!isContinuation(second)) return false;
  if (lead == 0xF0) return second >= 0x90;
  if (lead == 0xF4) return second < 0x90;
  return true;
}

}  // namespace

// The lengths of the malformed pieces follow Java's decoder rather than the
// Unicode recommendation where the two differ: an encoded surrogate (ed a0 80)
// and a valid but cut-off sequence at the end each give one U+FFFD.
std::string toModifiedUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 2);
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b1 = s[i];
    const size_t left = n - i - 1;  // bytes after the lead
    if (b1 < 0x80) {
      putUnit(out, b1);
      i += 1;
    } else if (b1 >= 0xC2 && b1 <= 0xDF) {
      if (left >= 1 && isContinuation(s[i + 1])) {
        putUnit(out, (char32_t{b1} & 0x1F) << 6 | (s[i + 1] & 0x3F));
        i += 2;
      } else {
        putUnit(out, kReplacement);
        i += 1;
      }
    } else if (b1 >= 0xE0 && b1 <= 0xEF) {
      const bool secondOk = left >= 1 && isContinuation(s[i + 1]) && !(b1 == 0xE0 && s[i + 1] < 0xA0);
      if (left >= 2) {
        if (!secondOk) {
          putUnit(out, kReplacement);
          i += 1;
        } else if (!isContinuation(s[i + 2])) {
          putUnit(out, kReplacement);
          i += 2;
        } else {
          char32_t c = (char32_t{b1} & 0x0F) << 12 | (char32_t{s[i + 1]} & 0x3F) << 6 | (s[i + 2] & 0x3F);
          putUnit(out, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
          i += 3;
        }
      } else {
        putUnit(out, kReplacement);
        i += left == 1 && secondOk ? 2 : 1;
      }
    } else if (b1 >= 0xF0 && b1 <= 0xF4) {
      const bool secondOk = left >= 1 && fourByteSecondOk(b1, s[i + 1]);
      const bool thirdOk = left >= 2 && isContinuation(s[i + 2]);
      if (left >= 3 && secondOk && thirdOk && isContinuation(s[i + 3])) {
        putCodePoint(out, (char32_t{b1} & 0x07) << 18 | (char32_t{s[i + 1]} & 0x3F) << 12 |
                              (char32_t{s[i + 2]} & 0x3F) << 6 | (s[i + 3] & 0x3F));
        i += 4;
      } else {
        // One U+FFFD for the longest valid start of a sequence.
        putUnit(out, kReplacement);
        i += !secondOk ? 1 : !thirdOk ? 2 : 3;
      }
    } else {
      putUnit(out, kReplacement);
      i += 1;
    }
  }
  return out;
}
