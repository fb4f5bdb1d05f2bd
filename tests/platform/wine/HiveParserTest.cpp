#include "wine/HiveParser.h"

#include <gtest/gtest.h>

#include "support/HiveTestFiles.h"
#include "PlatformError.h"

namespace {

const std::string kHead = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n";

TEST(HiveParser, SplitsTheFileIntoHeaderBlocksAndTail) {
  const std::string text = kHead + "\n#arch=win64\n" +
                           "\n[A] 1700000000\n\"v\"=\"1\"\n"
                           "\n[A\\\\B] 1700000000\n"
                           "\n\n";
  RegistryKey root;
  ParsedHive parsed(text, "system.reg", root);
  EXPECT_EQ(parsed.Text(parsed.Prologue()), kHead + "\n#arch=win64\n");
  EXPECT_EQ(parsed.Text(parsed.Epilogue()), "\n\n");
  EXPECT_EQ(parsed.RootPath(), u"REGISTRY\\Machine");

  // Each key keeps its block, blank lines before it included, so that an
  // unchanged key is written back as it was.
  RegistryKey* a = root.FindSubKey(u"A");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->BlockCount(), 1u);
  EXPECT_EQ(parsed.Text(a->BlockAt(0)), "\n[A] 1700000000\n\"v\"=\"1\"\n");
  ASSERT_EQ(a->SubKeyCount(), 1u);
  EXPECT_EQ(parsed.Text(a->SubKeyAt(0).BlockAt(0)), "\n[A\\\\B] 1700000000\n");
  EXPECT_FALSE(root.HasUnsavedChanges());
}

TEST(HiveParser, KeysNamedOnlyInPathsHaveNoBlockAndLinksAreMarked) {
  RegistryKey root;
  ParsedHive parsed(kHead + "\n[X\\\\Y\\\\Z] 1\n\n[X\\\\L] 1\n#link\n"
                            "\"SymbolicLinkValue\"=hex(6):5c,00\n",
                    "system.reg", root);
  RegistryKey* x = root.FindSubKey(u"X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->BlockCount(), 0u);
  EXPECT_EQ(x->FindSubKey(u"Y")->BlockCount(), 0u);
  EXPECT_TRUE(x->FindSubKey(u"L")->IsLink());
  EXPECT_FALSE(x->FindSubKey(u"Y")->IsLink());
}

TEST(HiveParser, EscapedAndRepeatedPathComponentsNameOneKey) {
  // Consecutive blocks share the start of their paths; an escaped component
  // and its plain spelling in other letter case are the same key.
  RegistryKey root;
  ParsedHive parsed(kHead + "\n[S\\\\Gr\\x00fc\\[n\\]\\\\One] 1\n\"a\"=dword:1\n"
                            "\n[s\\\\GR\\x00dc\\[N\\]\\\\Two] 1\n\"b\"=dword:2\n",
                    "system.reg", root);
  EXPECT_EQ(DumpTree(root),
            "\n\\S\n\\S\\Gr<00fc>[n]\n"
            "\\S\\Gr<00fc>[n]\\One\n  a type 4: 01 00 00 00\n"
            "\\S\\Gr<00fc>[n]\\Two\n  b type 4: 02 00 00 00\n");
}

TEST(HiveParser, AnErrorNamesTheFileAndTheLine) {
  // A key line is read when the file is; a value line when its key's values are.
  for (const auto& [text, message] : {
           std::pair{kHead + "\n[A] 1\n\n[A\\\\x\\qy] 1\n", "/p/system.reg:6: bad escape \"\\q\""},
           std::pair{kHead + "\n[A] 1\n\"v\"=\"x\\qy\"\n", ""},
       }) {
    RegistryKey root;
    try {
      ParsedHive parsed(text, "/p/system.reg", root);
      EXPECT_STREQ(message, "") << "parsed";
    } catch (const PlatformError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
  RegistryKey root;
  ParsedHive parsed(kHead + "\n[A] 1\n\"v\"=\"x\\qy\"\n", "system.reg", root);
  try {
    root.FindSubKey(u"A")->ValueCount();
    FAIL() << "read";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "system.reg:5: bad escape \"\\q\"");
  }
}

// Each key's path with the text of its blocks, or the error.
std::string Blocks(const ParsedHive& parsed, const RegistryKey& key, const std::string& path) {
  std::string out = path + (key.IsLink() ? " (link)\n" : "\n");
  for (size_t i = 0; i < key.BlockCount(); ++i) out += "<" + parsed.Text(key.BlockAt(i)) + ">\n";
  for (size_t i = 0; i < key.SubKeyCount(); ++i) {
    const RegistryKey& subKey = key.SubKeyAt(i);
    out += Blocks(parsed, subKey, path + "\\" + std::string(subKey.AsciiName()));
  }
  return out;
}

std::string ReadThrough(const std::string& text, size_t bufferSize) {
  RegistryKey root;
  try {
    ParsedHive parsed(text, "system.reg", root, bufferSize);
    return "<" + parsed.Text(parsed.Prologue()) + ">\n" + Blocks(parsed, root, "") + "<" +
           parsed.Text(parsed.Epilogue()) + ">";
  } catch (const PlatformError& error) {
    return error.what();
  }
}

TEST(HiveParser, ReadsTheSameThroughABufferOfAnySize) {
  // The file streams through a buffer: lines, blocks and the hex data of a
  // block's last value are split across reads, and a line longer than the
  // buffer makes it grow.
  const std::string key = kHead + "\n[Software] 1\n";
  const std::string texts[] = {
      ReadFile(FixturePath("wine-prefix-traces/system.reg")),
      ReadFile(FixturePath("wine-prefix/user.reg")),
      kHead + "#arch=win64\r\n\n  [A\\\\B] 1\r\n  #link\r\n\"v\"=hex:01,\\\r\n\r\n\n[C] 2\n\n\n",
      key + "\"a\"=hex:01,\\\n\n\n[" + std::string(300, 'k') + "] 3\n" + std::string(200, ' ') + "\n",
      key + "\"a\"=\"x[y]\"\n #time=1d9\n[B]\n",
      key + "\"a\"=hex:01,\\\n[Next]\n",
      key + "\"a\"=hex:01,02,\\\n",
      key + "#class=plain\n",
      key + "\n[A\\x\\qy] 1\n",
      key + std::string("\"a\"=\"\0\"\n", 8),
      kHead + "[bad\\q] 1\n" + std::string(100, '\n') + std::string("\0", 1) + "\n",
      key + "\"a\"=\"abc",
      "WINE REGISTRY Version 2",
      "WINE REGISTRY Version 2\r",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
    const std::string expected = ReadThrough(text, HiveParser::kBufferSize);
    for (size_t bufferSize : {1, 2, 3, 7, 64, 1000})
      EXPECT_EQ(ReadThrough(text, bufferSize), expected) << bufferSize;
  }
  EXPECT_EQ(ReadThrough(texts[10], 7), "system.reg:104: a NUL byte");
}

}  // namespace
