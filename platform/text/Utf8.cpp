/*
 * Converts text one character at a time, with a char32_t as the only thing passed from decoding
 * one encoding to appending in the other. Bad input becomes kReplacement while decoding, so the
 * two Append functions receive only values they can encode and check nothing themselves. No state
 * is kept between calls.
 */
#include "text/Utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    // U+1F600 leaves c at 0xF600 here: its upper bits give 0xD83D, its lower ten 0xDE00.
    out.push_back(static_cast<char16_t>(0xD800 | c >> 10));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// Decodes the sequence that starts at `text[i]` and advances `i` past it; an
// ill-formed sequence (overlong, surrogate, beyond U+10FFFF or cut short)
// yields U+FFFD and advances by one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80   ? 1
                  : lead < 0xC0 ? 0  // a continuation byte cannot start one
                  : lead < 0xE0 ? 2
                  : lead < 0xF0 ? 3
                  : lead < 0xF8 ? 4
                                : 0;
  if (length == 1) {
    ++i;
    return lead;
  }
  // The length test comes before the loop so that text[i + k] stays inside the text. The mask
  // keeps the lead byte's payload: a length of 3 gives 0x0F, so 0xE2 starts c at 2.
  char32_t c = length == 0 || i + length > text.size()
                   ? kReplacement
                   : lead & (0x7F >> length);
  for (size_t k = 1; c != kReplacement && k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    c = (next & 0xC0) == 0x80 ? c << 6 | (next & 0x3F) : kReplacement;
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The bytes 0xC0 0x80 decode to 0, below the 0x80 that two bytes must reach, so they are refused
  // as overlong.
  if (c == kReplacement || c < kSmallest[length] || c > 0x10FFFF ||
      IsHighSurrogate(c) || IsLowSurrogate(c)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return c;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // ++i steps over the low half, which would otherwise be read again as unpaired.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    AppendUtf8(result, c);
  }
  return result;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  // DecodeUtf8 moves i on by at least one byte, so the loop needs no step of its own.
  for (size_t i = 0; i < text.size();) AppendUtf16(result, DecodeUtf8(text, i));
  return result;
}
