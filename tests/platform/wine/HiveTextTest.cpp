/*
 * Checks that registry values turn into the text lines of a hive and back without loss. One
 * entry's text goes through HiveLines and ReadValueEntry to a RegistryValue, and AppendValueEntry
 * turns the value into text again; the fixtures run that circle on real data, the tables pin
 * single cases. Below that level, the line splitting and the search for the end of a plain run are
 * compared with slow reference results, and the escaping of key names is checked by itself. The
 * tests share no state.
 */
#include "wine/HiveText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HiveTestFiles.h"

namespace {

// Takes ints because a byte such as 0xfe would be a narrowing error in a list of signed chars; the
// cast keeps the low eight bits.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string data;
  for (int byte : bytes) data.push_back(static_cast<char>(byte));
  return data;
}

// Reads the one value entry of `text`.
RegistryValue Read(const std::string& text) {
  HiveLines lines(text);
  // The cursor starts before the first line, so one Next() must put it on the entry.
  // ReadValueEntry itself moves on over continued lines: after the three lines of "Wrapped" below,
  // Next() has to find nothing more.
  lines.Next();
  RegistryValue value;
  ReadValueEntry(lines, &value);
  EXPECT_FALSE(lines.Next()) << "the entry did not take all lines of: " << text;
  return value;
}

std::string Written(const RegistryValue& value) {
  std::string text;
  // Appends to what is there and ends the entry with a newline, so the expected texts below end
  // with one too.
  AppendValueEntry(text, value);
  return text;
}

TEST(HiveText, EveryValueOfTheFixturesIsWrittenBackAsWineWroteIt) {
  for (const char* file : {"wine-prefix/system.reg", "wine-prefix/user.reg",
                           "wine-prefix/userdef.reg", "wine-prefix-traces/system.reg",
                           "wine-prefix-traces/user.reg"}) {
    SCOPED_TRACE(file);
    // Held in a variable because the views handed to the callback point into it.
    std::string text = ReadFile(FixturePath(file));
    size_t entries = 0;
    // Every line after the "WINE REGISTRY" one is a line of a block.
    ForEachValueEntry(std::string_view(text).substr(text.find('\n') + 1), [&](RegistryValue& value, std::string_view entry) {
      ++entries;
      // The entry comes without its last newline, the written form with it.
      EXPECT_EQ(Written(value), std::string(entry) + "\n");
    });
    // Without this a fixture in which no entry was found would pass, as nothing would have been
    // compared.
    EXPECT_GT(entries, 10u);
  }
}

// `data` is the raw bytes of the value, whichever notation the text uses for them.
struct ReadCase {
  const char* text;
  std::u16string name;
  uint32_t type;
  std::string data;
};

TEST(HiveText, ValueEntriesReadAsWindowsKeepsThem) {
  // Numeric escapes end at their longest form or at the first character that is no digit of
  // theirs. In "Ctl", \0017 is \001 and a "7", \09 is \0 and a "9", \x00fca is U+00FC and an "a",
  // and \xfcg stops at the "g". Expected strings with NULs inside give their length, since a bare
  // literal would end at the first one; U+1F30D counts as two of the 14 units. Hex data is taken
  // as it stands: "Odd" keeps its three bytes although its type is a string.
  const ReadCase cases[] = {
      // Escapes are read left to right: the "x" after "\\" is a plain x.
      {"\"Dll\"=\"C:\\\\windows\\\\xaudio2_4.dll\"", u"Dll", REG_SZ,
       StringData(u"C:\\windows\\xaudio2_4.dll")},
      {"\"Ctl\"=\"A\\0017\\1x\\e\x7f\\x00fca\\xfcg\\xd83c\\xdf0d\\r\\0005\\09\"", u"Ctl",
       REG_SZ,
       StringData(std::u16string(u"A\u00017\u0001x\u001b\u007f\u00fca\u00fcg\U0001F30D\r", 14) +
                  std::u16string(u"\0" u"5\0" u"9", 4))},
      {"\"c\"=\"\\a\\b\\v\\f\\2\\37\"", u"c", REG_SZ, StringData(u"\a\b\v\f\u0002\u001f")},
      {"\"Quote \\\"and\\\" back\\\\slash\"=\"a \\\"q\\\"\"", u"Quote \"and\" back\\slash",
       REG_SZ, StringData(u"a \"q\"")},
      {"\"Val=ue [1] \\xe9\"=\"x\"", u"Val=ue [1] \u00e9", REG_SZ, StringData(u"x")},
      {"\"Tabbed\"=\"A\\0\\t\\0B\\0\"", u"Tabbed", REG_SZ,
       StringData(std::u16string(u"A\0\t\0B\0", 6))},
      {"\"Empty\"=\"\"", u"Empty", REG_SZ, StringData(u"")},
      {"\"Plain\"=str:\"p\"", u"Plain", REG_SZ, StringData(u"p")},
      {"\"Expand\"=str(2):\"%SystemRoot%\"", u"Expand", REG_EXPAND_SZ,
       StringData(u"%SystemRoot%")},
      {"\"Multi\"=str(7):\"one\\0two\\0\"", u"Multi", REG_MULTI_SZ,
       StringData(std::u16string(u"one\0two\0", 8))},
      {"@=dword:0000002A", u"", REG_DWORD, Bytes({0x2a, 0, 0, 0})},
      {"\"Short\"=dword:7", u"Short", REG_DWORD, Bytes({7, 0, 0, 0})},
      {"\"Blob\"=hex:00,FE,ff", u"Blob", REG_BINARY, Bytes({0, 0xfe, 0xff})},
      {"\"EmptyBin\"=hex:", u"EmptyBin", REG_BINARY, ""},
      {"\"Loose\"=hex: 1 , 2,3,", u"Loose", REG_BINARY, Bytes({1, 2, 3})},
      {"\"Wrapped\"=hex:01,02,\\\n  03,\\\n  04", u"Wrapped", REG_BINARY, Bytes({1, 2, 3, 4})},
      {"@=hex(ffff0007):03,00,00,00", u"", 0xffff0007, Bytes({3, 0, 0, 0})},
      {"\"Odd\"=hex(1):41,00,00", u"Odd", REG_SZ, Bytes({0x41, 0, 0})},
      {"  \"Spaced\" =  \"v\"  ", u"Spaced", REG_SZ, StringData(u"v")},
      {"\"CrLf\"=\"v\"\r", u"CrLf", REG_SZ, StringData(u"v")},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    RegistryValue value = Read(c.text);
    EXPECT_EQ(value.name, c.name);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
  }
}

TEST(HiveText, ChangedValuesAreWrittenAsWineWritesThem) {
  std::string bigBinary;
  // 48 bytes make two line breaks: 21 bytes fit after the 16 characters of "BigBinary"=hex:, 25
  // after the two spaces of a continued line, and 2 are left.
  for (int i = 0; i < 48; ++i) bigBinary.push_back(static_cast<char>(i));
  // A string or dword whose bytes don't fit its own notation falls back to hex with the type
  // number: no bytes at all ("ZeroSz"), an odd length ("OddLen") or two bytes for a dword
  // ("DwordShort"). An escape is kept short unless the next character would be read as part of it:
  // \xfc before "r", but \x00fc before "a".
  const std::pair<RegistryValue, const char*> cases[] = {
      {{u"Owner", REG_SZ, StringData(u"J\u00fcrgen M\u00fcller")},
       "\"Owner\"=\"J\\xfcrgen M\\xfcller\"\n"},
      {{u"", REG_SZ, StringData(u"Wavecrest default")}, "@=\"Wavecrest default\"\n"},
      {{u"Ctl", REG_SZ,
        StringData(std::u16string(u"A\u00017\u0001x\u001b\u007f\u00fca\u00fcg\U0001F30D\r", 14) +
                   std::u16string(u"\0" u"5\0" u"9", 4))},
       "\"Ctl\"=\"A\\0017\\1x\\e\x7f\\x00fca\\xfcg\\xd83c\\xdf0d\\r\\0005\\09\"\n"},
      {{u"Quote \"and\" back\\slash", REG_SZ, StringData(u"[C:\\dir\\]")},
       "\"Quote \\\"and\\\" back\\\\slash\"=\"[C:\\\\dir\\\\]\"\n"},
      {{u"Expand", REG_EXPAND_SZ, StringData(u"%SystemRoot%\\system32")},
       "\"Expand\"=str(2):\"%SystemRoot%\\\\system32\"\n"},
      {{u"EmptyMulti", REG_MULTI_SZ, StringData(u"")}, "\"EmptyMulti\"=str(7):\"\"\n"},
      {{u"ZeroSz", REG_SZ, ""}, "\"ZeroSz\"=hex(1):\n"},
      {{u"OddLen", REG_SZ, Bytes({0x41, 0, 0, 0, 0})}, "\"OddLen\"=hex(1):41,00,00,00,00\n"},
      {{u"Count", REG_DWORD, Bytes({0x2a, 0, 0, 0})}, "\"Count\"=dword:0000002a\n"},
      {{u"DwordShort", REG_DWORD, Bytes({1, 2})}, "\"DwordShort\"=hex(4):01,02\n"},
      {{u"", 0xffff0007, Bytes({3, 0, 0, 0})}, "@=hex(ffff0007):03,00,00,00\n"},
      {{u"EmptyBin", REG_BINARY, ""}, "\"EmptyBin\"=hex:\n"},
      {{u"BigBinary", REG_BINARY, bigBinary},
       "\"BigBinary\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
       "  15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,\\\n"
       "  2e,2f\n"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(Written(value), text);
    // The fallback forms must lose nothing either, so the text is read back to the same bytes.
    EXPECT_EQ(Read(text).data, value.data) << text;
  }
}

// Lines and plain runs are found many bytes at a time: every length of line
// and run, at every offset from the blocks the search looks at, must give
// what looking at one byte at a time gives.
TEST(HiveText, LinesAndPlainRunsAreFoundWhereverTheyFall) {
  for (size_t lineLength : {0, 1, 15, 16, 17, 40, 63, 64, 65, 130}) {
    for (size_t offset = 0; offset < 70; ++offset) {
      SCOPED_TRACE(std::to_string(lineLength) + " bytes a line, from offset " +
                   std::to_string(offset));
      std::string text(offset, 'x');
      // The third line ends in "\r\n", whose "\r" is no part of the line. The last line has no
      // newline after it, except that with a length of 0 the text ends in one.
      for (int i = 0; i < 5; ++i) text += "\n" + std::string(lineLength, 'a' + i) + (i == 2 ? "\r" : "");
      std::vector<std::string> expected;
      for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
        // A newline at the very end starts no further, empty line.
        if (start < text.size()) expected.push_back(line);
        start = end + 1;
      }
      std::vector<std::string> found;
      for (HiveLines lines(text); lines.Next();) found.emplace_back(lines.Line());
      EXPECT_EQ(found, expected);
    }
  }

  for (size_t length : {1, 15, 16, 17, 31, 32, 33, 50}) {
    for (size_t stopAt = 0; stopAt <= length; ++stopAt) {
      // A run ends at either of the two given characters and also at a byte outside ASCII; 0x80
      // and 0xff are the ends of that range.
      for (char stop : {'"', '\\', '\x80', '\xff'}) {
        std::string text(length, 'p');
        // With stopAt equal to length no stop is put in, and the run must end with the text.
        if (stopAt < length) text[stopAt] = stop;
        for (size_t from = 0; from <= stopAt; ++from)
          EXPECT_EQ(PlainRunEnd(text, from, '"', '\\'), stopAt)
              << length << " bytes, stop " << int(stop) << " at " << stopAt << ", from " << from;
      }
    }
  }
}

TEST(HiveText, KeyNamesAreEscapedAsWineEscapesThem) {
  std::string text;
  // The last argument names the characters to escape besides the usual ones, so the quotes stay
  // plain here. The sharp s needs four digits because an "e" follows; the o umlaut is followed by
  // a backslash and needs two.
  AppendEscaped(text, u"Gr\u00f6\u00dfe [x] \"q\"", "[]");
  EXPECT_EQ(text, "Gr\\xf6\\x00dfe \\[x\\] \"q\"");
  text.clear();
  AppendEscaped(text, u"\U0001F30E\U0001F30F\U0001F30D", "[]");
  EXPECT_EQ(text, "\\xd83c\\xdf0e\\xd83c\\xdf0f\\xd83c\\xdf0d");
}

}  // namespace
