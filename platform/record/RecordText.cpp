/*
 * Writes and reads the fields of a record line, and ties the lines together by a running hash.
 * Escaping leaves no space in a field and no field empty, so LineSeal::Seal can join fields with
 * single spaces and Open can split them there. A line's check covers its text and the check before
 * it, so lines must be opened in the order they were sealed. Malformed input is reported as
 * RecordTextError.
 */
#include "record/RecordText.h"

#include <cstdio>

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Space separates fields, "%" starts an escape and a backslash separates the names of a key path,
// so none of them may stand for itself.
bool Plain(unsigned unit) { return unit > 0x20 && unit < 0x7f && unit != '%' && unit != '\\'; }

// Highest digit first: 0x2d in 2 digits gives "2", then "d".
void AppendHex(std::string& out, unsigned value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xf];
}

// Upper-case digits are refused; AppendHex writes lower case only.
unsigned HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  throw RecordTextError("a field holds a bad escape or hexadecimal digit");
}

unsigned HexAt(std::string_view field, size_t at, int digits) {
  if (at + static_cast<size_t>(digits) > field.size())
    throw RecordTextError("a field ends in the middle of an escape");
  unsigned value = 0;
  for (int i = 0; i < digits; ++i) value = value * 16 + HexDigit(field[at + static_cast<size_t>(i)]);
  return value;
}

// A field "-" is empty; the text "-" itself is escaped.
std::string Field(std::string escaped) { return escaped.empty() ? "-" : escaped == "-" ? "%2d" : escaped; }

// Looks at the field before unescaping: "%2d" is not "-" here, so it comes out as the text "-".
std::string_view Unfielded(std::string_view field) { return field == "-" ? std::string_view() : field; }

}  // namespace

// Works on single UTF-16 units: a space gives "%20", U+00E9 gives "%u00e9", and a surrogate pair
// two escapes, so even an unpaired surrogate survives the round trip.
std::string EscapeText(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    if (Plain(unit)) {
      out += static_cast<char>(unit);
    } else if (unit < 0x80) {
      out += '%';
      AppendHex(out, unit, 2);
    } else {
      out += "%u";
      AppendHex(out, unit, 4);
    }
  }
  return Field(out);
}

// Bytes from 0x80 up take two digits as well: 0xe9 gives "%e9", with no "%u" form.
std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (Plain(byte)) {
      out += c;
    } else {
      out += '%';
      AppendHex(out, byte, 2);
    }
  }
  return Field(out);
}

std::string Hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) AppendHex(out, static_cast<unsigned char>(c), 2);
  return Field(out);
}

std::u16string UnescapeText(std::string_view field) {
  field = Unfielded(field);
  std::u16string text;
  for (size_t at = 0; at < field.size();) {
    if (field[at] != '%') {
      text += static_cast<char16_t>(static_cast<unsigned char>(field[at++]));
    } else if (at + 1 < field.size() && field[at + 1] == 'u') {
      // "u" is no hexadecimal digit, so this form cannot be mistaken for a two-digit escape.
      text += static_cast<char16_t>(HexAt(field, at + 2, 4));
      at += 6;
    } else {
      text += static_cast<char16_t>(HexAt(field, at + 1, 2));
      at += 3;
    }
  }
  return text;
}

std::string UnescapeBytes(std::string_view field) {
  field = Unfielded(field);
  std::string bytes;
  for (size_t at = 0; at < field.size();) {
    if (field[at] != '%') {
      bytes += field[at++];
    } else {
      bytes += static_cast<char>(HexAt(field, at + 1, 2));
      at += 3;
    }
  }
  return bytes;
}

std::string Unhex(std::string_view field) {
  field = Unfielded(field);
  if (field.size() % 2 != 0) throw RecordTextError("hexadecimal data of an odd length");
  std::string bytes;
  bytes.reserve(field.size() / 2);
  for (size_t at = 0; at < field.size(); at += 2) bytes += static_cast<char>(HexAt(field, at, 2));
  return bytes;
}

uint64_t Number(std::string_view field, int base) {
  // UINT64_MAX has 20 decimal digits.
  if (field.empty() || field.size() > 20) throw RecordTextError("a number is missing or too long");
  uint64_t value = 0;
  for (char c : field) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (c < '0' || c > '9' || digit >= static_cast<unsigned>(base))
      throw RecordTextError("a number holds a bad digit");
    // Tested before multiplying, as the product would wrap unnoticed. In base 10,
    // 1844674407370955161 may be followed by 5, which gives UINT64_MAX, but not by 6.
    if (value > (UINT64_MAX - digit) / static_cast<unsigned>(base))
      throw RecordTextError("a number is too large");
    value = value * static_cast<unsigned>(base) + digit;
  }
  return value;
}

// The 64-bit FNV-1a step for each byte; the product wraps by design. Passing an earlier result as
// `hash` continues it over more bytes.
uint64_t ContentHash(std::string_view bytes, uint64_t hash) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Hashes the previous check, as 16 digits, and then the text. chain_ is left as it is; Seal and
// Open move it on.
uint64_t LineSeal::Check(std::string_view text) const {
  char chain[17];
  snprintf(chain, sizeof chain, "%016llx", static_cast<unsigned long long>(chain_));
  return ContentHash(text, ContentHash(chain));
}

std::string LineSeal::Seal(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += ' ';
    line += field;
  }
  chain_ = Check(line);
  // " #", 16 digits, the line end and the closing NUL make exactly 20.
  char check[20];
  snprintf(check, sizeof check, " #%016llx\n", static_cast<unsigned long long>(chain_));
  return line + check;
}

std::vector<std::string> LineSeal::Open(std::string_view line) {
  constexpr size_t kCheckSize = 18;  // " #" and 16 digits
  if (line.size() < kCheckSize || line.substr(line.size() - kCheckSize, 2) != " #")
    throw RecordTextError("the line has no check");
  const std::string_view text = line.substr(0, line.size() - kCheckSize);
  const std::string_view check = line.substr(line.size() - 16);
  uint64_t expected = 0;
  for (char c : check) expected = expected * 16 + HexDigit(c);
  if (Check(text) != expected)
    throw RecordTextError("the line does not check: it, or a line above it, was changed");
  // Moves on only after a match, so a refused line leaves the chain where it was.
  chain_ = expected;
  std::vector<std::string> fields;
  // `<=` makes a trailing space or an empty text show up as an empty field, which is refused. The
  // result therefore holds at least one field, and Reader counts on that when it reads fields[0].
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end == start) throw RecordTextError("the line has an empty field");
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}
