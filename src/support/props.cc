#include "support/props.h"

#include <cstring>

namespace {

const char kEmptyEntry[] = "\x04";

// Makes room for `needed` bytes from `at` on, plus the two closing zeros.
void ensureRoom(PropsBuffer& list, size_t at, size_t needed) {
  size_t required = at + needed + 2;
  if (required > list.bytes.size()) {
    list.bytes.resize(required * 2, '\0');
  }
}

void writeAt(PropsBuffer& list, size_t at, const char* text) {
  size_t n = strlen(text);
  ensureRoom(list, at, n);
  memcpy(list.bytes.data() + at, text, n);
  list.bytes[at + n] = '\0';
  list.bytes[at + n + 1] = '\0';
}

}  // namespace

int propsLen(const PropsBuffer& list) {
  const std::vector<char>& b = list.bytes;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] == '\0' && b[i + 1] == '\0') return static_cast<int>(i);
  }
  return static_cast<int>(b.size());
}

void appendProp(PropsBuffer& list, const char* text) {
  size_t n = static_cast<size_t>(propsLen(list));
  if (text[0] == '\0') text = kEmptyEntry;
  writeAt(list, n == 0 ? 0 : n + 1, text);
}

void extendProp(PropsBuffer& list, const char* text) {
  if (text[0] == '\0') return;
  writeAt(list, static_cast<size_t>(propsLen(list)), text);
}

void addStaticProperty(PropsBuffer& list, const char* name, const char* value) {
  appendProp(list, "qvstat_");
  extendProp(list, name);
  appendProp(list, value);
}

void addDynamicProperty(PropsBuffer& list, const char* name, const char* value) {
  appendProp(list, "qvdyna_");
  extendProp(list, name);
  appendProp(list, value);
}
