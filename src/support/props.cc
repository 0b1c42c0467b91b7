/*
 * Builds a flat list of keys and values in one growing buffer. The adders place text relative to
 * the tracked length, and writeAt puts the closing pair back after each write.
 */
#include "support/props.h"

#include <cstring>

namespace {

const char kEmptyEntry[] = "\x04";

}  // namespace

void PropsBuffer::writeAt(size_t at, std::string_view text) {
  size_t required = at + text.size() + 2;
  if (required > bytes_.size()) bytes_.resize(required * 2, '\0');
  memcpy(bytes_.data() + at, text.data(), text.size());
  bytes_[at + text.size()] = '\0';
  bytes_[at + text.size() + 1] = '\0';
  length_ = at + text.size();
}

int propsLen(const PropsBuffer& list) { return static_cast<int>(list.length()); }

void appendProp(PropsBuffer& list, const char* text) {
  size_t n = list.length();
  if (text[0] == '\0') text = kEmptyEntry;
  // In a list that already has text, the new entry starts one past the length, so the first
  // closing 0 byte stays as the separator: after "ab" (length 2) it starts at 3.
  list.writeAt(n == 0 ? 0 : n + 1, text);
}

void extendProp(PropsBuffer& list, const char* text) {
  if (text[0] == '\0') return;
  list.writeAt(list.length(), text);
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
