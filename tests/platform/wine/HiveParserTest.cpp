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

// What loading `text` gives, indexed or not: whether the keys came from the
// index, the text a save writes unchanged (before any key's subkeys are made)
// and after a change below the first key, the tree with its blocks; or the
// error.
struct Loaded {
  bool indexed = false;
  std::string unchanged;
  std::string changed;
  std::string tree;
};

Loaded Load(const std::string& text, bool indexed) {
  Loaded loaded;
  RegistryKey root;
  try {
    ParsedHive parsed(text, "system.reg", root, HiveParser::kBufferSize, indexed);
    loaded.indexed = parsed.Indexed();
    loaded.unchanged = parsed.Written(root, 0);
    RegistryKey& first = root.SubKeyAt(0);
    first.SetValue(u"new", REG_DWORD, std::string(4, '\1'));
    if (first.SubKeyCount() > 0) first.DeleteSubKey(first.SubKeyAt(first.SubKeyCount() - 1).Name());
    loaded.changed = parsed.Written(root, 0);
    loaded.tree = Blocks(parsed, root, "") + DumpTree(root);
  } catch (const PlatformError& error) {
    loaded.tree = error.what();
  }
  return loaded;
}

TEST(HiveParser, MakesKeysFromTheIndexOnlyForAFileInWinesOrder) {
  // Wine writes each key before its subkeys and the subkeys of a key by name,
  // without regard to letter case; keys named only in paths have no block.
  const std::string inOrder[] = {
      kHead + "\n[] 1\n\"r\"=\"1\"\n\n[A\\\\B\\\\C] 1\n\n[A\\\\B\\\\C\\\\D] 1\n#link\n"
              "\n[A\\\\b2] 1\n\n[A\\\\C] 1\n\"v\"=dword:1\n\n[Ab] 1\n\n[Abc] 1\n\n[b] 1\n\n\n",
      kHead + "\n[S\\\\Gr\\x00fc\\[n\\]\\\\One] 1\n\"a\"=dword:1\n"
              "\n[S\\\\Gr\\x00fc\\[n\\]\\\\Two] 1\n\n[S\\\\Z\\x00e9] 1\n\n[T] 1\n",
      kHead + "\n[A\\x005cB] 1\n\n[A\\\\C] 1\n",  // an escaped backslash separates too
      ReadFile(FixturePath("wine-prefix/user.reg")),
  };
  // Edited by hand: out of order, a key in two blocks, spelled in two ways,
  // after one below it, a block for the root that is not first; and errors
  // after such a place, which must be the same as without an index.
  const std::string outOfOrder[] = {
      kHead + "\n[B] 1\n\n[A] 1\n\"v\"=dword:1\n",
      kHead + "\n[S\\\\T\\\\B] 1\n#link\n\n[S\\\\T\\\\A] 1\n\"v\"=dword:1\n\n[S\\\\U] 1\n",
      kHead + "\n[A] 1\n\"v\"=dword:1\n\n[B] 1\n\n[A] 1\n\"v\"=dword:2\n",
      kHead + "\n[A\\\\x] 1\n\n[a\\\\y] 1\n",
      kHead + "\n[Abc] 1\n\n[Ab] 1\n",
      kHead + "\n[A\\\\B] 1\n\n[A] 1\n\"v\"=dword:1\n",
      kHead + "\n[A] 1\n\n[] 1\n\"r\"=\"1\"\n",
      kHead + "\n[B\\x00e9] 1\n\n[B\\x00e8] 1\n",
      kHead + "\n[B] 1\n\n[A] 1\n\n[C\\q] 1\n",
      kHead + "\n[B] 1\n\n[A] 1\n#time=x\n",
  };
  for (const auto& [texts, expectIndexed] :
       {std::pair{std::begin(inOrder), true}, std::pair{std::begin(outOfOrder), false}}) {
    const auto end = expectIndexed ? std::end(inOrder) : std::end(outOfOrder);
    for (auto text = texts; text != end; ++text) {
      SCOPED_TRACE(*text);
      const Loaded indexed = Load(*text, true);
      const Loaded whole = Load(*text, false);
      EXPECT_EQ(indexed.indexed, expectIndexed);
      EXPECT_FALSE(whole.indexed);
      EXPECT_EQ(indexed.unchanged, whole.unchanged);
      EXPECT_EQ(indexed.changed, whole.changed);
      EXPECT_EQ(indexed.tree, whole.tree);
      if (expectIndexed) {
        EXPECT_EQ(indexed.unchanged, *text);
      }
    }
  }
  EXPECT_EQ(Load(outOfOrder[8], true).tree, "system.reg:8: bad escape \"\\q\"");
}

}  // namespace
