#pragma once
// The property list handed to the Java side: NUL-terminated entries,
// alternating key and value, ended by a second NUL. An empty entry is stored
// as the single byte 0x04, since an empty entry would end the list.

#include <cstddef>
#include <string_view>
#include <vector>

class PropsBuffer {
 public:
  explicit PropsBuffer(size_t capacity = 200000) : bytes_(capacity < 2 ? 2 : capacity, '\0') {}

  const char* data() const { return bytes_.data(); }
  /// Where the list's closing pair of 0 bytes starts.
  size_t length() const { return length_; }
  /// Writes text at `at` (at most one past the length) followed by the
  /// closing pair of 0 bytes, growing the buffer when it would not fit.
  void writeAt(size_t at, std::string_view text);

 private:
  // Zero-filled; the list never shrinks, so everything past the closing pair
  // is still zero.
  std::vector<char> bytes_;
  // Kept by writeAt, so that adding to a long list does not rescan it.
  size_t length_ = 0;
};

/// Bytes before the list's first pair of 0 bytes: what the launch properties
/// file holds.
int propsLen(const PropsBuffer& list);

/// Adds one entry (0x04 for an empty text).
void appendProp(PropsBuffer& list, const char* text);

/// Appends text to the last entry.
void extendProp(PropsBuffer& list, const char* text);

/// Adds "qvstat_" + name, then value.
void addStaticProperty(PropsBuffer& list, const char* name, const char* value);

/// Adds "qvdyna_" + name, then value.
void addDynamicProperty(PropsBuffer& list, const char* name, const char* value);
