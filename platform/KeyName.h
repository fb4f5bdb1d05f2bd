// How registry key and value names compare: without regard to letter case, by
// UTF-16 code unit after mapping each to lower case (Unicode simple case
// mapping), a name that is a prefix of another first. This is the order in
// which Wine enumerates and saves keys and values.
#ifndef QUOREL_PLATFORM_KEY_NAME_H_
#define QUOREL_PLATFORM_KEY_NAME_H_

#include <string_view>

char16_t FoldCase(char16_t unit);

// Negative, zero or positive as `a` sorts before, with or after `b`.
int CompareNames(std::u16string_view a, std::u16string_view b);

inline bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

#endif  // QUOREL_PLATFORM_KEY_NAME_H_
