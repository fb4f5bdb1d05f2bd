/*
 * Converts text between Windows code pages and UTF-16, and scans code page text without mistaking
 * trail bytes for characters. The first use of a page number decodes its single bytes and, on a
 * double-byte page, its pairs through iconv, and records the reverse mapping as it goes. The
 * finished tables are shared through a cache and never change, so conversions need only lookups
 * and no lock. The plain string helpers at the end use no tables.
 */
#include "text/CodePage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "PlatformError.h"

// Tables built once per code page from glibc's iconv. Encoding is the exact
// reverse of decoding, so every character that can be read back comes out as
// the bytes it came from; anything else becomes "?".
struct CodePage::Tables {
  bool doubleByte = false;
  std::array<bool, 256> leadByte{};
  std::array<char16_t, 256> single{};     // decode of a byte that is no lead byte
  // Empty on a single-byte page; it may be indexed only after leadByte has said yes.
  std::vector<char16_t> pairs;            // decode of lead << 8 | trail; 0 = none
  std::vector<uint16_t> encode;           // UTF-16 unit -> byte, or lead << 8 | trail
  // Needed beside encode because 0 there is also the real encoding of U+0000.
  std::vector<bool> encodable;
  std::array<unsigned char, 256> upper{};
};

namespace {

const char* IconvName(int number) {
  switch (number) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
  }
}

// Decodes one complete byte sequence to a single UTF-16 unit. Returns 0 when
// the bytes are no character or more than one unit; sets `incomplete` when they
// are only the start of one.
char16_t DecodeOne(iconv_t cd, const unsigned char* bytes, size_t length,
                   bool& incomplete) {
  // Returns the converter to its initial state, so nothing left from an earlier or failed sequence
  // affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char16_t out[4] = {};
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
  size_t inLeft = length;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof(out);
  incomplete = false;
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    // EINVAL is iconv's report of input that ends inside a sequence; for a single byte this is
    // what marks a lead byte.
    incomplete = errno == EINVAL;
    return 0;
  }
  // Some converters hold back a letter that a combining mark could follow; without the flush it
  // would count as no output.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // flush held characters
  size_t units = (sizeof(out) - outLeft) / sizeof(char16_t);
  return units == 1 ? out[0] : 0;
}

// Created once and kept for the life of the process, so upper-casing does not depend on the locale
// the program runs in.
locale_t Utf8Locale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

// Builds in three passes that depend on each other: single bytes find the lead bytes, lead bytes
// select the pairs to try, and the upper-case pass needs the finished encode table. Throws
// PlatformError for a number without a name here or a page iconv cannot open.
std::shared_ptr<const CodePage::Tables> BuildTables(int number) {
  const char* name = IconvName(number);
  if (name == nullptr)
    throw PlatformError("Code page " + std::to_string(number) + " is not supported");
  // The explicit byte order keeps iconv from writing a byte order mark, which would count as a
  // second unit in DecodeOne.
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw PlatformError(std::string("Code page tables for ") + name + " are missing");

  auto tables = std::make_shared<CodePage::Tables>();
  tables->encode.assign(0x10000, 0);
  tables->encodable.assign(0x10000, false);
  // The first sequence learned for a unit wins. Single bytes come before pairs and codes rise, so
  // a character with several encodings gets a single byte if it has one, else the lowest pair.
  auto learn = [&](char16_t unit, uint16_t bytes) {
    if (!tables->encodable[unit]) {
      tables->encodable[unit] = true;
      tables->encode[unit] = bytes;
    }
  };

  for (int byte = 0; byte < 256; ++byte) {
    unsigned char b = static_cast<unsigned char>(byte);
    bool incomplete = false;
    char16_t unit = DecodeOne(cd, &b, 1, incomplete);
    if (incomplete && byte >= 0x80) {
      tables->leadByte[byte] = true;
      tables->doubleByte = true;
      continue;
    }
    // Bytes the page leaves undefined read as the same code point, as Windows
    // reads the holes of 1252.
    if (unit == 0 && byte != 0) unit = static_cast<char16_t>(byte);
    tables->single[byte] = unit;
    learn(unit, static_cast<uint16_t>(byte));
  }
  if (tables->doubleByte) {
    tables->pairs.assign(0x10000, 0);
    for (int lead = 0x80; lead < 256; ++lead) {
      if (!tables->leadByte[lead]) continue;
      for (int trail = 0x20; trail < 256; ++trail) {
        unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                  static_cast<unsigned char>(trail)};
        bool incomplete = false;
        char16_t unit = DecodeOne(cd, bytes, 2, incomplete);
        // Leaves the 0 that ToUtf16 takes as no character.
        if (unit == 0) continue;
        uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
        tables->pairs[code] = unit;
        learn(unit, code);
      }
    }
  }
  iconv_close(cd);

  for (int byte = 0; byte < 256; ++byte) {
    tables->upper[byte] = static_cast<unsigned char>(byte);
    if (tables->leadByte[byte]) continue;
    char16_t upper = static_cast<char16_t>(
        towupper_l(tables->single[byte], Utf8Locale()));
    // Only a single-byte upper case is taken, so UpperCase can work in place. On 1252, 0xFF is
    // U+00FF, whose upper case U+0178 encodes as 0x9F; 0xB5 stays, as its upper case U+039C is not
    // on the page.
    if (tables->encodable[upper] && tables->encode[upper] < 0x100)
      tables->upper[byte] = static_cast<unsigned char>(tables->encode[upper]);
  }
  return tables;
}

// The lock is held while building, so threads asking for the same page build it once. If building
// throws, the slot stays empty and the next call tries again.
std::shared_ptr<const CodePage::Tables> TablesFor(int number) {
  static std::mutex mutex;
  static std::map<int, std::shared_ptr<const CodePage::Tables>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[number];
  if (!slot) slot = BuildTables(number);
  return slot;
}

}  // namespace

CodePage::CodePage(int number) : number_(number), tables_(TablesFor(number)) {}

std::u16string CodePage::ToUtf16(std::string_view text) const {
  std::u16string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (!tables_->leadByte[byte]) {
      result.push_back(tables_->single[byte]);
      continue;
    }
    char16_t unit = 0;
    if (i + 1 < text.size()) {
      unsigned char trail = static_cast<unsigned char>(text[i + 1]);
      unit = tables_->pairs[byte << 8 | trail];
      // The trail is consumed only when the pair is a character. Otherwise the lead alone becomes
      // "?" and the next byte is decoded on its own, so a stray lead does not swallow the byte
      // after it.
      if (unit != 0) ++i;
    }
    result.push_back(unit != 0 ? unit : u'?');
  }
  return result;
}

std::string CodePage::FromUtf16(std::u16string_view text) const {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // a character outside the BMP: no ANSI page holds it
      result.push_back('?');
      continue;
    }
    // A lone surrogate also comes here and is looked up like any other unit.
    if (!tables_->encodable[unit]) {
      result.push_back('?');
      continue;
    }
    uint16_t bytes = tables_->encode[unit];
    // A code of 0x100 or more is a pair: on page 932 U+3000 has 0x8140 and is written as 0x81,
    // 0x40.
    if (bytes >= 0x100) result.push_back(static_cast<char>(bytes >> 8));
    result.push_back(static_cast<char>(bytes & 0xFF));
  }
  return result;
}

// The length never changes, and double-byte characters are copied as they are, even those that
// have an upper case.
std::string CodePage::UpperCase(std::string_view text) const {
  std::string result(text);
  for (size_t i = 0; i < result.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(result[i]);
    if (tables_->leadByte[byte]) {
      ++i;  // the trail byte is part of a double-byte character
      continue;
    }
    result[i] = static_cast<char>(tables_->upper[byte]);
  }
  return result;
}

// Scans from the front because a byte seen from the end cannot be told from a trail byte. On page
// 932 the pair 0x95 0x5C ends in the code of a backslash but is one character, so it does not
// match. Returns npos when no delimiter is found.
size_t CodePage::LastDelimiter(std::string_view delimiters,
                               std::string_view text) const {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (tables_->leadByte[byte]) {
      ++i;
      continue;
    }
    if (delimiters.find(text[i]) != std::string_view::npos) last = i;
  }
  return last;
}

bool CodePage::EndsWithBackslash(std::string_view text) const {
  return !text.empty() && LastDelimiter("\\", text) == text.size() - 1;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// maxLength counts the characters of the whole result without the NUL, so the buffer needs
// maxLength + 1 bytes. With "abc" in it and maxLength 5, adding "xyz" copies 2 bytes and gives
// "abcxy", the NUL at index 5. A buffer already that long stays unchanged.
char* StrLCat(char* buffer, const char* text, size_t maxLength) {
  size_t length = std::strlen(buffer);
  if (length < maxLength) {
    size_t added = strnlen(text, maxLength - length);
    std::memcpy(buffer + length, text, added);
    buffer[length + added] = '\0';
  }
  return buffer;
}

std::string IntToStr(long long value) { return std::to_string(value); }
