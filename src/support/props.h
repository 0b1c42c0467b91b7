#pragma once
// The property list handed to the Java side: NUL-terminated entries,
// alternating key and value, ended by a second NUL. An empty entry is stored
// as the single byte 0x04, since an empty entry would end the list.

#include <cstddef>
#include <vector>

struct PropsBuffer {
  /// Zero-filled bytes; grows when an addition would not fit.
  std::vector<char> bytes;

  explicit PropsBuffer(size_t capacity = 200000) : bytes(capacity < 2 ? 2 : capacity, '\0') {}
  const char* data() const { return bytes.data(); }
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
