// How registry key and value names compare: without regard to letter case, by
// UTF-16 code unit after mapping each to lower case (Unicode simple case
// mapping), a name that is a prefix of another first. This is the order in
// which Wine enumerates and saves keys and values.
#ifndef QUOREL_PLATFORM_TEXT_CASE_FOLDING_H_
#define QUOREL_PLATFORM_TEXT_CASE_FOLDING_H_

#include <string_view>

// The lower case of a code unit that is not ASCII.
char16_t FoldWideCase(char16_t unit);

inline char16_t FoldCase(char16_t unit) {
  if (unit >= 0x80) return FoldWideCase(unit);
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}

// The code unit of a name held as UTF-16, or as ASCII text read straight from
// a hive file.
inline char16_t CodeUnit(char16_t unit) { return unit; }
inline char16_t CodeUnit(char byte) {
  return static_cast<char16_t>(static_cast<unsigned char>(byte));
}

// Negative, zero or positive as `a` sorts before, with or after `b`; each is
// a std::string_view (ASCII) or std::u16string_view.
template <class A, class B>
int CompareNameUnits(A a, B b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    char16_t x = FoldCase(CodeUnit(a[i]));
    char16_t y = FoldCase(CodeUnit(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline int CompareNames(std::u16string_view a, std::u16string_view b) {
  return CompareNameUnits(a, b);
}

inline bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

// Whether two 8-bit texts are the same with ASCII letters in either case; for
// names that files spell in plain ASCII (MSDOS.SYS settings, the top keys of
// a registry file), whatever the code page.
inline bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

#endif  // QUOREL_PLATFORM_TEXT_CASE_FOLDING_H_
