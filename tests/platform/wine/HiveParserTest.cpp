#include "wine/HiveParser.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/HiveTestFiles.h"
#include "PlatformError.h"

namespace {

const std::string kHead = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n";

// Loaded keys point into the hive text, so the text lives as long as they do.
struct Parsed {
  std::string text;
  std::unique_ptr<HiveValues> values;
  RegistryKey root;
  std::string prologue;
  std::string epilogue;
  std::u16string rootPath;
};

void Parse(std::string text, Parsed& parsed) {
  parsed.text = std::move(text);
  parsed.values = std::make_unique<HiveValues>(parsed.text, "system.reg");
  HiveParser parser(parsed.text, "system.reg", parsed.root, *parsed.values);
  parser.Parse();
  parsed.prologue = parser.Prologue();
  parsed.epilogue = parser.Epilogue();
  parsed.rootPath = parser.RootPath();
}

TEST(HiveParser, SplitsTheFileIntoHeaderBlocksAndTail) {
  const std::string text = kHead + "\n#arch=win64\n" +
                           "\n[A] 1700000000\n\"v\"=\"1\"\n"
                           "\n[A\\\\B] 1700000000\n"
                           "\n\n";
  Parsed parsed;
  Parse(text, parsed);
  EXPECT_EQ(parsed.prologue, kHead + "\n#arch=win64\n");
  EXPECT_EQ(parsed.epilogue, "\n\n");
  EXPECT_EQ(parsed.rootPath, u"REGISTRY\\Machine");

  // Each key keeps its block, blank lines before it included, so that an
  // unchanged key is written back as it was.
  RegistryKey* a = parsed.root.FindSubKey(u"A");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->BlockCount(), 1u);
  EXPECT_EQ(a->BlockAt(0), "\n[A] 1700000000\n\"v\"=\"1\"\n");
  ASSERT_EQ(a->SubKeyCount(), 1u);
  EXPECT_EQ(a->SubKeyAt(0).BlockAt(0), "\n[A\\\\B] 1700000000\n");
  EXPECT_FALSE(parsed.root.HasUnsavedChanges());
}

TEST(HiveParser, KeysNamedOnlyInPathsHaveNoBlockAndLinksAreMarked) {
  Parsed parsed;
  Parse(kHead + "\n[X\\\\Y\\\\Z] 1\n\n[X\\\\L] 1\n#link\n"
                "\"SymbolicLinkValue\"=hex(6):5c,00\n",
        parsed);
  RegistryKey* x = parsed.root.FindSubKey(u"X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->BlockCount(), 0u);
  EXPECT_EQ(x->FindSubKey(u"Y")->BlockCount(), 0u);
  EXPECT_TRUE(x->FindSubKey(u"L")->IsLink());
  EXPECT_FALSE(x->FindSubKey(u"Y")->IsLink());
}

TEST(HiveParser, EscapedAndRepeatedPathComponentsNameOneKey) {
  // Consecutive blocks share the start of their paths; an escaped component
  // and its plain spelling in other letter case are the same key.
  Parsed parsed;
  Parse(kHead + "\n[S\\\\Gr\\x00fc\\[n\\]\\\\One] 1\n\"a\"=dword:1\n"
                "\n[s\\\\GR\\x00dc\\[N\\]\\\\Two] 1\n\"b\"=dword:2\n",
        parsed);
  EXPECT_EQ(DumpTree(parsed.root),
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
    Parsed parsed;
    parsed.values = std::make_unique<HiveValues>(text, "/p/system.reg");
    HiveParser parser(text, "/p/system.reg", parsed.root, *parsed.values);
    try {
      parser.Parse();
      EXPECT_STREQ(message, "") << "parsed";
    } catch (const PlatformError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
  Parsed parsed;
  Parse(kHead + "\n[A] 1\n\"v\"=\"x\\qy\"\n", parsed);
  try {
    parsed.root.FindSubKey(u"A")->ValueCount();
    FAIL() << "read";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "system.reg:5: bad escape \"\\q\"");
  }
}

}  // namespace
