#include "text/CaseFolding.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(CaseFolding, SortsAsWineDoes) {
  // The order Wine wrote keys created in another order.
  const std::vector<std::u16string> wine = {u"A",  u"A B", u"A-B", u"K a", u"K_",
                                            u"Ka", u"kb",  u"KZ",  u"Müller",
                                            u"z",  u"Ä"};
  std::vector<std::u16string> shuffled(wine.rbegin(), wine.rend());
  std::sort(shuffled.begin(), shuffled.end(),
            [](const auto& a, const auto& b) { return CompareNames(a, b) < 0; });
  EXPECT_EQ(shuffled, wine);
}

TEST(CaseFolding, MatchesWithoutRegardToCase) {
  EXPECT_TRUE(SameName(u"Software", u"SOFTWARE"));
  EXPECT_TRUE(SameName(u"Müller", u"MÜLLER"));
  EXPECT_FALSE(SameName(u"Soft", u"Software"));
  EXPECT_LT(CompareNames(u"Soft", u"Software"), 0);
  // "_" lies between upper and lower case letters, so case folding shows.
  EXPECT_LT(CompareNames(u"_iso", u"ANSI"), 0);
}
