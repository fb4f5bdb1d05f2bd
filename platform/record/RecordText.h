// RecordText is the text form of an undo record: one entry a line, its fields
// separated by single spaces, each line ending in " #" and a check that
// covers the line and, through the check of the line before it, every line
// above: a line edited, left out, moved or cut short does not check.
//
// Fields hold no spaces: text (UTF-16 names, as stored) and bytes (host
// paths) are escaped, "%XX" for a byte and "%uXXXX" for a UTF-16 code unit
// outside printable ASCII, with "%", "\" and spaces always escaped; an empty
// field is "-". Data is in hexadecimal ("-" when empty).
#ifndef QUOREL_PLATFORM_RECORD_RECORD_TEXT_H_
#define QUOREL_PLATFORM_RECORD_RECORD_TEXT_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What is wrong with a field or a line; the reader adds where.
class RecordTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string EscapeText(std::u16string_view text);
std::string EscapeBytes(std::string_view bytes);
std::string Hex(std::string_view bytes);
std::u16string UnescapeText(std::string_view field);
std::string UnescapeBytes(std::string_view field);
std::string Unhex(std::string_view field);
// A number in decimal, or in octal with `base` 8.
uint64_t Number(std::string_view field, int base = 10);

// A 64-bit FNV-1a hash, to check a copy of a file.
uint64_t ContentHash(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ULL);

// Seals lines one after the other: Seal gives the line to write ("\n"
// included), Open checks one read (without its "\n") and gives its fields.
class LineSeal {
 public:
  // `chain`: the check of the line before the first, 0 at the top.
  explicit LineSeal(uint64_t chain = 0) : chain_(chain) {}
  uint64_t Chain() const { return chain_; }
  std::string Seal(const std::vector<std::string>& fields);
  std::vector<std::string> Open(std::string_view line);

 private:
  uint64_t Check(std::string_view text) const;

  uint64_t chain_ = 0;
};

#endif  // QUOREL_PLATFORM_RECORD_RECORD_TEXT_H_
