/*
 * Tests that a registry hive stored as Wine's text file can be loaded, edited and saved with no
 * more of its text changed than the edit needs. A test puts a file in a temporary folder, ties it
 * to a hive with `Open`, calls `Load`, edits the tree through `TRegistry` or the keys themselves,
 * then calls `Save`. The result is judged by the exact bytes of the file, by its inode, or by
 * loading it into a second `Registry` and comparing dumps of both trees. A fixed clock makes the
 * time stamps of changed keys predictable. Further tests cover malformed files, failing disk
 * operations, symbolic links and files that change on disk after loading.
 */
#include "wine/WineRegistryFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "file/AtomicFile.h"
#include "wine/HiveParser.h"
#include "support/FailingFileSystem.h"
#include "support/HiveTestFiles.h"
#include "support/TempFolder.h"
#include "wine/HiveWriter.h"
#include "PlatformError.h"
#include "registry/Registry.h"
#include "registry/TRegistry.h"

namespace {

using std::chrono::system_clock;

// Changed keys are stamped with this time: 1797378999.5 s after 1970.
const system_clock::time_point kSaveTime{std::chrono::milliseconds(1797378999500)};
// What follows the key path in the header of a changed key. The header holds whole seconds, so the
// .5 is dropped there; #time counts units of 100 ns since 1601 in hex: (1797378999.5 +
// 11644473600) * 10^7 = 134418525995000000 = 1dd8cefed29e0c0. It starts with the closing bracket,
// so a path is joined to it without one.
const std::string kSaveStamp = "] 1797378999\n#time=1dd8cefed29e0c0\n";

// `text` with its one occurrence of `from` replaced by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Both checks matter: a missing `from` would leave the expected text unedited, and a second one
  // would make it unclear which was meant. When nothing is found, `at + 1` wraps to 0 and the
  // second search finds nothing either, so only the first check fails.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A save that renames a new file into place gives the path another inode, so comparing the numbers
// shows whether a file was replaced even when its text is the same.
ino_t Inode(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_ino;
}

// GoogleTest builds a new fixture for each test, so no folder or tree is shared between tests. The
// members outlive the locals of a test body, such as the `WineRegistryFile` that works on the hive
// of `registry`.
class WineRegistryFileTest : public ::testing::Test {
 protected:
  // A copy of a fixture in the temporary folder.
  std::string Copy(const std::string& fixture) {
    // The slash is replaced so that the copy lies directly in the folder:
    // "wine-prefix-traces/user.reg" becomes "wine-prefix-traces-user.reg", the name the test of
    // mode and owner expects to find there alone.
    std::string name = fixture;
    std::replace(name.begin(), name.end(), '/', '-');
    return folder.AddFile(name, ReadFile(FixturePath(fixture)));
  }
  // Only ties the path to the hive; the test calls `Load` itself. The clock always answers
  // `kSaveTime`, and `files` lets a test put a failing file system in place of the real one.
  static WineRegistryFile Open(const std::string& path, RegistryHive& hive,
                               FileSystem& files = FileSystem::Host()) {
    return WineRegistryFile(path, hive, [] { return kSaveTime; }, files);
  }

  TempFolder folder;
  Registry registry;
  LoadedHives hives;
};

// Reading values and writing back equal data must not count as a change. The unchanged inode
// proves that no new file was put in place, which comparing the text could not show.
TEST_F(WineRegistryFileTest, HiveThatDidNotChangeIsNotWritten) {
  std::string path = Copy("wine-prefix-traces/user.reg");
  ino_t before = Inode(path);
  WineRegistryFile file = Open(path, registry.CurrentUserHive());
  file.Load();

  TRegistry reg(registry, CodePage(1252));
  ASSERT_TRUE(reg.OpenKey("Software\\Quorel"));
  EXPECT_EQ(reg.ReadString("Quorel App Key"), "QuorelApp1");
  TStringList names;
  reg.GetValueNames(names);
  // This goes to the key directly with the type and data it already has, so the comparison with
  // the old value has to happen below `TRegistry`.
  registry.Find(registry.CurrentUser(), u"Software\\Quorel")
      ->SetValue(u"Quorel App Key", REG_SZ, StringData(u"QuorelApp1"));  // the same data

  EXPECT_FALSE(file.HasUnsavedChanges());
  file.Save();
  EXPECT_EQ(Inode(path), before);
}

// The expected text is the original with two edits, so any other line that is reordered,
// reformatted or stamped anew fails the test.
TEST_F(WineRegistryFileTest, RemovingAKeyLeavesEveryOtherLineAsItWas) {
  std::string path = Copy("wine-prefix-traces/user.reg");
  std::string original = ReadFile(path);
  WineRegistryFile file = Open(path, registry.CurrentUserHive());
  file.Load();

  TRegistry reg(registry, CodePage(1252));
  ASSERT_TRUE(reg.OpenKey("Software\\Ostrel Blue Pike\\Wavecrest"));
  // The name is in bytes of code page 1252 and relative to the key just opened. The literal is
  // split because "\xdfe" would be read as one hex escape. The file has the same problem: it
  // spells the letter \x00df with four digits, as the "e" after it is a hex digit too, while \xf6
  // can stay short before a backslash.
  ASSERT_TRUE(reg.DeleteKey("Gr\xf6\xdf" "e [x] \"q\""));
  EXPECT_TRUE(file.HasUnsavedChanges());
  file.Save();
  EXPECT_FALSE(file.HasUnsavedChanges());

  // The key's block is gone; its parent has values, so it keeps its block,
  // with a new time.
  std::string expected = Replace(
      original,
      "\n[Software\\\\Ostrel Blue Pike\\\\Wavecrest\\\\Gr\\xf6\\x00dfe \\[x\\] \"q\"] 1797378399\n"
      "#time=1dd8cee87afd7d2\n"
      "\"Name\"=\"key name with non-ASCII, brackets and quotes\"\n",
      "");
  expected = Replace(expected,
                     "[Software\\\\Ostrel Blue Pike\\\\Wavecrest] 1797378399\n"
                     "#time=1dd8cee87afd5d4\n",
                     "[Software\\\\Ostrel Blue Pike\\\\Wavecrest" + kSaveStamp);
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(WineRegistryFileTest, KeyLeftWithoutSubkeysGetsABlockOfItsOwn) {
  std::string path = Copy("wine-prefix-traces/system.reg");
  std::string original = ReadFile(path);
  WineRegistryFile file = Open(path, registry.LocalMachineHive());
  file.Load();

  TRegistry reg(registry, CodePage(1252));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The deleted key is the only thing that names OSW0001 in the file, so removing its block alone
  // would lose the parent as well.
  ASSERT_TRUE(reg.DeleteKey("Enum\\SERENUM\\OSW0001\\1&ABC&0"));
  file.Save();

  // As Wine itself saves it: the parent, named before only in the path of
  // its subkey, now has a block of its own, else it would vanish on loading.
  EXPECT_EQ(ReadFile(path),
            Replace(original,
                    "\n[Enum\\\\SERENUM\\\\OSW0001\\\\1&ABC&0] 1797378399\n"
                    "#time=1dd8cee87af9650\n"
                    "\"DeviceDesc\"=\"Wavecrest Port (COM3)\"\n"
                    "\"PortName\"=\"COM3\"\n",
                    "\n[Enum\\\\SERENUM\\\\OSW0001" + kSaveStamp));
  // A second registry is needed here: the tree in memory still has the parent whatever was
  // written.
  Registry reloaded;
  hives.Load(path, reloaded.LocalMachineHive());
  RegistryKey* parent = reloaded.Find(reloaded.LocalMachine(), u"Enum\\SERENUM\\OSW0001");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->SubKeyCount(), 0u);
}

TEST_F(WineRegistryFileTest, SavedHiveLoadsAgainToTheSameTree) {
  std::string path = Copy("wine-prefix-traces/system.reg");
  WineRegistryFile file = Open(path, registry.LocalMachineHive());
  file.Load();
  TRegistry reg(registry, CodePage(1252));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.DeleteKey("Enum\\Root\\Modem"));
  ASSERT_TRUE(reg.DeleteKey("Software\\Classes\\CLSID"));
  // The two `DeleteKey` calls come before this because their paths start at the root. Once a key
  // is open, names count from it, which is what `DeleteValue` relies on.
  ASSERT_TRUE(reg.OpenKey("System\\CurrentControlSet\\Services\\Class\\Modem\\0000"));
  ASSERT_TRUE(reg.DeleteValue("Properties"));
  file.Save();

  Registry reloaded;
  hives.Load(path, reloaded.LocalMachineHive());
  EXPECT_EQ(DumpTree(reloaded.LocalMachine()), DumpTree(registry.LocalMachine()));
}

// A changed key is edited line by line rather than written anew: the header and #time are
// replaced, the deleted value's line goes, the changed value keeps its place, and the rest is
// copied.
TEST_F(WineRegistryFileTest, ChangedKeyKeepsItsOptionsAndTheTextOfItsOtherValues) {
  const std::string prologue = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n";
  // The capital hex digits and the spaces around "Spaced" and its equals sign show whether a line
  // was copied: they have to come back exactly as they are here.
  std::string path = folder.AddFile("system.reg",
                                  prologue +
                                      "\n[Hand] 1700000000\n"
                                      "#time=1D8A000000000000\n"
                                      "#class=\"My class\"\n"
                                      "\"Blob\"=hex:FF,0A\n"
                                      "\"Gone\"=dword:1\n"
                                      "  \"Spaced\" = \"kept\"\n"
                                      "\"Zed\"=\"old\"\n");
  WineRegistryFile file = Open(path, registry.LocalMachineHive());
  file.Load();
  RegistryKey* hand = registry.Find(registry.LocalMachine(), u"Hand");
  ASSERT_NE(hand, nullptr);
  hand->SetValue(u"Zed", REG_SZ, StringData(u"new"));
  hand->DeleteValue(u"Gone");
  file.Save();
  EXPECT_EQ(ReadFile(path), prologue +
                                "\n[Hand" + kSaveStamp +
                                "#class=\"My class\"\n"
                                "\"Blob\"=hex:FF,0A\n"
                                "  \"Spaced\" = \"kept\"\n"
                                "\"Zed\"=\"new\"\n");
}

TEST_F(WineRegistryFileTest, ReadsEveryFormWineAccepts) {
  // `sub` and `crlf` are kept apart from the rest so that the end of the test can look for their
  // exact text in the saved file, comment and carriage returns included.
  const std::string sub = "\n[A\\\\Sub]\n; a comment in a block\n\"x\"=dword:0000000A\n";
  const std::string crlf = "\n[A] 1700000002\r\n\"y\"=\"crlf\"\r\n";
  std::string path = folder.AddFile(
      "system.reg",
      "WINE REGISTRY Version 2\n"
      ";; a comment\n"
      "\n#arch=win64\n#unknown=option\n"
      "\n[B] 1700000000\n\"v\"=\"first\"\n\"w\"=hex:01\n" +  // blocks out of order
          sub +                                           // a block without times
          "\n[]\n@=\"root value\"\n"                      // the root's own block
          "\n[b] 1700000001\n#time=1D8A000000000000\n#odd option\n"  // B again
          "\"v\"=\"second\"\n\"u\"=hex(abc):1,2\n" +
          crlf + "   \n[C\\\\\\\\D\\\\]\n");
  WineRegistryFile file = Open(path, registry.LocalMachineHive());
  file.Load();

  RegistryKey& root = registry.LocalMachine();
  // The two blocks [B] and [b] merge into one key: the later "v" wins, "w" stays from the first
  // and "u" is added. The type abc is hex, 10 * 256 + 11 * 16 + 12 = 2748, and its bytes may have
  // one digit. A dword is stored low byte first. Doubled and trailing separators in the last path
  // add no empty keys, leaving \C\D.
  EXPECT_EQ(DumpTree(root),
            "\n   type 1: 72 00 6f 00 6f 00 74 00 20 00 76 00 61 00 6c 00 75 00 65 00 00 00\n"
            "\\A\n  y type 1: 63 00 72 00 6c 00 66 00 00 00\n"
            "\\A\\Sub\n  x type 4: 0a 00 00 00\n"
            "\\B\n  u type 2748: 01 02\n  v type 1: 73 00 65 00 63 00 6f 00 6e 00 64 00 00 00\n"
            "  w type 3: 01\n"
            "\\C\n\\C\\D\n");

  // Saved after a change, the blocks that did not change keep their text.
  registry.Find(root, u"C\\D")->SetValue(u"z", REG_DWORD, std::string(4, '\0'));
  // The change is in C\D only, so the blocks of A and A\Sub must be copied with their text as it
  // was.
  file.Save();
  std::string saved = ReadFile(path);
  EXPECT_NE(saved.find(sub), std::string::npos);
  EXPECT_NE(saved.find(crlf), std::string::npos);
  Registry reloaded;
  hives.Load(path, reloaded.LocalMachineHive());
  EXPECT_EQ(DumpTree(reloaded.LocalMachine()), DumpTree(root));
}

struct MalformedCase {
  const char* what;
  // A `std::string` and not a C string, because one case has a NUL byte in the middle.
  std::string text;
  int line;
  const char* message;  // part of the message after "<path>:<line>: "
};

// "<path>:<line>: " starts the message, which holds `message`.
void ExpectMessage(const PlatformError& error, const std::string& path, const MalformedCase& c) {
  // `substr` stops at the end of a short message, so a message without the prefix fails the
  // comparison instead of throwing.
  std::string message = error.what();
  std::string where = path + ":" + std::to_string(c.line) + ": ";
  EXPECT_EQ(message.substr(0, where.size()), where) << message;
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
}

const std::string kMalformedHead =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
const std::string kMalformedKey = kMalformedHead + "[Software] 1797378399\n";  // a key on line 4

// These faults are found by `Load` itself, which must then leave the hive empty even when valid
// lines came before the bad one.
TEST_F(WineRegistryFileTest, MalformedFilesAreRefusedAndLeftAsTheyWere) {
  const std::string& head = kMalformedHead;
  const std::string& key = kMalformedKey;
  const MalformedCase cases[] = {
      {"empty file", "", 1, "not a Wine registry file"},
      {"another format", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n", 1, "not a Wine registry file"},
      {"bad first line", "WINE REGISTRY Version 3\n", 1, "not a Wine registry file"},
      {"unterminated key", head + "[Software\\\\Foo 1797378399\n", 4, "no \"]\""},
      {"key path from the root", head + "[\\\\Software]\n", 4, "starts with"},
      {"text after the key", head + "[Software] 12x\n", 4, "after the key path"},
      {"bad escape in a key", head + "[Software\\q] 1\n", 4, "bad escape \"\\q\""},
      {"value outside any key", head + "\"a\"=\"x\"\n", 4, "outside any key"},
      {"garbage before the first key", head + "garbage\n[Software]\n", 4, "no key, value"},
      {"bad time", key + "#time=later\n", 5, "bad #time"},
      {"bad class", key + "#class=plain\n", 5, "bad #class"},
      {"bad option after a value", key + "\"a\"=\"x\"\n#link now\n", 6, "after #link"},
      {"unknown architecture", head + "#arch=win16\n", 4, "unknown architecture"},
      {"NUL byte", key + std::string("\"a\"=\"\0\"\n", 8), 5, "NUL"},
      {"cut in a line", key + "\"a\"=\"abc", 5, "cut short"},
      {"cut in hex data", key + "\"a\"=hex:01,02,\\\n", 5, "past the end of the file"},
      {"bad continuation", key + "\"a\"=hex:01,\\\n[Next]\n", 6, "bad hex"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder.AddFile("system.reg", c.text);
    // Each case needs its own tree, as the check for an empty hive would otherwise see the key
    // added by the case before.
    Registry fresh;
    WineRegistryFile file = Open(path, fresh.LocalMachineHive());
    try {
      file.Load();
      ADD_FAILURE() << "loaded";
    } catch (const PlatformError& error) {
      ExpectMessage(error, path, c);
    }
    EXPECT_TRUE(fresh.LocalMachineHive().Empty());
    EXPECT_FALSE(file.HasUnsavedChanges());
    // Adds something worth saving. `Save` must still refuse after a failed load, or it would
    // replace the user's file with a tree holding little more than this key.
    fresh.LocalMachine().AddSubKey(u"Anything");
    EXPECT_THROW(file.Save(), PlatformError);
    EXPECT_TRUE(ReadFile(path) == c.text);
  }
}

// A bad line in a key's block is found when the key's values are read, not
// when the file is loaded: a run reads few of a hive's keys. A block nobody
// read is saved byte for byte, bad line and all.
TEST_F(WineRegistryFileTest, ABadLineInABlockIsFoundWhenItsValuesAreRead) {
  const std::string& key = kMalformedKey;
  const MalformedCase cases[] = {
      {"bad escape", key + "\"a\"=\"x\\qy\"\n", 5, "bad escape \"\\q\""},
      {"hex escape without digits", key + "\"a\"=\"\\xyz\"\n", 5, "bad escape"},
      {"unterminated string", key + "\"a\"=\"abc\n", 5, "unterminated string"},
      {"unterminated name", key + "\"a=\"abc\"\n", 5, "no \"=\""},
      {"bad hex", key + "\"a\"=hex:01,zz\n", 5, "bad hex"},
      {"three hex digits", key + "\"a\"=hex:012\n", 5, "bad hex"},
      {"bad hex on a line it goes on to", key + "\"a\"=hex:01,\\\n  zz\n", 6, "bad hex"},
      {"bad dword", key + "\"a\"=dword:xyz\n", 5, "bad dword"},
      {"long dword", key + "\"a\"=dword:123456789\n", 5, "bad dword"},
      {"unknown type", key + "\"bad\"=nonsense:12\n", 5, "unknown value type"},
      {"str(1)", key + "\"a\"=str(1):\"x\"\n", 5, "unknown value type"},
      {"text after a string", key + "\"a\"=\"x\" y\n", 5, "after the value"},
      {"garbage line", key + "garbage line\n", 5, "no key, value"},
      {"raw non-ASCII byte", key + "\"a\"=\"M\xc3\xbcller\"\n", 5, "not ASCII"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder.AddFile("system.reg", c.text);
    Registry fresh;
    WineRegistryFile file = Open(path, fresh.LocalMachineHive());
    file.Load();
    RegistryKey* software = fresh.LocalMachine().FindSubKey(u"Software");
    ASSERT_NE(software, nullptr);
    // The second attempt must fail like the first: a failed read may not leave the key marked as
    // read with only part of its values.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        // Any lookup reads the whole block, so asking for "a" also brings out the fault where the
        // bad value has another name or the bad line has no name at all.
        software->FindValue(u"a");
        ADD_FAILURE() << "read";
      } catch (const PlatformError& error) {
        ExpectMessage(error, path, c);
      }
    }
    fresh.LocalMachine().AddSubKey(u"Anything");
    file.Save();
    // Cutting off the head leaves the block from "[Software]" on. The parent was changed, yet this
    // block has to be copied without being parsed, or `Save` would throw here.
    EXPECT_NE(ReadFile(path).find(c.text.substr(kMalformedHead.size())), std::string::npos);
  }
}

// A save by rename makes a new file, which would have the mode and owner of the saving process
// unless they were carried over from the old one.
TEST_F(WineRegistryFileTest, SaveReplacesTheFileAtomicallyAndKeepsItsModeAndOwner) {
  std::string path = Copy("wine-prefix-traces/user.reg");
  chmod(path.c_str(), 0640);
  // Tests run as root in CI: the hive of another user stays that user's.
  bool root = geteuid() == 0;
  // Only root may give a file away, so the owner is checked only then. The ids differ from root's
  // own, so a new file left with its creator's ids is noticed.
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
  }
  ino_t before = Inode(path);
  WineRegistryFile file = Open(path, registry.CurrentUserHive());
  file.Load();
  registry.CurrentUser().DeleteSubKey(u"Software");
  file.Save();

  struct stat status {};
  stat(path.c_str(), &status);
  // The mask removes the file type bits and keeps the permissions with the setuid, setgid and
  // sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
  }
  EXPECT_NE(status.st_ino, before);
  // The hive is the only entry, so no temporary file is left behind.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"wine-prefix-traces-user.reg"});
}

// Runs the same save again and again, failing one step later each time, until a save gets through.
// The upper limit of the loop only keeps it from running on.
TEST_F(WineRegistryFileTest, FailedWriteLeavesTheOldFile) {
  const std::string original = ReadFile(FixturePath("wine-prefix-traces/user.reg"));
  std::string saved;
  int failures = 0;
  for (int step = 1; step < 20; ++step) {
    SCOPED_TRACE(step);
    std::string path = folder.AddFile("user.reg", original);
    Registry fresh;
    FailingFileSystem disk;
    WineRegistryFile file = Open(path, fresh.CurrentUserHive(), disk);
    file.Load();
    fresh.CurrentUser().DeleteSubKey(u"Software");
    // Set after `Load`, which has to succeed: it stands outside the `try`, so an exception from it
    // would end the test.
    disk.FailStep(step);
    try {
      file.Save();
      saved = ReadFile(path);
      break;
    } catch (const PlatformError& error) {
      ++failures;
      // Only a failure after the rename leaves the new file, and says so.
      bool inPlace = std::string(error.what()).find("is in place") != std::string::npos;
      std::string now = ReadFile(path);
      EXPECT_TRUE(inPlace ? now != original : now == original) << error.what();
      // This holds even when the new file is already in place: until the last step succeeds the
      // changes count as unsaved, so a caller can save again.
      EXPECT_TRUE(file.HasUnsavedChanges());
    }
    // Reached only after a failed save, since success leaves the loop. It shows that a failure at
    // any step also removes the temporary file.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"user.reg"});
  }
  EXPECT_GE(failures, 5);  // create, write, flush, rename, flush the folder
  EXPECT_NE(saved, original);
  EXPECT_EQ(saved.find("[Software"), std::string::npos);
}

// Renaming over the link's own path would put a plain file where the link was and leave the real
// hive old. The new file therefore has to replace the link's target, and both halves are checked.
TEST_F(WineRegistryFileTest, HiveFileThatIsALinkStaysALink) {
  std::string target = folder.AddFile("real/user.reg", ReadFile(FixturePath("wine-prefix/user.reg")));
  std::string path = folder.Folder() / "user.reg";
  std::filesystem::create_symlink(target, path);
  WineRegistryFile file = Open(path, registry.CurrentUserHive());
  file.Load();
  registry.CurrentUser().DeleteSubKey(u"Software");
  file.Save();

  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadFile(target).find("[Software"), std::string::npos);
}

TEST_F(WineRegistryFileTest, OnlyChangesSinceTheLastSaveAreWritten) {
  std::string path = Copy("wine-prefix/user.reg");
  WineRegistryFile file = Open(path, registry.CurrentUserHive());
  file.Load();
  registry.CurrentUser().DeleteSubKey(u"Environment");
  file.Save();
  ino_t saved = Inode(path);
  // Nothing changed since the save just before, so this call must not replace the file again.
  file.Save();
  EXPECT_EQ(Inode(path), saved);

  // A change after a save has to be noticed and written as well, with the file just saved as the
  // new starting point.
  registry.CurrentUser().DeleteSubKey(u"Software");
  EXPECT_TRUE(file.HasUnsavedChanges());
  file.Save();
  EXPECT_NE(Inode(path), saved);
  Registry reloaded;
  hives.Load(path, reloaded.CurrentUserHive());
  EXPECT_EQ(DumpTree(reloaded.CurrentUser()), DumpTree(registry.CurrentUser()));
}

// A path looked up makes only the keys on its way: each subkey found by name,
// in any letter case, alone; none for a name not there. A change below such a
// key is saved without making the others, and listing its subkeys later makes
// them around the ones made, which stay the keys of the tree.
TEST_F(WineRegistryFileTest, KeysFoundByNameAreMadeAloneAndListedInTheirPlaces) {
  // Software has no block of its own and exists only as the start of other paths, so looking it up
  // has to work from those.
  const std::string original =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
      "#arch=win32\n\n"
      "[Software\\\\Alpha] 1797378399\n\"a\"=\"1\"\n\n"
      "[Software\\\\Beta] 1797378399\n\n"
      "[Software\\\\Beta\\\\Inner] 1797378399\n\"v\"=\"1\"\n\"w\"=\"2\"\n\n"
      "[Software\\\\Gr\\xf6\\x00dfe] 1797378399\n\n"
      "[Software\\\\Zeta] 1797378399\n\"z\"=\"1\"\n";
  const std::string path = folder.AddFile("user.reg", original);
  WineRegistryFile file = Open(path, registry.CurrentUserHive());
  file.Load();

  RegistryKey* software = registry.CurrentUser().FindSubKey(u"SOFTWARE");
  ASSERT_NE(software, nullptr);
  RegistryKey* beta = software->FindSubKey(u"beta");
  RegistryKey* grosse = software->FindSubKey(u"GR\u00d6\u00dfE");
  ASSERT_NE(beta, nullptr);
  ASSERT_NE(grosse, nullptr);
  EXPECT_EQ(software->FindSubKey(u"Gamma"), nullptr);
  EXPECT_EQ(software->FindSubKey(u"Beta"), beta);
  RegistryKey* inner = beta->FindSubKey(u"Inner");
  ASSERT_NE(inner, nullptr);
  ASSERT_TRUE(inner->DeleteValue(u"v"));
  file.Save();
  // Saving the change in Inner must not have forced the list of Software's subkeys to be made.
  EXPECT_TRUE(software->SubKeysDeferred());

  EXPECT_EQ(ReadFile(path),
            Replace(original, "[Software\\\\Beta\\\\Inner] 1797378399\n\"v\"=\"1\"\n",
                    "[Software\\\\Beta\\\\Inner" + kSaveStamp));
  // Asking for the count makes the missing keys, Alpha and Zeta. Beta and the key found by its
  // non-ASCII name must keep their addresses, as callers may still hold pointers to them, and must
  // take their sorted places between the new ones.
  ASSERT_EQ(software->SubKeyCount(), 4u);
  EXPECT_EQ(software->SubKeyAt(0).Name(), u"Alpha");
  EXPECT_EQ(&software->SubKeyAt(1), beta);
  EXPECT_EQ(&software->SubKeyAt(2), grosse);
  EXPECT_EQ(software->SubKeyAt(3).Name(), u"Zeta");
  EXPECT_EQ(beta->SubKeyCount(), 1u);
  EXPECT_EQ(&beta->SubKeyAt(0), inner);
  EXPECT_EQ(inner->ValueCount(), 1u);
  Registry reloaded;
  hives.Load(path, reloaded.CurrentUserHive());
  EXPECT_EQ(DumpTree(reloaded.CurrentUser()), DumpTree(registry.CurrentUser()));
}

// The keys read their blocks from the file they were loaded from, which stays
// open: a file renamed over it, as Wine saves, changes nothing they read; one
// changed in place is refused rather than read as a mix of two files.
TEST_F(WineRegistryFileTest, AFileReplacedIsStillReadAndOneChangedInPlaceIsRefused) {
  std::string path = Copy("wine-prefix-traces/user.reg");
  const std::string original = ReadFile(path);
  {
    Registry loaded;
    WineRegistryFile file = Open(path, loaded.CurrentUserHive());
    file.Load();
    // Rename leaves the old file's data reachable through the open descriptor, so the lookup on
    // the next line still finds a value the new file at this path does not have.
    std::filesystem::rename(folder.AddFile("new.reg", "WINE REGISTRY Version 2\n"), path);
    EXPECT_NE(loaded.Find(loaded.CurrentUser(), u"Software\\Quorel")->FindValue(u"Quorel App Key"),
              nullptr);
    loaded.CurrentUser().DeleteSubKey(u"Environment");
    file.Save();
    const std::string saved = ReadFile(path);
    // The save is built from the file that was loaded, not from the one-line file now at the path:
    // all text before the deleted block is the original's, and the Quorel block keeps its old
    // time.
    EXPECT_TRUE(saved.starts_with(original.substr(0, original.find("\n[Environment]"))));
    EXPECT_EQ(saved.find("\n[Environment]"), std::string::npos);
    EXPECT_NE(saved.find("\n[Software\\\\Quorel] 1797378399\n"), std::string::npos);
  }
  path = Copy("wine-prefix-traces/user.reg");
  Registry loaded;
  WineRegistryFile file = Open(path, loaded.CurrentUserHive());
  file.Load();
  // Appending writes to the very file that is held open, unlike the rename above, so the text
  // under the loaded keys can no longer be relied on.
  AppendToFile(path, "\n[Added] 1\n");
  const std::string changed = path + ": changed on disk since it was loaded";
  try {
    // `Load` left the values unread, so counting them is the first read of this block and the
    // point where the change is noticed.
    loaded.Find(loaded.CurrentUser(), u"Software\\Quorel")->ValueCount();
    ADD_FAILURE() << "read";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.what(), changed);
  }
  // Gives `Save` something to write. It copies unchanged blocks from the same file, so it must
  // refuse as well, and the appended lines must survive.
  loaded.CurrentUser().AddSubKey(u"Anything");
  try {
    file.Save();
    ADD_FAILURE() << "saved";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.what(), changed);
  }
  EXPECT_EQ(ReadFile(path), original + "\n[Added] 1\n");
}

}  // namespace
