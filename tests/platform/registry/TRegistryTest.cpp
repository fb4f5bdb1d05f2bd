/*
 * The tests drive TRegistry as a program would: choose a root, open a key, then read, list or
 * delete relative to it. What links them is the accessor's state, its root and its current key
 * with the path that opened it. Successful opens, closing and a change of root alter that state,
 * while failed opens, existence checks and deletions must leave it alone. The fixture gives both
 * hives a few keys, and tests add more through the machine's helpers or directly on a RegistryKey.
 */
#include "registry/TRegistry.h"

#include <gtest/gtest.h>

#include "PlatformError.h"
#include "support/TestMachine.h"

namespace {

class TRegistryTest : public ::testing::Test {
 protected:
  TRegistryTest() : reg(machine.registry, machine.codePage) {
    SetString(machine, HKEY_CURRENT_USER, "Software\\Quorel", "Quorel App Key", "QuorelApp1");
    AddKey(machine, HKEY_CURRENT_USER, "Software\\Ostrel Blue Pike\\Wavecrest");
    AddKey(machine, HKEY_LOCAL_MACHINE, "Software\\Microsoft");
  }

  // Must stay above reg: members are initialized in the order of declaration, and reg is
  // constructed from this machine's registry and code page.
  TestMachine machine;
  TRegistry reg;
};

// The path in currentPath is expected after the attempt, whether it succeeds or not.
struct OpenCase {
  const char* first;  // opened before, or null for no key open
  const char* path;
  bool opens;
  const char* currentPath;
};

TEST_F(TRegistryTest, OpenKeyResolvesAndNamesTheCurrentKey) {
  // A relative path is joined to the current one with a backslash, with no tidying: "Software\"
  // and "Quorel" give two backslashes, and an empty path after "Software" gives "Software\". One
  // leading backslash means the root and is dropped from the current path; a second one makes the
  // open fail. Case and a trailing backslash stay as given.
  const OpenCase cases[] = {
      {nullptr, "Software", true, "Software"},
      {nullptr, "Software\\", true, "Software\\"},
      {nullptr, "\\Software\\Quorel", true, "Software\\Quorel"},
      {nullptr, "", true, ""},
      {nullptr, "software\\QUOREL", true, "software\\QUOREL"},
      {"Software", "Quorel", true, "Software\\Quorel"},
      {"Software\\", "Quorel", true, "Software\\\\Quorel"},
      {"Software", "\\Software\\Quorel", true, "Software\\Quorel"},
      {"Software", "", true, "Software\\"},
      {"Software", "Missing", false, "Software"},
      {"Software", "\\\\Software", false, "Software"},
      {nullptr, "Missing\\Software", false, ""},
      {"Software\\Quorel", "Software", false, "Software\\Quorel"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.first ? c.first : "(none)") + " then " + c.path);
    // Closing first makes each case start without a key; otherwise its path would be relative to
    // what the case before it left open.
    reg.CloseKey();
    if (c.first != nullptr) {
      ASSERT_TRUE(reg.OpenKey(c.first));
    }
    EXPECT_EQ(reg.OpenKey(c.path), c.opens);
    EXPECT_EQ(reg.CurrentPath(), c.currentPath);
  }
}

TEST_F(TRegistryTest, FailedOpenLeavesTheCurrentKeyOpen) {
  ASSERT_TRUE(reg.OpenKey("Software\\Quorel"));
  EXPECT_FALSE(reg.OpenKey("Nowhere"));
  EXPECT_TRUE(reg.ValueExists("Quorel App Key"));
}

TEST_F(TRegistryTest, RootKeyChangeClosesOnlyWhenTheRootDiffers) {
  ASSERT_TRUE(reg.OpenKey("Software"));
  // HKEY_CURRENT_USER is the root already in use, so setting it again must not close the key.
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_EQ(reg.CurrentPath(), "Software");
  EXPECT_TRUE(reg.HasSubKeys());
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentPath(), "");
  // With no key open the question is answered with false, not with an error.
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_TRUE(reg.OpenKey("Software\\Microsoft"));
  reg.SetRootKey(HKEY_USERS);  // a root this machine does not have
  EXPECT_FALSE(reg.OpenKey(""));
  EXPECT_FALSE(reg.KeyExists("Software"));
}

TEST_F(TRegistryTest, KeyExistsUsesOpenRulesAndChangesNothing) {
  ASSERT_TRUE(reg.OpenKey("Software"));
  EXPECT_TRUE(reg.KeyExists("Quorel"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Ostrel Blue Pike\\"));
  // Relative to the open key this asks for Software\Software, which does not exist.
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_EQ(reg.CurrentPath(), "Software");
}

TEST_F(TRegistryTest, ReadStringReturnsTextOrRefusesOtherTypes) {
  RegistryKey& key = AddKey(machine, HKEY_CURRENT_USER, "Software\\Values");
  key.SetValue(u"Sz", REG_SZ, StringData(u"C:\\Program Files\\Quorel"));
  key.SetValue(u"Expand", REG_EXPAND_SZ, StringData(u"%SystemRoot%\\x"));
  // The length 5 is passed because the string would otherwise end at the inner NUL. All five
  // characters are stored, and reading stops at the NUL and returns "ab".
  key.SetValue(u"Nul", REG_SZ, StringData(std::u16string(u"ab\0cd", 5)));
  key.SetValue(u"Name", REG_SZ, StringData(u"Jürgen 日"));
  // A value without data reads as an empty string even though its type is not text; the same type
  // with four bytes is refused below.
  key.SetValue(u"EmptyDword", REG_DWORD, "");
  key.SetValue(u"Count", REG_DWORD, std::string("\x2a\0\0\0", 4));
  key.SetValue(u"Multi", REG_MULTI_SZ, StringData(u"a"));
  ASSERT_TRUE(reg.OpenKey("Software\\Values"));

  EXPECT_EQ(reg.ReadString("sz"), "C:\\Program Files\\Quorel");
  EXPECT_EQ(reg.ReadString("Expand"), "%SystemRoot%\\x");
  EXPECT_EQ(reg.ReadString("Nul"), "ab");
  EXPECT_EQ(reg.ReadString("Name"), "J\xfcrgen ?");
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.ReadString("EmptyDword"), "");
  try {
    reg.ReadString("Count");
    // Reached only if nothing was thrown. It records a failure without throwing, so the catch
    // below does not see it.
    ADD_FAILURE() << "no error for a REG_DWORD";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Count'");
  }
  EXPECT_THROW(reg.ReadString("Multi"), PlatformError);
  // The message is UTF-8, whatever the machine's code page.
  key.SetValue(u"Größe", REG_DWORD, std::string(4, '\0'));
  try {
    reg.ReadString("Gr\xf6\xdf" "e");
    ADD_FAILURE() << "no error for a REG_DWORD";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Größe'");
  }
}

TEST_F(TRegistryTest, NamesComeInEnumerationOrder) {
  for (const char* name : {"zeta", "Alpha", "_under", "beta"})
    AddKey(machine, HKEY_CURRENT_USER, std::string("Software\\List\\") + name);
  SetString(machine, HKEY_CURRENT_USER, "Software\\List", "b", "");
  SetString(machine, HKEY_CURRENT_USER, "Software\\List", "", "default");
  SetString(machine, HKEY_CURRENT_USER, "Software\\List", "A", "");

  // The list starts with an entry to show that the call replaces its contents, even when no key is
  // open and there is nothing to list.
  TStringList list = {"stale"};
  reg.GetKeyNames(list);
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(reg.OpenKey("Software\\List"));
  reg.GetKeyNames(list);
  // Names are ordered by their lower-case form, so "_" (5F) comes before "a" (61), although it
  // would follow a capital "A" (41).
  EXPECT_EQ(list, (TStringList{"_under", "Alpha", "beta", "zeta"}));
  reg.GetValueNames(list);
  // The default value has an empty name and therefore comes first.
  EXPECT_EQ(list, (TStringList{"", "A", "b"}));
}

TEST_F(TRegistryTest, DeleteKeyRemovesTheSubtreeAndKeepsTheCurrentKey) {
  AddKey(machine, HKEY_CURRENT_USER, "Software\\Tree\\One\\Two\\Three");
  SetString(machine, HKEY_CURRENT_USER, "Software\\Tree\\One\\Two", "v", "x");
  ASSERT_TRUE(reg.OpenKey("Software"));
  EXPECT_TRUE(reg.DeleteKey("Tree\\One"));
  EXPECT_FALSE(HasKey(machine, HKEY_CURRENT_USER, "Software\\Tree\\One"));
  EXPECT_TRUE(HasKey(machine, HKEY_CURRENT_USER, "Software\\Tree"));
  EXPECT_EQ(reg.CurrentPath(), "Software");
  // The key is gone by now, so a second deletion reports false.
  EXPECT_FALSE(reg.DeleteKey("Tree\\One"));
}

TEST_F(TRegistryTest, DeleteKeyRefusesRootsAndTheOpenKeysAncestors) {
  ASSERT_TRUE(reg.OpenKey("Software\\Quorel"));
  EXPECT_FALSE(reg.DeleteKey(""));
  // This is the parent of the open key, and removing it would take the open key along.
  EXPECT_FALSE(reg.DeleteKey("\\Software"));
  EXPECT_FALSE(reg.DeleteKey("\\"));
  // The refusals must also leave the key open and its value in place.
  EXPECT_TRUE(reg.ValueExists("Quorel App Key"));
}

TEST_F(TRegistryTest, DeleteValue) {
  ASSERT_TRUE(reg.OpenKey("Software\\Quorel"));
  EXPECT_TRUE(reg.DeleteValue("quorel app key"));
  EXPECT_FALSE(reg.ValueExists("Quorel App Key"));
  EXPECT_FALSE(reg.DeleteValue("Quorel App Key"));
  reg.CloseKey();
  // With no key open not even the default value, whose name is empty, exists.
  EXPECT_FALSE(reg.ValueExists(""));
}

}  // namespace
