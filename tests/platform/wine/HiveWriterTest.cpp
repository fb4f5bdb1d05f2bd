/*
 * Checks which parts of a hive a save copies and which it writes anew. A ParsedHive gives the
 * header and the old blocks, and Written() joins them with the state of a RegistryKey tree.
 * Unchanged keys must keep their bytes; new or changed ones get a fresh block with the save time.
 */
#include "wine/HiveWriter.h"

#include <gtest/gtest.h>

#include "support/HiveTestFiles.h"
#include "wine/HiveText.h"

namespace {

// 1797378999.5 s after 1970, as a FILETIME.
constexpr uint64_t kSaveTime = kFileTimeOf1970 + 17973789995 * (kFileTimeTicksPerSecond / 10);
// Begins with the bracket that closes the key's path. The seconds drop the half second, while
// #time is the full FILETIME in hex.
const std::string kSaveStamp = "] 1797378999\n#time=1dd8cefed29e0c0\n";
const std::string kHead = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n";

TEST(HiveWriter, FixturesAreWrittenBackByteForByte) {
  const char* const fixtures[] = {
      "wine-prefix/system.reg", "wine-prefix/user.reg", "wine-prefix/userdef.reg",
      "wine-prefix-traces/system.reg", "wine-prefix-traces/user.reg",
  };
  for (const char* fixture : fixtures) {
    SCOPED_TRACE(fixture);
    std::string text = ReadFile(FixturePath(fixture));
    RegistryKey root;
    ParsedHive parsed(text, fixture, root);
    // No key changed, so the save time must not show up anywhere. Comparing inside EXPECT_TRUE
    // keeps a failure from printing whole hives.
    EXPECT_TRUE(parsed.Written(root, kSaveTime) == text);
  }
}

TEST(HiveWriter, KeysMadeInMemoryAreWrittenInWinesOrderAndForm) {
  RegistryKey root;
  RegistryKey empty;
  ParsedHive parsed(kHead, "system.reg", empty);
  // Keys and values are added out of order on purpose: "A" must still come before "b", and the
  // default value before "Name". "A" has only a subkey and gets no block, while the empty "[x]"
  // below it gets one.
  RegistryKey& b = root.AddSubKey(u"b");
  b.SetValue(u"Name", REG_SZ, StringData(u"caf\u00e9 \"q\""));
  b.SetValue(u"", REG_DWORD, std::string("\x2a\0\0\0", 4));
  root.AddSubKey(u"A").AddSubKey(u"[x]");
  // A link put back by an undo says so, as Wine writes one.
  RegistryKey& link = root.AddSubKey(u"Link");
  link.MarkLink();
  link.SetValue(u"SymbolicLinkValue", REG_LINK, std::string("\\\0R\0", 4));
  EXPECT_EQ(parsed.Written(root, kSaveTime),
            kHead +
                "\n[A\\\\\\[x\\]" + kSaveStamp +
                "\n[b" + kSaveStamp +
                "@=dword:0000002a\n"
                "\"Name\"=\"caf\\xe9 \\\"q\\\"\"\n"
                "\n[Link" + kSaveStamp +
                "#link\n"
                "\"SymbolicLinkValue\"=hex(6):5c,00,52,00\n");
}

TEST(HiveWriter, OnlyChangedKeysGetNewBlocks) {
  const std::string same = "\n[Same] 1700000000\n#time=1d9\n; kept comment\n\"v\"=\"1\"\n";
  const std::string text = kHead + same + "\n[Set] 1700000000\n\"gone\"=\"x\"\n\"kept\"=hex:01\n";
  RegistryKey root;
  ParsedHive parsed(text, "system.reg", root);
  // The new block of "Set" gains a #time line it did not have; "Same" keeps even its comment.
  root.FindSubKey(u"Set")->DeleteValue(u"gone");
  EXPECT_EQ(parsed.Written(root, kSaveTime),
            kHead + same + "\n[Set" + kSaveStamp + "\"kept\"=hex:01\n");
}

}  // namespace
