// CodePage stands in for the Windows ANSI code page: it converts between ANSI
// text and UTF-16 as the Windows "A" functions do (a character the page cannot
// hold becomes "?"), upper-cases text as the locale-aware conversion does, and
// knows which bytes lead a double-byte character, so that a "\" that is the
// second byte of such a character is never taken for a delimiter.
// Supported: the single-byte pages 874 and 1250 to 1258, and the double-byte
// pages 932, 936, 949 and 950. A CodePage is immutable and cheap to copy.
//
// Below it, the engine's other text helpers. Engine text is 8-bit ANSI text
// in the machine's code page, held in std::string.
#ifndef QUOREL_PLATFORM_TEXT_CODE_PAGE_H_
#define QUOREL_PLATFORM_TEXT_CODE_PAGE_H_

#include <memory>
#include <string>
#include <string_view>

class CodePage {
 public:
  // Throws PlatformError for a code page that is not supported.
  explicit CodePage(int number = 1252);

  int Number() const { return number_; }

  std::u16string ToUtf16(std::string_view text) const;
  std::string FromUtf16(std::u16string_view text) const;

  // Upper case of each character that has a single-byte upper case in this
  // page; double-byte characters are kept as they are.
  std::string UpperCase(std::string_view text) const;

  // Index of the last byte of `text` that is one of `delimiters` and not the
  // second byte of a double-byte character; npos when there is none.
  size_t LastDelimiter(std::string_view delimiters, std::string_view text) const;
  // Whether the last character of `text` is a "\" (a delimiter as above).
  bool EndsWithBackslash(std::string_view text) const;

  struct Tables;

 private:
  int number_;
  std::shared_ptr<const Tables> tables_;
};

// Case-sensitive substring test: whether `part` occurs in `text`.
bool Contains(std::string_view text, std::string_view part);

// Appends `text` to the NUL-terminated text in `buffer` so that the buffer
// holds at most `maxLength` characters besides the NUL (the class library's
// rule: the buffer needs `maxLength` + 1 bytes); returns `buffer`.
char* StrLCat(char* buffer, const char* text, size_t maxLength);

// Decimal text of a number.
std::string IntToStr(long long value);

#endif  // QUOREL_PLATFORM_TEXT_CODE_PAGE_H_
