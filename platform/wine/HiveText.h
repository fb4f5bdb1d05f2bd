// The text forms of Wine's registry files ("WINE REGISTRY Version 2") that
// both reading and writing them need: lines, escaped text and value entries.
//
// The files are ASCII; every other character is escaped. Escapes, in key
// names, value names and string data alike: "\\" for "\", "\"" "\[" "\]" for
// the quote and the brackets, "\a \b \t \n \v \f \r \e" for those control
// characters, "\x" and 1 to 4 hex digits for any UTF-16 code unit, "\" and 1 to
// 3 octal digits for any other. Wine writes "\"" only in value names and string
// data, "\[" "\]" only in key names, and pads "\x" to 4 digits (octal to 3)
// when a digit follows.
//
// A value entry is a line `"name"=data` (`@=data` for the default value), data
// being one of: "text" (REG_SZ), str:"text" (REG_SZ), str(2):"text"
// (REG_EXPAND_SZ), str(7):"text" (REG_MULTI_SZ), dword:1 to 8 hex digits
// (REG_DWORD), hex:bytes (REG_BINARY) or hex(type):bytes, the type in hex.
// Bytes are comma-separated pairs of hex digits; a line ending in "\"
// continues on the next line. Strings get their final NUL when read, which the
// text does not show.
#ifndef QUOREL_PLATFORM_WINE_HIVE_TEXT_H_
#define QUOREL_PLATFORM_WINE_HIVE_TEXT_H_

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "registry/RegistryValue.h"
#include "registry/ValueSource.h"
#include "wine/HiveFile.h"

// The Unix epoch as a FILETIME: Windows and Wine count time in 100 ns units
// since 1601.
inline constexpr uint64_t kFileTimeOf1970 = 116444736000000000;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000;

// A line of a hive file that cannot be read. HiveParser and HiveValues add
// file and line; `At()` is where the line starts in the text that was read,
// when the reader knows it.
class HiveSyntaxError : public std::runtime_error {
 public:
  explicit HiveSyntaxError(const std::string& what, size_t at = std::string::npos)
      : std::runtime_error(what), at_(at) {}
  size_t At() const { return at_; }

 private:
  size_t at_;
};

// HiveLines walks the lines of a hive file's text. A line ends with "\n";
// a "\r" before it is no part of the line. It finds the line ends 64 bytes at
// a time, as a mask with one bit for each "\n", so that lines of one block of
// 64 bytes take one search, not one each.
class HiveLines {
 public:
  explicit HiveLines(std::string_view text) : text_(text) {}

  // Moves to the next line (the first one on the first call); false at the end.
  bool Next();
  std::string_view Line() const { return line_; }
  // 1-based.
  size_t Number() const { return number_; }
  // Where the line starts in the text, and where the next one starts.
  size_t Start() const { return start_; }
  size_t End() const { return end_; }

 private:
  // The position of the first "\n" at or after `from`, or the text's size.
  size_t FindLineEnd(size_t from);

  std::string_view text_;
  std::string_view line_;
  size_t number_ = 0;
  size_t start_ = 0;
  size_t end_ = 0;
  // The line ends of text_[maskStart_, maskEnd_), bit i for maskStart_ + i.
  uint64_t mask_ = 0;
  size_t maskStart_ = 0;
  size_t maskEnd_ = 0;
};

// Whether `c` is white space as Wine skips it around the parts of a line.
inline bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ' &&
         (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r');
}

// The value of a hex digit, or -1 for a character that is none.
inline int HexDigitValue(char c) {
  static constexpr auto kValues = [] {
    std::array<int8_t, 256> values{};
    for (int i = 0; i < 256; ++i) values[i] = -1;
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
      values['a' + i] = static_cast<int8_t>(10 + i);
      values['A' + i] = static_cast<int8_t>(10 + i);
    }
    return values;
  }();
  return kValues[static_cast<unsigned char>(c)];
}

inline bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// The first position at or after `pos` that holds no blank.
inline size_t SkipBlanks(std::string_view line, size_t pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return pos;
}

[[noreturn]] void ThrowNotAscii();

// The end of the run of characters at text[pos] that stand for themselves:
// the first byte from there on that is `stop`, `otherStop` or not ASCII, or
// the end of the text. Looks at 16 bytes at a time.
size_t PlainRunEnd(std::string_view text, size_t pos, char stop, char otherStop);

// The code unit of a character that stands for itself. Throws
// HiveSyntaxError for a byte that is not ASCII.
inline char16_t PlainUnit(char c) {
  if (static_cast<unsigned char>(c) >= 0x80) ThrowNotAscii();
  return static_cast<char16_t>(c);
}

// Reads the escape whose "\" is at line[pos - 1]: advances `pos` past it and
// returns the code unit it stands for. Throws HiveSyntaxError.
char16_t ReadEscape(std::string_view line, size_t& pos);

// Decodes the escaped text at line[pos] up to the closing '"' into `text`;
// returns the position after the quote. Throws HiveSyntaxError.
size_t ReadQuoted(std::string_view line, size_t pos, std::u16string& text);

// Reads the value entry on the current line (which starts, after blanks, with
// '"' or '@') into `value`, or only checks it when `value` is null, moving on
// through the continuation lines of its hex data. Throws HiveSyntaxError.
void ReadValueEntry(HiveLines& lines, RegistryValue* value);

// Calls `each(value, text)` for every value entry of `block`, the text of a key
// block as HiveParser found it; `text` is the entry's lines without the final
// line end. Checks every line of the block: a line that is no key, value,
// option or comment, or a value that cannot be read, throws HiveSyntaxError
// with At() where that line starts in `block`.
void ForEachValueEntry(
    std::string_view block,
    const std::function<void(RegistryValue& value, std::string_view text)>& each);

// The values of the key blocks of one hive file, read from the file by
// ForEachValueEntry: what keys loaded from a Wine registry file read their
// values with. A line that cannot be read throws PlatformError
// "<file>:<line>: <what>".
class HiveValues : public ValueSource {
 public:
  explicit HiveValues(const HiveFile& file) : file_(file) {}

  void ForEachValue(FileRange block,
                    const std::function<void(RegistryValue& value)>& each) const override;

 private:
  const HiveFile& file_;
};

// Appends `text` escaped as Wine writes it; a character in `quotes` gets a "\"
// before it, like the "\" itself.
void AppendEscaped(std::string& out, std::u16string_view text,
                   std::string_view quotes);

// Appends the value entry as Wine writes it, ending with "\n".
void AppendValueEntry(std::string& out, const RegistryValue& value);

#endif  // QUOREL_PLATFORM_WINE_HIVE_TEXT_H_
