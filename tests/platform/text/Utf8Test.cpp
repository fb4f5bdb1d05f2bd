/*
 * Converts text between UTF-8 and UTF-16 both ways and checks that bad input is replaced, not
 * refused.
 */
#include "text/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ConvertsBothWays) {
  const std::u16string text = u"Gr\u00fc\u00dfe \u65e5\u672c \U0001F30E";
  const std::string utf8 = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\x8e";
  EXPECT_EQ(ToUtf8(text), utf8);
  EXPECT_EQ(FromUtf8(utf8), text);
}

TEST(Utf8, MalformedTextBecomesReplacementCharacters) {
  EXPECT_EQ(FromUtf8("a\xff"), u"a\uFFFD");
  EXPECT_EQ(FromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");          // overlong "/"
  EXPECT_EQ(FromUtf8("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate
  // F8 cannot start a UTF-8 sequence, so it and each continuation byte after it are replaced one
  // by one.
  EXPECT_EQ(FromUtf8("\xf8\x88\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(FromUtf8("\xe6\x97"), u"\uFFFD\uFFFD");          // cut short
  EXPECT_EQ(ToUtf8(u"a\xD800"), "a\xef\xbf\xbd");
}

}  // namespace
