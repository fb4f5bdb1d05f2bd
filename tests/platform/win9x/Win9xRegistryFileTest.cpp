// The Windows Me hives in the registry model: the engine's accessor sees the
// file's tree in the file's order, and what it removes is written back in
// place, leaving exactly the rest as libcreg reads it.
#include <gtest/gtest.h>

#include <functional>

#include "support/CregTestFiles.h"
#include "PlatformError.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "file/AtomicFile.h"
#include "file/FileVersion.h"
#include "registry/Registry.h"
#include "registry/TRegistry.h"
#include "win9x/CregFile.h"
#include "support/FailingFileSystem.h"
#include "win9x/Win9xRegistryFile.h"

namespace {

// A copy of a test hive in a temporary folder, loaded into a registry.
class LoadedHive {
 public:
  // SYSTEM.DAT goes into the local machine hive, another name into the current user's. An empty
  // `topKey` loads the file from its root. Loading happens here, so a file that is refused throws
  // out of the constructor.
  LoadedHive(const std::string& name, const std::string& topKey = {})
      : path(folder.AddFile(name, ReadFile(Win9xDataPath(name))).string()),
        file(path, name == "SYSTEM.DAT" ? registry.LocalMachineHive() : registry.CurrentUserHive(),
             codePage, topKey, disk) {
    file.Load();
  }

  // Members are built in this order, whatever the initializer list says: `path` needs `folder`,
  // and `file` is given the registry, the code page, the disk and the path. Keep `file` last,
  // which also destroys it first.
  TempFolder folder;
  Registry registry;
  CodePage codePage;
  FailingFileSystem disk;
  std::string path;
  Win9xRegistryFile file;
};

// The subkey and value names of every key, in enumeration order, as TRegistry
// lists them ("[path]" lines, then "  value" lines).
void ListKeys(TRegistry& reg, const std::string& path, std::string& out) {
  // The leading backslash makes the path start at the root, whatever key the calls before left
  // open. A key that cannot be opened is left out, which shows up as a difference in the listing.
  if (!reg.OpenKey("\\" + path)) return;
  out += "[" + path + "]\n";
  TStringList names;
  reg.GetValueNames(names);
  for (const std::string& name : names) out += "  " + name + "\n";
  // Both lists of names are taken before going down, because the calls for the subkeys leave `reg`
  // open on other keys.
  reg.GetKeyNames(names);
  for (const std::string& name : names) ListKeys(reg, path.empty() ? name : path + "\\" + name, out);
}

// The same listing of the file as CregImage reads it.
std::string ListFile(const CregImage& file, CregImage::KeyIndex key, const std::string& path) {
  // The format must stay the same as in ListKeys, since the two texts are compared as a whole.
  std::string out = "[" + path + "]\n";
  for (size_t i = 0; i < file.ValueCount(key); ++i) out += "  " + std::string(file.Value(key, i).name) + "\n";
  for (CregImage::KeyIndex subkey : file.SubKeys(key)) {
    const std::string name(file.Name(subkey));
    out += ListFile(file, subkey, path.empty() ? name : path + "\\" + name);
  }
  return out;
}

TEST(Win9xRegistryFileTest, TheAccessorSeesTheFilesTreeInItsOrder) {
  LoadedHive hive("SYSTEM.DAT");
  TRegistry reg(hive.registry, hive.codePage);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string listed;
  ListKeys(reg, "", listed);
  EXPECT_EQ(listed, ListFile(LoadCregFile(hive.path), CregImage::kRoot, ""));

  // Names are found in any letter case; strings come without the file's
  // missing NUL, as Windows returns them.
  ASSERT_TRUE(reg.OpenKey("\\system\\currentcontrolset\\control\\NLS\\CODEPAGE"));
  // The path comes back as it was asked for, without the leading backslash and not in the file's
  // own spelling.
  EXPECT_EQ(reg.CurrentPath(), "system\\currentcontrolset\\control\\NLS\\CODEPAGE");
  EXPECT_EQ(reg.ReadString("acp"), "1252");
  EXPECT_EQ(hive.registry.AnsiCodePage().Number(), 1252);
}

TEST(Win9xRegistryFileTest, UserDatsDefaultUserIsTheHive) {
  // No root key is set below, because TRegistry starts at HKEY_CURRENT_USER, the hive this file is
  // loaded into.
  LoadedHive hive("USER.DAT", ".DEFAULT");
  TRegistry reg(hive.registry, hive.codePage);
  std::string listed;
  ListKeys(reg, "", listed);
  const CregImage file = LoadCregFile(hive.path);
  const CregImage::KeyIndex user = FindKey(file, ".DEFAULT");
  // The listing starts below ".DEFAULT" with an empty path, so that key's name must not appear in
  // what the accessor shows.
  EXPECT_EQ(listed, ListFile(file, user, ""));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Microsoft"));
}

TEST(Win9xRegistryFileTest, AFileWithoutTheTopKeyIsRefused) {
  TempFolder folder;
  // The content is an intact hive under the other name, so the missing top key is the only reason
  // to refuse it.
  const std::string path = folder.AddFile("USER.DAT", ReadFile(Win9xDataPath("SYSTEM.DAT"))).string();
  Registry registry;
  const CodePage codePage;
  // Built by hand, not as a LoadedHive, whose constructor would throw before the registry could be
  // looked at.
  Win9xRegistryFile file(path, registry.CurrentUserHive(), codePage, std::string(".DEFAULT"));
  try {
    file.Load();
    FAIL() << "loaded";
  } catch (const PlatformError& error) {
    EXPECT_EQ(std::string(error.what()), path + ": the file has no key \".DEFAULT\" at its top");
  }
  // A refused file must leave nothing behind in the registry.
  EXPECT_TRUE(registry.CurrentUserHive().Empty());
}

TEST(Win9xRegistryFileTest, AnUnchangedHiveIsNotWritten) {
  LoadedHive hive("SYSTEM.DAT");
  TRegistry reg(hive.registry, hive.codePage);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Removals that find nothing return false and must not count as changes, or the save below would
  // write the file.
  EXPECT_FALSE(reg.DeleteKey("Enum\\Root\\Modem"));  // nothing there to remove
  EXPECT_FALSE(reg.DeleteValue("ACP"));
  const FileVersion before = FileVersion::Of(hive.path);
  EXPECT_FALSE(hive.file.HasUnsavedChanges());
  hive.file.Save();
  // Checked besides the bytes, since writing the same content again would pass the comparison of
  // bytes.
  EXPECT_TRUE(FileVersion::Of(hive.path) == before);
  EXPECT_EQ(ReadFile(hive.path), ReadFile(Win9xDataPath("SYSTEM.DAT")));
}

TEST(Win9xRegistryFileTest, RemovalsLeaveExactlyTheRestAsLibcregReadsIt) {
  LoadedHive hive("SYSTEM.DAT");
  const std::string exportBefore = CregExportDump(Win9xDataPath("SYSTEM.DAT"));
  TRegistry reg(hive.registry, hive.codePage);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Spelled in other letter case than the file, as the engine may.
  ASSERT_TRUE(reg.DeleteKey("enum\\root\\*PNP0700"));
  ASSERT_TRUE(reg.DeleteKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  ASSERT_TRUE(reg.OpenKey("System\\CurrentControlSet\\Services\\Class\\Modem"));
  ASSERT_TRUE(reg.DeleteValue("Icon"));
  // The empty name stands for the key's default value.
  ASSERT_TRUE(reg.DeleteValue(""));
  // Without this, the DeleteKey further down would look for its path below the Modem key instead
  // of the root.
  reg.CloseKey();
  hive.file.Save();

  const std::vector<TreePart> removed = {
      KeyPart("Enum\\Root\\*PNP0700"),
      KeyPart("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
      ValuePart("System\\CurrentControlSet\\Services\\Class\\Modem", "Icon"),
      ValuePart("System\\CurrentControlSet\\Services\\Class\\Modem", "")};
  EXPECT_EQ(CregExportDump(hive.path), Without(exportBefore, removed));
  const CregImage saved = LoadCregFile(hive.path);
  EXPECT_EQ(LibcregDump(hive.path), Dump(saved));
  EXPECT_EQ(BookkeepingProblems(saved), "");
  // Removing works in place: what is taken out becomes free space and the file does not shrink.
  EXPECT_EQ(saved.Bytes().size(), ReadFile(Win9xDataPath("SYSTEM.DAT")).size());

  // The hive goes on as saved: a second removal is written on top.
  EXPECT_FALSE(hive.file.HasUnsavedChanges());
  ASSERT_TRUE(reg.DeleteKey("Enum\\Root"));
  hive.file.Save();
  // The first removed part is left out of the list because it lies below Enum\Root and goes with
  // it.
  EXPECT_EQ(Dump(LoadCregFile(hive.path)),
            Without(Dump(LoadCregFile(Win9xDataPath("SYSTEM.DAT"))),
                    {removed[1], removed[2], removed[3], KeyPart("Enum\\Root")}));
}

// Put back where they were, first, in the middle or last among their
// siblings, a key and a value leave the file as libcreg read it before,
// order included.
TEST(Win9xRegistryFileTest, KeysAndValuesPutBackGoWhereTheyWereAndLibcregReadsThem) {
  for (const char* where : {"first", "middle", "last"}) {
    SCOPED_TRACE(where);
    LoadedHive hive("SYSTEM.DAT");
    const std::string exportBefore = CregExportDump(Win9xDataPath("SYSTEM.DAT"));
    RegistryKey& root = hive.registry.LocalMachine();
    RegistryKey& enumRoot = *root.FindSubKey(u"Enum")->FindSubKey(u"Root");
    RegistryKey& modem = *root.FindSubKey(u"System")->FindSubKey(u"CurrentControlSet")
                              ->FindSubKey(u"Services")->FindSubKey(u"Class")->FindSubKey(u"Modem");
    // With at least three, the first, middle and last positions differ: a count of 3 gives 0, 1
    // and 2, a count of 5 gives 0, 2 and 4.
    ASSERT_GE(enumRoot.SubKeyCount(), 3u);
    ASSERT_GE(modem.ValueCount(), 3u);
    auto at = [&](size_t count) {
      return std::string(where) == "first" ? 0 : std::string(where) == "middle" ? count / 2 : count - 1;
    };
    const size_t keyAt = at(enumRoot.SubKeyCount()), valueAt = at(modem.ValueCount());
    ASSERT_TRUE(enumRoot.DeleteSubKey(enumRoot.SubKeyAt(keyAt).Name()));
    ASSERT_TRUE(modem.DeleteValue(modem.ValueAt(valueAt).name));
    // Saved between removing and putting back, so that the second save has to add to a file that
    // has really lost the parts.
    hive.file.Save();
    // The list of changes outlives the save. It is in the order the removals were made, the key
    // first and then the value, and keeps the content and position of each.
    const std::vector<RegistryChange> removed = hive.registry.LocalMachineHive().Changes();
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].position, keyAt);
    EXPECT_EQ(removed[1].position, valueAt);

    // What the removals took, put back as an undo puts it back.
    std::function<void(RegistryKey&, const KeyContent&, size_t)> putBack =
        [&](RegistryKey& parent, const KeyContent& content, size_t position) {
          // Only the top key needs its old position. Its values and subkeys are added in their
          // stored order, each subkey at the end, which restores the order below it.
          RegistryKey& key = parent.AddSubKey(content.name, position);
          for (const RegistryValue& value : content.values) key.SetValue(value.name, value.type, value.data);
          for (const KeyContent& subkey : content.subKeys) putBack(key, subkey, kLastPosition);
        };
    putBack(enumRoot, removed[0].key, removed[0].position);
    modem.SetValue(removed[1].value.name, removed[1].value.type, removed[1].value.data, removed[1].position);
    hive.file.Save();

    const CregImage saved = LoadCregFile(hive.path);
    EXPECT_EQ(LibcregDump(hive.path), Dump(saved));
    EXPECT_EQ(BookkeepingProblems(saved), "");
    EXPECT_EQ(CregExportDump(hive.path), exportBefore);
  }
}

TEST(Win9xRegistryFileTest, WhatTheCodePageCannotHoldIsRefusedBeforeAnythingIsWritten) {
  const std::string original = ReadFile(Win9xDataPath("SYSTEM.DAT"));
  // Cyrillic text, which code page 1252 lacks, in the three places where text is stored: a key's
  // name, a value's name and a value's string.
  const std::function<void(RegistryKey&)> changes[] = {
      [](RegistryKey& root) { root.FindSubKey(u"Enum")->AddSubKey(u"\u041a\u043b\u044e\u0447"); },
      [](RegistryKey& root) { root.FindSubKey(u"Enum")->SetValue(u"\u0418\u043c\u044f", REG_SZ, StringData(u"x")); },
      [](RegistryKey& root) {
        root.FindSubKey(u"Enum")->SetValue(u"Name", REG_EXPAND_SZ, StringData(u"\u0434\u0430"));
      },
  };
  for (const auto& change : changes) {
    LoadedHive hive("SYSTEM.DAT");
    RegistryKey& root = hive.registry.LocalMachine();
    // A removal that could be saved comes first, so the comparison below also shows that it was
    // not written without the change that is refused.
    root.DeleteSubKey(u"Hardware");
    change(root);
    EXPECT_THROW(hive.file.Save(), PlatformError);
    EXPECT_EQ(ReadFile(hive.path), original);
  }
}

TEST(Win9xRegistryFileTest, AFailedSaveLeavesTheOldFileAndALaterSaveWritesTheRemovals) {
  LoadedHive hive("USER.DAT", ".DEFAULT");
  const std::string exportBefore = CregExportDump(Win9xDataPath("USER.DAT"));
  ASSERT_TRUE(hive.registry.CurrentUser().DeleteSubKey(u"Software"));
  // The same loaded hive goes through the four failures in turn, so each attempt must leave it fit
  // for the next.
  for (int step = 1; step <= 4; ++step) {
    hive.disk.FailStep(step);
    EXPECT_THROW(hive.file.Save(), PlatformError) << step;
    EXPECT_EQ(ReadFile(hive.path), ReadFile(Win9xDataPath("USER.DAT"))) << step;
    // If a failed save cleared the changes, the last save would have nothing to write and the
    // removal would be lost.
    EXPECT_TRUE(hive.file.HasUnsavedChanges());
  }
  hive.file.Save();
  // The registry knows the key as "Software"; in the file it lies below the top key the hive was
  // loaded from.
  EXPECT_EQ(CregExportDump(hive.path), Without(exportBefore, {KeyPart(".DEFAULT\\Software")}));
}

}  // namespace
