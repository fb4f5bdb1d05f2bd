// Steam's KeyValues text as Steam writes it, and text of other shapes.
#include <gtest/gtest.h>

#include "finding/VdfReader.h"
#include "support/TestFiles.h"

namespace {

TEST(VdfReader, SteamsFiles) {
  // Reads a sample manifest from the test data folder, so the values expected below are tied to
  // that file and change with it.
  const VdfBlock manifest = ReadVdf(ReadFile(std::string(TEST_DATA_DIR) + "/managers/appmanifest_220.acf"));
  ASSERT_EQ(manifest.entries.size(), 1u);
  const VdfEntry* app = manifest.Find("appstate");  // keys in any letter case
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->isBlock);
  EXPECT_EQ(app->block.Find("name")->value, "Half-Life 2");
  const VdfEntry* depots = app->block.Find("InstalledDepots");
  ASSERT_TRUE(depots != nullptr && depots->isBlock);
  EXPECT_EQ(depots->block.Find("221")->block.Find("size")->value, "4330000000");
  EXPECT_EQ(app->block.Find("missing"), nullptr);
}

TEST(VdfReader, Tokens) {
  // Escapes in quotes, bare words, comments, conditions, repeated keys.
  const VdfBlock document = ReadVdf(
      "// a comment\n\"a\" { \"path\" \"/x/\\\"q\\\"\\\\y\\n\" bare word \"k\" \"1\" [$WIN32]\n"
      "\"k\" \"2\" \"empty\" {} }");
  const VdfBlock& a = document.Find("a")->block;
  // The five entries are path, bare, k, k and empty. The condition after the first k adds no entry
  // of its own, and the repeated key is kept rather than merged.
  ASSERT_EQ(a.entries.size(), 5u);
  EXPECT_EQ(a.entries[0].value, "/x/\"q\"\\y\n");
  EXPECT_EQ(a.entries[1].key, "bare");
  EXPECT_EQ(a.entries[1].value, "word");
  // With a repeated key Find gives the first entry, here "1". The second one, "2", is reached only
  // by its index.
  EXPECT_EQ(a.Find("k")->value, "1");
  EXPECT_EQ(a.entries[3].value, "2");
  EXPECT_TRUE(a.entries[4].isBlock);
  EXPECT_TRUE(a.entries[4].block.entries.empty());
  EXPECT_TRUE(ReadVdf("").entries.empty());
  EXPECT_TRUE(ReadVdf("  // nothing but a comment").entries.empty());
}

TEST(VdfReader, OtherShapesThrowWithTheLine) {
  struct Case {
    std::string text;
    // Only the start of the message. The line number is part of it, so counting lines wrongly
    // fails the case too.
    const char* error;
  };
  const Case cases[] = {
      {"\"a\"\n{\n\"b\" \"c\"\n", "line 4: a block is not closed"},
      {"\"a\" \"b\" }", "line 1: '}' closes no block"},
      {"\"a\"", "line 1: the key \"a\" has no value"},
      {"\"a\" \"b", "line 1: a quoted string is not closed"},
      {"{ }", "line 1: expected a key, found '{'"},
      {"\"a\" \"b\" [$WIN32\n", "line 1: a condition is not closed"},
  };
  for (const Case& c : cases) {
    try {
      ReadVdf(c.text);
      // Reached only when ReadVdf returns, which means a malformed text was accepted.
      ADD_FAILURE() << c.text;
    } catch (const VdfError& error) {
      // A result of 0 from rfind with position 0 means that the message begins with the expected
      // text; whatever follows it is free.
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
  // Nesting beyond the bound ends with an error, not with the stack.
  std::string deep;
  // The loop includes kMaxVdfDepth itself, so it opens one block more than the bound.
  for (int i = 0; i <= kMaxVdfDepth; ++i) deep += "\"k\" { ";
  EXPECT_THROW(ReadVdf(deep), VdfError);
  std::string deepest;
  for (int i = 0; i < 100000; ++i) deepest += "\"k\" { ";
  EXPECT_THROW(ReadVdf(deepest), VdfError);
  std::string deepEnough;
  // Exactly kMaxVdfDepth blocks, each closed again below, so the bound itself is still accepted.
  for (int i = 0; i < kMaxVdfDepth; ++i) deepEnough += "\"k\" { ";
  EXPECT_NO_THROW(ReadVdf(deepEnough + std::string(kMaxVdfDepth, '}')));
}

}  // namespace
