/*
 * Checks with tables the two rules the drive's names rest on: which names a wildcard pattern
 * matches, and which texts can be the name of a single file or folder.
 */
#include "drive/WindowsName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WildcardCase {
  std::u16string pattern;
  std::u16string name;
  bool matches;
};

TEST(Wildcard, FollowsWindowsRules) {
  // For "a*b*c" on "aXXbYbZc" the first star takes XX and the second YbZ. Without the final c no
  // split works, so the match fails. "?" needs exactly one character, so "?.txt" takes neither
  // "ab.txt" nor ".txt".
  const WildcardCase cases[] = {
      {u"*.*", u"Makefile", true},  // also a name without a dot
      {u"*.*", u"a.b.c", true},
      {u"*.*", u".", true},
      {u"*", u"anything.at all", true},
      {u"*.cpp", u"main.CPP", true},
      {u"*.cpp", u"main.cppx", false},
      {u"*.cpp", u"main.c", false},
      {u"*.cpp", u".cpp", true},
      {u"*.h", u"unit.hpp", false},
      {u"*.H", u"unit.h", true},
      {u"*.bpg", u"group.bpg.bak", false},
      {u"?.txt", u"a.txt", true},
      {u"?.txt", u"ab.txt", false},
      {u"?.txt", u".txt", false},
      {u"a*b*c", u"aXXbYbZc", true},  // "*" retries after a false start
      {u"a*b*c", u"aXXbYbZ", false},
      {u"DRVIDX.BIN", u"drvidx.bin", true},
      {u"x.*", u"x", true},  // a final ".*" matches the end of a name
      {u"x.*", u"xy", false},
      {u"\u00fc*", u"\u00dcber", true},  // case of non-ASCII letters
      {u"", u"a", false},
  };
  for (const WildcardCase& c : cases) {
    // Narrowing the text to char serves only the failure message; the match itself uses the full
    // UTF-16.
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches)
        << std::string(c.pattern.begin(), c.pattern.end()) << " on "
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST(WindowsName, RefusesWhatWindowsCannotSpell) {
  for (std::u16string name : {u"a.txt", u"M\u00fcller", u"with space", u"x.cpp"})
    EXPECT_TRUE(IsWindowsName(name));
  // Refused are the empty name, the two dot names, separators, the colon, wildcards, quotes, angle
  // brackets, the bar and a control character.
  for (std::u16string name : {u"", u".", u"..", u"a\\b", u"a/b", u"C:x", u"*.txt",
                              u"what?", u"\"q\"", u"<a>", u"a|b", u"tab\t"})
    EXPECT_FALSE(IsWindowsName(name)) << std::string(name.begin(), name.end());
}

}  // namespace
