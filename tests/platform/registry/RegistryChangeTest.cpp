// The record a hive keeps of its changes: what a removal took, in order, and
// nothing for loading.
#include "registry/RegistryChange.h"

#include <gtest/gtest.h>

#include "registry/Registry.h"
#include "registry/TRegistry.h"
#include "support/HiveTestFiles.h"
#include "support/TestMachine.h"

namespace {

using Kind = RegistryChange::Kind;
using Path = std::vector<std::u16string>;

// Three tests drive hives through removals, additions and loading, then read the list that
// Changes() returns and check the entries at its end. Setting up keys and values may itself be
// recorded, so the first two tests note the list's size before they act and count from there. The
// third starts from a hive that was only loaded and may expect exact positions from zero. A
// removal's entry carries the key or value it took, so names, types and data can still be read
// after the tree has lost them.
TEST(RegistryChangeTest, ARemovedKeyIsRecordedWithItsWholeSubtreeAsItWas) {
  TestMachine machine;
  SetString(machine, HKEY_LOCAL_MACHINE, "Enum\\Root\\Modem\\0000", "DeviceDesc", "Quorel Modem");
  SetDword(machine, HKEY_LOCAL_MACHINE, "Enum\\Root\\Modem\\0000\\Control", "Count", 2);
  AddKey(machine, HKEY_LOCAL_MACHINE, "Enum\\Root\\Modem\\0001");
  const size_t before = machine.registry.LocalMachineHive().Changes().size();

  TRegistry reg(machine.registry, machine.codePage);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("ENUM\\root\\modem"));
  ASSERT_TRUE(reg.DeleteKey("0000"));
  // A removal that finds nothing returns false and must leave no entry, which is why the list
  // grows by one here and not by two.
  ASSERT_TRUE(reg.DeleteValue("NoSuchValue") == false);

  const std::vector<RegistryChange>& changes = machine.registry.LocalMachineHive().Changes();
  ASSERT_EQ(changes.size(), before + 1);
  const RegistryChange& removal = changes.back();
  EXPECT_EQ(removal.kind, Kind::kKeyRemoved);
  // Names as stored, whatever spelling found them.
  EXPECT_EQ(removal.path, (Path{u"Enum", u"Root", u"Modem", u"0000"}));
  EXPECT_EQ(removal.key.name, u"0000");
  ASSERT_EQ(removal.key.values.size(), 1u);
  EXPECT_EQ(removal.key.values[0].name, u"DeviceDesc");
  EXPECT_EQ(removal.key.values[0].type, REG_SZ);
  EXPECT_EQ(removal.key.values[0].data, StringData(u"Quorel Modem"));
  ASSERT_EQ(removal.key.subKeys.size(), 1u);
  EXPECT_EQ(removal.key.subKeys[0].name, u"Control");
  ASSERT_EQ(removal.key.subKeys[0].values.size(), 1u);
  EXPECT_EQ(removal.key.subKeys[0].values[0].type, REG_DWORD);
  // A REG_DWORD is held as four bytes, low byte first, so the 2 set above is 02 00 00 00. The
  // length is given because a plain C string would end at the first zero byte.
  EXPECT_EQ(removal.key.subKeys[0].values[0].data, std::string("\2\0\0\0", 4));
  EXPECT_TRUE(machine.registry.CurrentUserHive().Changes().empty());
}

TEST(RegistryChangeTest, ChangesAreRecordedInOrderPerHive) {
  TestMachine machine;
  SetString(machine, HKEY_CURRENT_USER, "Software\\Quorel", "Quorel App Key", "QuorelApp1");
  SetString(machine, HKEY_CURRENT_USER, "Software\\Quorel", "Other", "x");
  RegistryKey& quorel = *machine.registry.Find(machine.registry.CurrentUser(), u"Software\\Quorel");
  const size_t start = machine.registry.CurrentUserHive().Changes().size();
  ASSERT_TRUE(quorel.DeleteValue(u"QUOREL APP KEY"));
  // This frees the subtree that quorel refers to, so the reference must not be used from here on.
  ASSERT_TRUE(machine.registry.CurrentUser().DeleteSubKey(u"Software"));

  const std::vector<RegistryChange>& changes = machine.registry.CurrentUserHive().Changes();
  ASSERT_EQ(changes.size(), start + 2);
  EXPECT_EQ(changes[start].kind, Kind::kValueRemoved);
  EXPECT_EQ(changes[start].path, (Path{u"Software", u"Quorel"}));
  // The value was deleted as "QUOREL APP KEY"; the entry has the spelling the hive stored.
  EXPECT_EQ(changes[start].value.name, u"Quorel App Key");
  EXPECT_EQ(changes[start].value.data, StringData(u"QuorelApp1"));
  // The key went after the value: it holds only what was left.
  EXPECT_EQ(changes[start + 1].kind, Kind::kKeyRemoved);
  ASSERT_EQ(changes[start + 1].key.subKeys.size(), 1u);
  ASSERT_EQ(changes[start + 1].key.subKeys[0].values.size(), 1u);
  EXPECT_EQ(changes[start + 1].key.subKeys[0].values[0].name, u"Other");
}

TEST(RegistryChangeTest, AdditionsAreRecordedAndLoadingIsNoChange) {
  Registry registry;
  LoadedHives hives;
  hives.Load(FixturePath("wine-prefix/system.reg"), registry.LocalMachineHive());
  EXPECT_TRUE(registry.LocalMachineHive().Changes().empty());

  RegistryKey& software = *registry.Find(registry.LocalMachine(), u"Software");
  RegistryKey& added = software.AddSubKey(u"Quorel");
  added.SetValue(u"Path", REG_SZ, StringData(u"C:\\Quorel"));
  added.SetValue(u"Path", REG_SZ, StringData(u"C:\\Quorel"));  // the same data: no change
  // This reference stays bound to the hive's own list, so the removal of the link further down
  // shows up in changes.back() without a new call.
  const std::vector<RegistryChange>& changes = registry.LocalMachineHive().Changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].kind, Kind::kKeyAdded);
  EXPECT_EQ(changes[0].path, (Path{u"Software", u"Quorel"}));
  EXPECT_EQ(changes[1].kind, Kind::kValueSet);
  EXPECT_EQ(changes[1].value.name, u"Path");

  // A link is removed itself, and recorded as one.
  RegistryKey* link = registry.Find(registry.LocalMachine(), u"Software\\Classes\\Wow6432Node\\AppId",
                                    Registry::LastLink::kOpen);
  // With kOpen the lookup stops at the link. Following it would return the target, and the
  // deletion below would then test an ordinary key.
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->IsLink());
  ASSERT_TRUE(link->Parent()->DeleteSubKey(u"AppId"));
  EXPECT_TRUE(changes.back().key.isLink);
  // The link's target is kept as a value of type REG_LINK, and the removed copy still has it.
  EXPECT_EQ(changes.back().key.values.at(0).type, REG_LINK);
}

}  // namespace
