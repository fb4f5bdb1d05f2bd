/*
 * Folds non-ASCII UTF-16 units through a table built on the first call, so comparing names costs
 * one lookup a unit.
 */
#include "text/CaseFolding.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

namespace {

std::vector<char16_t> BuildLowerTable() {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::vector<char16_t> table(0x10000);
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    table[unit] = static_cast<char16_t>(unit);
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    // Surrogates, and units whose lower case lies beyond 16 bits, keep the identity mapping set
    // above, as does every unit without the locale.
    if (utf8 != nullptr && !surrogate) {
      wint_t lower = towlower_l(static_cast<wint_t>(unit), utf8);
      if (lower < 0x10000) table[unit] = static_cast<char16_t>(lower);
    }
  }
  if (utf8 != nullptr) freelocale(utf8);
  return table;
}

}  // namespace

char16_t FoldWideCase(char16_t unit) {
  static const std::vector<char16_t> lower = BuildLowerTable();
  return lower[unit];
}
