/*
 * Pins the byte layout that the property functions write into a PropsBuffer. Each test fills lists
 * of its own through the add, append or extend calls, then compares propsLen and the raw bytes
 * with values worked out by hand or by a simple model. The bytes are cut out by propsLen, so a
 * wrong length also shows up as wrong bytes.
 */
#include "support/props.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string listBytes(const PropsBuffer& list) {
  // The entries and the closing pair of zeros.
  return std::string(list.data(), static_cast<size_t>(propsLen(list)) + 2);
}

// The bytes of a list after the additions, its closing pair of zeros
// included, and the length propsLen reports (without that pair and without
// the last entry's terminator).
TEST(PropsTest, Layouts) {
  using namespace std::string_literals;
  struct Add {
    bool dynamic;
    const char* name;
    const char* value;
  };
  const struct {
    const char* what;
    std::vector<Add> adds;
    std::string bytes;
    // For the static case, 17 for qvstat_update_url, 1 for the zero after it and 1 for D make 19,
    // while bytes holds 21.
    int length;
  } cases[] = {
      {"an empty list is two zeros", {}, "\0\0"s, 0},
      {"a static property", {{false, "update_url", "D"}}, "qvstat_update_url\0D\0\0"s, 19},
      {"empty texts are stored as one byte 0x04",
       {{true, "language", ""}, {true, "", "x"}},
       "qvdyna_language\0\x04\0qvdyna_\0x\0\0"s,
       27},
  };
  for (const auto& c : cases) {
    PropsBuffer list;
    for (const Add& a : c.adds) {
      if (a.dynamic) {
        addDynamicProperty(list, a.name, a.value);
      } else {
        addStaticProperty(list, a.name, a.value);
      }
    }
    EXPECT_EQ(propsLen(list), c.length) << c.what;
    EXPECT_EQ(listBytes(list), c.bytes) << c.what;
  }
}

TEST(PropsTest, DuplicatesAreKeptInOrderAndLengthAddsUp) {
  PropsBuffer list;
  static const struct {
    const char* name;
    const char* value;
  } props[] = {{"a", "1"}, {"a", "2"}, {"jre_name", ""}, {"k", "longer value"}};
  // Starts at -1 because every entry adds two terminators while propsLen leaves out the last one.
  // The entries add 11, 11, 18 and 22, so 61 is expected.
  int expected = -1;
  for (const auto& p : props) {
    addStaticProperty(list, p.name, p.value);
    int value = p.value[0] == '\0' ? 1 : static_cast<int>(strlen(p.value));
    expected += static_cast<int>(strlen("qvstat_") + strlen(p.name)) + value + 2;
  }
  EXPECT_EQ(propsLen(list), expected);
  // The zeros are written with three octal digits, since a shorter escape would swallow the digit
  // of the value that follows.
  EXPECT_EQ(std::string(list.data(), 20), std::string("qvstat_a\0001\0qvstat_a\0002\0", 20));
}

TEST(PropsTest, ExtendAppendsToLastEntry) {
  PropsBuffer list;
  extendProp(list, "");
  EXPECT_EQ(propsLen(list), 0);
  extendProp(list, "first");  // on an empty list: the first entry, unchanged
  extendProp(list, "+more");
  appendProp(list, "second");
  EXPECT_EQ(listBytes(list), std::string("first+more\0second\0\0", 19));
}

TEST(PropsTest, GrowsInsteadOfWritingPastTheBuffer) {
  PropsBuffer list(8);
  std::string big(100000, 'v');
  addDynamicProperty(list, "splash_image", big.c_str());
  addDynamicProperty(list, "after", "y");
  EXPECT_EQ(propsLen(list), static_cast<int>(strlen("qvdyna_splash_image") + 1 + big.size() + 1 +
                                             strlen("qvdyna_after") + 1 + 1));
  EXPECT_EQ(std::string(list.data() + propsLen(list) - 1, 3), std::string("y\0\0", 3));
}

TEST(PropsTest, LongListKeepsTheLayoutThroughGrowth) {
  PropsBuffer list(64);
  std::string expected;
  for (int i = 0; i < 20000; i++) {
    std::string name = "p" + std::to_string(i);
    // Empty for multiples of 7 and also of 50: at i = 50 the repeat count is 0.
    std::string value = i % 7 == 0 ? "" : std::string(static_cast<size_t>(i % 50), 'v');
    addDynamicProperty(list, name.c_str(), value.c_str());
    // The zero goes in front of each entry but the first, so the model ends without a terminator,
    // as propsLen counts.
    if (i > 0) expected += '\0';
    expected += "qvdyna_" + name + '\0' + (value.empty() ? "\x04" : value);
  }
  ASSERT_EQ(propsLen(list), static_cast<int>(expected.size()));
  EXPECT_EQ(listBytes(list), expected + std::string(2, '\0'));
}

}  // namespace
