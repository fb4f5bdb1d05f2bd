/*
 * Checks single names and matches them against wildcards, comparing characters by their folded
 * case.
 */
#include "drive/WindowsName.h"

#include "text/CaseFolding.h"

namespace {

// Plain glob matching; after a mismatch the last "*" takes one more character.
bool MatchesGlob(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::u16string_view::npos;  // position of the last "*" seen
  size_t starName = 0;                      // where in `name` that "*" stopped
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      // Going back to the last "*" is enough. For "*.ini" and "a.b.ini", the first "." matches,
      // "i" fails against "b", and the "*" then takes "a." and tries again from "b".
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool IsWindowsName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
      return false;
  }
  return true;
}

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  if (MatchesGlob(pattern, name)) return true;
  // "*.*" fails on "README" above for want of a dot; cut to "*", it matches. Likewise "setup.*"
  // finds "setup".
  return pattern.ends_with(u".*") &&
         MatchesGlob(pattern.substr(0, pattern.size() - 2), name);
}
