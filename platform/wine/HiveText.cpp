/*
 * Decodes the value lines of a hive's text into RegistryValue objects and encodes such objects as
 * text again. HiveLines cuts the text into lines; ForEachValueEntry picks out the value entries
 * and hands them to ReadEntry, which passes name, type and data bytes to a sink that keeps or
 * drops them. Hex data may take further lines, so readers share one HiveLines and leave it on the
 * last line they used. Syntax errors start without a position, gain an offset in the block in
 * ForEachValueEntry, and become a file and line number in HiveValues. AppendValueEntry and
 * AppendEscaped must write only what these readers turn back into the same bytes.
 */
#include "wine/HiveText.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "PlatformError.h"
#include "text/CaseFolding.h"

namespace {

#ifdef __SSE2__
// Bit i set where bytes[i] is `byte`, for the 16 bytes at `bytes`.
uint32_t Matches16(const char* bytes, char byte) {
  // An unaligned load, since callers pass arbitrary positions in the text. The comparison fills
  // each matching byte with ones, and movemask gathers the top bit of each byte.
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(byte))));
}
#endif

// Bit i set where bytes[i] is "\n", for the 64 bytes at `bytes`.
uint64_t LineEndMask(const char* bytes) {
  uint64_t mask = 0;
#ifdef __SSE2__
  // Widened to 64 bits before the shift, because shifting a 32-bit mask by 32 or 48 would be
  // undefined.
  for (int i = 0; i < 64; i += 16) mask |= uint64_t{Matches16(bytes + i, '\n')} << i;
#else
  for (int i = 0; i < 64; ++i) mask |= uint64_t{bytes[i] == '\n'} << i;
#endif
  return mask;
}

// The byte that two hex digits at line[pos] stand for, or -1.
int HexPair(std::string_view line, size_t pos) {
  // The caller must make sure that pos + 1 is inside the line. A negative value from either digit
  // keeps the sign bit through the "|", so one test covers both; "4f" gives 4 * 16 + 15 = 79.
  int high = HexDigitValue(line[pos]);
  int low = HexDigitValue(line[pos + 1]);
  return (high | low) < 0 ? -1 : high * 16 + low;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Reads up to `most` hex digits at line[pos]; returns how many there were.
size_t ReadHexDigits(std::string_view line, size_t& pos, size_t most,
                     uint32_t& value) {
  // With `most` at 8 or less the value cannot overflow. Reading stops at the limit without
  // complaint, so a caller that forbids longer numbers has to look at the next character itself.
  size_t count = 0;
  value = 0;
  while (count < most && pos < line.size() && IsHexDigit(line[pos])) {
    value = value * 16 + static_cast<uint32_t>(HexDigitValue(line[pos++]));
    ++count;
  }
  return count;
}

bool Consume(std::string_view line, size_t& pos, std::string_view word) {
  // `pos` must not be past the end, or the unsigned subtraction wraps. It moves only on a full
  // match, which lets ReadEntry try one prefix after another from the same place.
  if (line.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (line[pos + i] != word[i]) return false;
  pos += word.size();
  return true;
}

void RequireLineEnd(std::string_view line, size_t pos) {
  if (SkipBlanks(line, pos) != line.size())
    throw HiveSyntaxError("unexpected text after the value");
}

// Where reading a value entry puts what it reads: into a value, or nowhere
// when loading only checks the entry (it is read when first asked for).
struct KeepValue {
  // A reference, so that copies of the sink passed by value from reader to reader all fill the
  // same value.
  RegistryValue& value;
  void Type(uint32_t type) { value.type = type; }
  void NameUnit(char16_t unit) { value.name.push_back(unit); }
  void DataByte(uint32_t byte) { value.data.push_back(static_cast<char>(byte)); }
  void DataUnit(char16_t unit) {
    // Low byte first, as registry strings are UTF-16LE: "A" (0x0041) becomes 41 00.
    DataByte(unit & 0xFF);
    DataByte(unit >> 8);
  }
};

struct CheckOnly {
  void Type(uint32_t) {}
  void NameUnit(char16_t) {}
  void DataByte(uint32_t) {}
  void DataUnit(char16_t) {}
};

// ReadQuoted, passing each code unit to `append`.
template <class Append>
size_t ReadQuotedUnits(std::string_view line, size_t start, Append append) {
  // `start` is just after the opening quote, and the result is just after the closing one. Each
  // round passes on a run of plain characters, then deals with the one that ended it: the closing
  // quote, an escape or a byte that is not ASCII. A string must close on its own line.
  for (size_t pos = start; pos < line.size();) {
    for (size_t runEnd = PlainRunEnd(line, pos, '"', '\\'); pos < runEnd; ++pos)
      append(static_cast<char16_t>(line[pos]));
    if (pos == line.size()) break;
    char c = line[pos++];
    if (c == '"') return pos;
    if (c != '\\') {
      ThrowNotAscii();
    } else if (pos < line.size() && (line[pos] == '\\' || line[pos] == '"')) {
      append(static_cast<char16_t>(line[pos++]));  // the escapes Wine writes most
    } else {
      size_t escape = pos;  // apart, so that `pos` can stay in a register
      append(ReadEscape(line, escape));
      pos = escape;
    }
  }
  throw HiveSyntaxError("unterminated string");
}

template <class Sink>
void ReadStringData(std::string_view line, size_t pos, Sink sink) {
  pos = ReadQuotedUnits(line, pos, [&](char16_t unit) { sink.DataUnit(unit); });
  // The text form leaves out the final NUL, so it is added here; AppendValueEntry takes one off in
  // return. An empty string therefore has two bytes of data, not none.
  sink.DataUnit(0);
  RequireLineEnd(line, pos);
}

template <class Sink>
void ReadDwordData(std::string_view line, size_t pos, Sink sink) {
  uint32_t number = 0;
  if (ReadHexDigits(line, pos, 8, number) == 0)
    throw HiveSyntaxError("bad dword: expected 1 to 8 hex digits");
  if (pos < line.size() && IsHexDigit(line[pos]))
    throw HiveSyntaxError("bad dword: more than 8 hex digits");
  RequireLineEnd(line, pos);
  // Stored little-endian: "dword:00000102" gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) sink.DataByte((number >> (8 * i)) & 0xFF);
}

template <class Sink>
void ReadHexData(HiveLines& lines, std::string_view line, size_t pos, Sink sink) {
  for (;;) {
    // Wine writes runs of "xx,": take them in one step.
    for (int byte; pos + 3 <= line.size() && line[pos + 2] == ',' &&
                   (byte = HexPair(line, pos)) >= 0;
         pos += 3)
      sink.DataByte(static_cast<uint32_t>(byte));
    // What the fast loop leaves is read leniently: blanks around bytes, one-digit bytes, and a
    // blank in place of a comma, so "1, 2 3" gives 01 02 03. Three digits in a row are an error
    // rather than a guess at where to split them.
    pos = SkipBlanks(line, pos);
    while (pos < line.size() && IsHexDigit(line[pos])) {
      uint32_t byte = 0;
      ReadHexDigits(line, pos, 2, byte);
      if (pos < line.size() && IsHexDigit(line[pos]))
        throw HiveSyntaxError("bad hex data: more than two digits for a byte");
      sink.DataByte(byte);
      pos = SkipBlanks(line, pos);
      if (pos < line.size() && line[pos] == ',') pos = SkipBlanks(line, pos + 1);
    }
    // Data ends at a line without a closing "\". A blank line after a "\" also ends up here, so it
    // belongs to the entry and ends it.
    if (pos == line.size()) return;
    if (line[pos] != '\\' || SkipBlanks(line, pos + 1) != line.size())
      throw HiveSyntaxError("bad hex data");
    // Moves the caller's HiveLines too, so that afterwards its End() is the end of the whole entry
    // and the next Next() does not see these lines again.
    if (!lines.Next())
      throw HiveSyntaxError("the hex data goes on past the end of the file");
    line = lines.Line();
    pos = 0;
  }
}

template <class Sink>
void ReadEntry(HiveLines& lines, Sink sink) {
  // The current line must hold more than blanks, as line[pos] is read unchecked. An entry that
  // does not start with "@" is taken to start with a quote.
  std::string_view line = lines.Line();
  size_t pos = SkipBlanks(line, 0);
  if (line[pos] == '@') {
    ++pos;
  } else {
    pos = ReadQuotedUnits(line, pos + 1, [&](char16_t unit) { sink.NameUnit(unit); });
  }
  pos = SkipBlanks(line, pos);
  if (pos == line.size() || line[pos] != '=')
    throw HiveSyntaxError("no \"=\" after the value name");
  pos = SkipBlanks(line, pos + 1);

  // The string forms consume their opening quote here and share the ReadStringData call at the
  // end; the number and hex forms read their data in their branch and return.
  if (Consume(line, pos, "\"") || Consume(line, pos, "str:\"")) {
    sink.Type(REG_SZ);
  } else if (Consume(line, pos, "str(2):\"")) {
    sink.Type(REG_EXPAND_SZ);
  } else if (Consume(line, pos, "str(7):\"")) {
    sink.Type(REG_MULTI_SZ);
  } else if (Consume(line, pos, "dword:")) {
    sink.Type(REG_DWORD);
    ReadDwordData(line, pos, sink);
    return;
  } else if (Consume(line, pos, "hex:")) {
    sink.Type(REG_BINARY);
    ReadHexData(lines, line, pos, sink);
    return;
  } else if (Consume(line, pos, "hex(")) {
    uint32_t type = 0;
    if (ReadHexDigits(line, pos, 8, type) == 0 || !Consume(line, pos, "):"))
      throw HiveSyntaxError("bad value type: expected hex(type):");
    sink.Type(type);
    // The bytes are kept exactly as listed whatever the type: unlike the quoted forms, hex(1) or
    // hex(2) gets no NUL added.
    ReadHexData(lines, line, pos, sink);
    return;
  } else {
    throw HiveSyntaxError("unknown value type");
  }
  ReadStringData(line, pos, sink);
}

// `width` is a minimum, padded with zeros; a larger number takes the digits it needs, at most 8.
void AppendHex(std::string& out, uint32_t number, int width) {
  char digits[16];
  snprintf(digits, sizeof(digits), "%0*x", width, number);
  out += digits;
}

}  // namespace

bool HiveLines::Next() {
  // A text that ends in "\n" yields no empty line after it. On false the current line and its
  // start stay as they were, so an error raised then still points at the last line.
  if (end_ >= text_.size()) return false;
  start_ = end_;
  size_t stop = FindLineEnd(start_);
  const bool terminated = stop < text_.size();
  end_ = terminated ? stop + 1 : stop;
  if (terminated && stop > start_ && text_[stop - 1] == '\r') --stop;
  line_ = text_.substr(start_, stop - start_);
  ++number_;
  return true;
}

size_t HiveLines::FindLineEnd(size_t from) {
  while (from < text_.size()) {
    // The mask covers the 64 bytes from maskStart_ and serves all the short lines inside them.
    // This relies on `from` never moving back before maskStart_.
    if (from >= maskEnd_) {
      // Fewer than 64 bytes are left, so loading a mask would read past the end of the text.
      if (text_.size() - from < 64) {
        const void* newline = memchr(text_.data() + from, '\n', text_.size() - from);
        if (newline == nullptr) return text_.size();
        return static_cast<size_t>(static_cast<const char*>(newline) - text_.data());
      }
      mask_ = LineEndMask(text_.data() + from);
      maskStart_ = from;
      maskEnd_ = from + 64;
    }
    // Drops the bits before `from`: with a mask from 0, `from` 10 and a "\n" at 14, bit 4 is the
    // lowest left and the result is 10 + 4.
    uint64_t ahead = mask_ >> (from - maskStart_);
    if (ahead != 0) return from + static_cast<size_t>(__builtin_ctzll(ahead));
    from = maskEnd_;
  }
  return text_.size();
}

size_t PlainRunEnd(std::string_view text, size_t pos, char stop, char otherStop) {
#ifdef __SSE2__
  // 16 bytes at a time; the last 16 of the text may overlap those before.
  if (text.size() >= 16) {
    while (pos < text.size()) {
      // Near the end the chunk is moved back to stay inside the text, and the shift below discards
      // the bytes before `pos`. For 20 bytes and pos 10, the chunk starts at 4 and the shift is 6.
      size_t chunk = std::min(pos, text.size() - 16);
      const char* bytes = text.data() + chunk;
      // The top bit of each byte marks what is not ASCII.
      uint32_t notAscii = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))));
      uint32_t found = (notAscii | Matches16(bytes, stop) | Matches16(bytes, otherStop)) >>
                       (pos - chunk);
      if (found != 0) return pos + static_cast<size_t>(__builtin_ctz(found));
      pos = chunk + 16;
    }
    return text.size();
  }
#endif
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == stop || c == otherStop || static_cast<unsigned char>(c) >= 0x80) break;
  }
  return pos;
}

void ThrowNotAscii() {
  throw HiveSyntaxError("a byte that is not ASCII (Wine escapes such characters)");
}

char16_t ReadEscape(std::string_view line, size_t& pos) {
  // `pos` is just after the backslash, and is left after the last character of the escape.
  if (pos >= line.size()) throw HiveSyntaxError("\"\\\" at the end of the line");
  char c = line[pos++];
  switch (c) {
    case '\\': case '"': case '[': case ']': return static_cast<char16_t>(c);
    case 'a': return u'\a';
    case 'b': return u'\b';
    case 't': return u'\t';
    case 'n': return u'\n';
    case 'v': return u'\v';
    case 'f': return u'\f';
    case 'r': return u'\r';
    case 'e': return 0x1B;
    case 'x': {
      uint32_t unit = 0;
      // Takes up to four digits greedily, so a shorter escape must not be followed by a hex digit
      // that is meant as text; AppendEscaped pads for this reason.
      if (ReadHexDigits(line, pos, 4, unit) == 0)
        throw HiveSyntaxError("bad escape: \"\\x\" without hex digits");
      return static_cast<char16_t>(unit);
    }
    default:
      break;
  }
  if (!IsOctalDigit(c)) throw HiveSyntaxError(std::string("bad escape \"\\") + c + "\"");
  // One to three octal digits, the first already read: "\101" gives 1, 8, then 65, which is "A".
  // Three digits reach at most 511, so the unit cannot overflow.
  char16_t unit = static_cast<char16_t>(c - '0');
  for (int digits = 1; digits < 3 && pos < line.size() && IsOctalDigit(line[pos]); ++digits)
    unit = static_cast<char16_t>(unit * 8 + (line[pos++] - '0'));
  return unit;
}

size_t ReadQuoted(std::string_view line, size_t pos, std::u16string& text) {
  text.clear();
  return ReadQuotedUnits(line, pos, [&](char16_t unit) { text.push_back(unit); });
}

void ReadValueEntry(HiveLines& lines, RegistryValue* value) {
  // Checking runs the same reader with a sink that drops everything, so it accepts exactly the
  // entries that reading accepts.
  if (value == nullptr) {
    ReadEntry(lines, CheckOnly{});
    return;
  }
  value->name.clear();
  value->data.clear();
  ReadEntry(lines, KeepValue{*value});
}

void ForEachValueEntry(
    std::string_view block,
    const std::function<void(RegistryValue& value, std::string_view text)>& each) {
  HiveLines lines(block);
  // One value is reused for all entries, so `each` must copy or move out what it wants to keep.
  RegistryValue value;
  while (lines.Next()) {
    std::string_view line = lines.Line();
    size_t pos = SkipBlanks(line, 0);
    if (pos == line.size()) continue;
    // Taken before the entry is read, since hex data that goes on moves Start() to a later line.
    size_t start = lines.Start();
    try {
      switch (line[pos]) {
        case '"':
        case '@':
          // Throws before `each` is called, so a half-read value is never passed on.
          ReadValueEntry(lines, &value);
          each(value, block.substr(start, lines.End() - 1 - start));
          break;
        case '[':  // the block's own key line
        case '#':  // options, checked when the file was loaded
        case ';':
          break;
        default:
          throw HiveSyntaxError("a line that is no key, value, option or comment");
      }
    } catch (const HiveSyntaxError& error) {
      // An error that already has a position keeps it. Others get the start of the line reached,
      // which for hex data is the continuation line at fault and not the entry's first line.
      if (error.At() != std::string::npos) throw;
      throw HiveSyntaxError(error.what(), lines.Start());
    }
  }
}

void HiveValues::ForEachValue(FileRange block,
                              const std::function<void(RegistryValue& value)>& each) const {
  const std::string text = file_.Read(block);
  try {
    ForEachValueEntry(text, [&](RegistryValue& value, std::string_view) { each(value); });
  } catch (const HiveSyntaxError& error) {
    // At() counts from the start of the block, so the block's offset is added before looking up
    // the line in the file.
    throw PlatformError(file_.Name() + ":" + std::to_string(file_.LineAt(block.offset + error.At())) +
                        ": " + error.what());
  }
}

void AppendEscaped(std::string& out, std::u16string_view text,
                   std::string_view quotes) {
  // Indexed by control character; 0 means there is no letter and an octal escape is written. Each
  // letter must be one that ReadEscape maps back to the same unit.
  static const char kLetters[32] = {0,   0,   0,   0,   0,   0,   0,   'a',
                                    'b', 't', 'n', 'v', 'f', 'r', 0,   0,
                                    0,   0,   0,   0,   0,   0,   0,   0,
                                    0,   0,   0,   'e', 0,   0,   0,   0};
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    // 0 after the last unit, which is neither a hex nor an octal digit, so no padding is added
    // there.
    char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
    if (unit > 127) {
      // Four digits are as many as ReadEscape takes, so padding keeps the next character out of
      // the number: U+00E9 before "a" is written "\x00e9a", but before "z" as "\xe9z".
      bool hexFollows = next < 128 && IsHexDigit(static_cast<char>(next));
      out += "\\x";
      AppendHex(out, unit, hexFollows ? 4 : 1);
    } else if (unit < 32) {
      out += '\\';
      if (kLetters[unit] != 0) {
        out += kLetters[unit];
      } else {
        char digits[8];
        // The same for octal, where three digits are the limit: unit 1 before "7" is written
        // "\0017", since "\17" would read as 15.
        bool octalFollows = next >= '0' && next <= '7';
        snprintf(digits, sizeof(digits), octalFollows ? "%03o" : "%o", unit);
        out += digits;
      }
    } else {
      char c = static_cast<char>(unit);
      if (c == '\\' || quotes.find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
  }
}

void AppendValueEntry(std::string& out, const RegistryValue& value) {
  size_t lineStart = out.size();
  if (value.name.empty()) {
    out += "@=";
  } else {
    out += '"';
    AppendEscaped(out, value.name, "\"");
    out += "\"=";
  }

  const std::string& data = value.data;
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
      // Only a string with its final NUL is written as text.
      std::u16string text = DataUnits(data);
      // Data that is empty, of odd length or without a final NUL goes to the hex form below,
      // because reading the quoted form would add a NUL that was not there.
      if (text.empty() || data.size() % 2 != 0 || text.back() != 0) break;
      // Only one NUL is removed. Those inside a REG_MULTI_SZ, its list end included, stay in the
      // text and are written as octal escapes.
      text.pop_back();
      if (value.type != REG_SZ) {
        out += "str(";
        AppendHex(out, value.type, 1);
        out += "):";
      }
      out += '"';
      AppendEscaped(out, text, "\"");
      out += "\"\n";
      return;
    }
    case REG_DWORD: {
      // A REG_DWORD of another size is written as hex(4), which keeps its exact bytes.
      if (data.size() != 4) break;
      uint32_t number = 0;
      for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(data[i]);
      out += "dword:";
      AppendHex(out, number, 8);
      out += '\n';
      return;
    }
    default:
      break;
  }

  if (value.type == REG_BINARY) {
    out += "hex:";
  } else {
    out += "hex(";
    AppendHex(out, value.type, 1);
    out += "):";
  }
  // Wine wraps after a comma once the line passes 76 characters.
  size_t count = out.size() - lineStart;
  for (size_t i = 0; i < data.size(); ++i) {
    AppendHex(out, static_cast<unsigned char>(data[i]), 2);
    count += 2;
    // The last byte gets neither comma nor wrap, so an entry never ends in a "\" that would draw
    // the next line into its data.
    if (i + 1 < data.size()) {
      out += ',';
      if (++count > 76) {
        out += "\\\n  ";
        // Counts the two blanks of the indent. Each byte with its comma adds 3, so a full
        // continuation line holds 25 bytes: 2 + 25 * 3 = 77 is the first count above 76.
        count = 2;
      }
    }
  }
  out += '\n';
}
