/*
 * Checks the property list byte by byte: each name and value ends in a zero, and one more zero
 * closes the list. propsLen leaves out the final two zeros, so the tests add 2 to see the complete
 * list. Duplicates, empty texts, extending the last entry and growth from small buffers must all
 * keep this layout.
 */
#include "support/props.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The length is passed explicitly because the zeros inside the list would end a plain C string
// early.
std::string listBytes(const PropsBuffer& list) {
  // The entries and the closing pair of zeros.
  return std::string(list.data(), static_cast<size_t>(propsLen(list)) + 2);
}

TEST(PropsTest, EmptyListIsTwoZeros) {
  PropsBuffer list;
  EXPECT_EQ(propsLen(list), 0);
  EXPECT_EQ(listBytes(list), std::string(2, '\0'));
}

TEST(PropsTest, StaticPropertyLayout) {
  PropsBuffer list;
  addStaticProperty(list, "update_url", "D");
  // The name takes 7 + 10 = 17 bytes, its zero 1 and "D" 1, which makes 19; the closing pair
  // brings the bytes compared below to 21.
  EXPECT_EQ(propsLen(list), 19);
  EXPECT_EQ(listBytes(list), std::string("qvstat_update_url\0D\0\0", 21));
}

TEST(PropsTest, EmptyTextsAreStoredAsOneByte0x04) {
  PropsBuffer list;
  addDynamicProperty(list, "language", "");
  addDynamicProperty(list, "", "x");
  EXPECT_EQ(listBytes(list), std::string("qvdyna_language\0\x04\0qvdyna_\0x\0\0", 29));
  EXPECT_EQ(propsLen(list), 27);
}

TEST(PropsTest, DuplicatesAreKeptInOrderAndLengthAddsUp) {
  PropsBuffer list;
  static const struct {
    const char* name;
    const char* value;
  } props[] = {{"a", "1"}, {"a", "2"}, {"jre_name", ""}, {"k", "longer value"}};
  // Each property adds its texts and two zeros, but propsLen does not count the last zero, hence
  // the start at -1. The first one alone gives -1 + 8 + 1 + 2 = 10.
  int expected = -1;
  for (const auto& p : props) {
    addStaticProperty(list, p.name, p.value);
    // An empty value still takes one byte, the 0x04 stored in its place.
    int value = p.value[0] == '\0' ? 1 : static_cast<int>(strlen(p.value));
    expected += static_cast<int>(strlen("qvstat_") + strlen(p.name)) + value + 2;
  }
  EXPECT_EQ(propsLen(list), expected);
  // An octal escape takes at most three digits, so \0001 is a zero byte followed by the character
  // 1.
  EXPECT_EQ(std::string(list.data(), 20), std::string("qvstat_a\0001\0qvstat_a\0002\0", 20));
}

TEST(PropsTest, ExtendAppendsToLastEntry) {
  PropsBuffer list;
  extendProp(list, "");
  EXPECT_EQ(propsLen(list), 0);
  extendProp(list, "first");  // on an empty list: the first entry, unchanged
  // The text joins the last entry without a zero between them, whereas appendProp below starts a
  // new entry.
  extendProp(list, "+more");
  appendProp(list, "second");
  EXPECT_EQ(listBytes(list), std::string("first+more\0second\0\0", 19));
}

TEST(PropsTest, GrowsInsteadOfWritingPastTheBuffer) {
  // Eight bytes cannot hold even the first name, so the very first call has to grow the buffer.
  PropsBuffer list(8);
  std::string big(100000, 'v');
  addDynamicProperty(list, "splash_image", big.c_str());
  addDynamicProperty(list, "after", "y");
  EXPECT_EQ(propsLen(list), static_cast<int>(strlen("qvdyna_splash_image") + 1 + big.size() + 1 +
                                             strlen("qvdyna_after") + 1 + 1));
  // The last counted byte is the "y", directly followed by the closing pair.
  EXPECT_EQ(std::string(list.data() + propsLen(list) - 1, 3), std::string("y\0\0", 3));
}

TEST(PropsTest, LongListKeepsTheLayoutThroughGrowth) {
  PropsBuffer list(64);
  std::string expected;
  for (int i = 0; i < 20000; i++) {
    std::string name = "p" + std::to_string(i);
    // Values run from 0 to 49 bytes, and empty ones come up for multiples of 7 and of 50, so
    // growth meets entries of many sizes.
    std::string value = i % 7 == 0 ? "" : std::string(static_cast<size_t>(i % 50), 'v');
    addDynamicProperty(list, name.c_str(), value.c_str());
    // The zero goes before each entry except the first, so expected ends without one and its size
    // can be compared with propsLen directly.
    if (i > 0) expected += '\0';
    expected += "qvdyna_" + name + '\0' + (value.empty() ? "\x04" : value);
  }
  ASSERT_EQ(propsLen(list), static_cast<int>(expected.size()));
  EXPECT_EQ(listBytes(list), expected + std::string(2, '\0'));
}

}  // namespace
