#include "text/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "PlatformError.h"

TEST(CodePage1252, ConvertsBothWaysAndMarksWhatItCannotHold) {
  CodePage cp(1252);
  EXPECT_EQ(cp.ToUtf16("J\xfcrgen \x80"), u"Jürgen €");
  EXPECT_EQ(cp.FromUtf16(u"Jürgen €"), "J\xfcrgen \x80");
  EXPECT_EQ(cp.FromUtf16(u"日本"), "??");
  EXPECT_EQ(cp.FromUtf16(u"a\U0001F30Eb"), "a?b");  // one "?" for a surrogate pair
  // The page's holes read as the same code point and go back as the same byte.
  EXPECT_EQ(cp.ToUtf16("\x81"), u"\u0081");
  EXPECT_EQ(cp.FromUtf16(u"\u0081"), "\x81");
}

TEST(CodePage1252, UpperCaseFollowsThePage) {
  CodePage cp(1252);
  EXPECT_EQ(cp.UpperCase("abc Port \xe9\xff\xdf"), "ABC PORT \xc9\x9f\xdf");
}

TEST(CodePage932, SecondByteIsNeverADelimiterNorUpperCased) {
  CodePage cp(932);
  const std::string hyou = "\x95\x5c";  // U+8868, its second byte is "\"
  EXPECT_EQ(cp.ToUtf16(hyou), u"表");
  EXPECT_EQ(cp.FromUtf16(u"表"), hyou);
  EXPECT_EQ(cp.LastDelimiter("\\", "a\\" + hyou), 1u);
  EXPECT_EQ(cp.LastDelimiter("\\", hyou), std::string::npos);
  EXPECT_FALSE(cp.EndsWithBackslash("dir\\" + hyou));
  EXPECT_TRUE(cp.EndsWithBackslash(hyou + "\\"));
  // 0x82 0x61 is a full-width letter whose second byte is an ASCII "a".
  EXPECT_EQ(cp.UpperCase("a\x82\x61z"), "A\x82\x61Z");
}

TEST(CodePage, LastDelimiterInSingleBytePage) {
  CodePage cp(1252);
  EXPECT_EQ(cp.LastDelimiter("\\:", "C:\\a\\b"), 4u);
  EXPECT_EQ(cp.LastDelimiter("\\:", "C:"), 1u);
  EXPECT_EQ(cp.LastDelimiter("\\", "abc"), std::string::npos);
  EXPECT_TRUE(cp.EndsWithBackslash("Software\\"));
  EXPECT_FALSE(cp.EndsWithBackslash(""));
}

TEST(CodePage, EveryWindowsPageLoadsAndUnknownOnesAreRefused) {
  for (int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                     932, 936, 949, 950}) {
    CodePage cp(number);
    EXPECT_EQ(cp.FromUtf16(cp.ToUtf16("Quorel Port 7")), "Quorel Port 7") << number;
    // Only a double-byte page has a byte that makes the "\" after it part of
    // one character.
    bool hasLeadByte = false;
    for (int byte = 0x81; byte <= 0xFE; ++byte)
      hasLeadByte |= cp.LastDelimiter("\\", std::string{static_cast<char>(byte), '\\'}) == std::string::npos;
    EXPECT_EQ(hasLeadByte, number >= 932 && number <= 950) << number;
  }
  EXPECT_THROW(CodePage(65001), PlatformError);
}

TEST(TextHelpers, ContainsAndIntToStr) {
  EXPECT_TRUE(Contains("Old Quorel App Key 2", "Quorel App Key"));
  EXPECT_FALSE(Contains("quorel app key", "Quorel App Key"));
  EXPECT_EQ(IntToStr(5), "5");
  EXPECT_EQ(IntToStr(-1), "-1");
}

TEST(TextHelpers, StrLCatKeepsAtMostMaxLengthCharacters) {
  struct Case {
    std::string start;
    std::string text;
    size_t maxLength;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\windows", "\\INF\\", 260, "C:\\windows\\INF\\"},
      {"abc", "defg", 5, "abcde"},
      {"abcde", "f", 5, "abcde"},
      {"abcdef", "g", 5, "abcdef"},  // already longer: left as it is
      {"", "xyz", 0, ""},
  };
  for (const Case& c : cases) {
    char buffer[16] = {};
    std::copy(c.start.begin(), c.start.end(), buffer);
    EXPECT_EQ(StrLCat(buffer, c.text.c_str(), c.maxLength), buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.start << " + " << c.text;
  }
  // The full 260 characters fit a buffer of 261.
  char path[261] = {};
  for (int i = 0; i < 30; ++i) StrLCat(path, "C:\\windows", 260);
  EXPECT_EQ(std::string(path).size(), 260u);
}
