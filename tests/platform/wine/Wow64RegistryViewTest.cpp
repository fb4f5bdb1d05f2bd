// The registry of a 64-bit prefix as a 32-bit program sees it: the fresh
// prefix's system.reg, with Wine's own links, and keys laid out as a 32-bit
// program and a 64-bit one leave them (the lab cases of Wine 8 behind them).
#include <algorithm>

#include <gtest/gtest.h>

#include "support/HiveTestFiles.h"
#include "support/TempFolder.h"
#include "registry/TRegistry.h"
#include "wine/WineRegistryFile.h"
#include "wine/Wow64RegistryView.h"
#include "support/Wow64Traces.h"

namespace {

const std::string kUninstall = "Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\";

std::string LabBlocks() {
  const std::vector<std::string> paths = {
      "Software\\\\LabVendor", "Software\\\\Wow6432Node\\\\LabVendor", "Software\\\\Only64",
      "Software\\\\Wow6432Node\\\\Del32", "Software\\\\Del64", "Software\\\\" + kUninstall + "Lab64App",
      "Software\\\\Wow6432Node\\\\" + kUninstall + "LabApp",
      "Software\\\\Wow6432Node\\\\" + kUninstall + "PreUn32",
      "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\pre64.exe",
      "System\\\\CurrentControlSet\\\\Services\\\\Class\\\\LabClass\\\\0000",
      "Enum\\\\LabRoot32\\\\0000", "Software\\\\Classes\\\\LabProg32", "Software\\\\Classes\\\\Both",
      "Software\\\\Classes\\\\Wow6432Node\\\\Both", "Software\\\\Classes\\\\Wow6432Node\\\\PreClass32",
      "Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\{LAB32}", "Software\\\\Classes\\\\CLSID\\\\{LAB64}",
      "Software\\\\Classes\\\\DelClass64", "Software\\\\Wow6432Node\\\\LabNest\\\\Outer",
      "Software\\\\Wow6432Node\\\\LabNest\\\\Wow6432Node\\\\Inner"};
  std::string blocks;
  for (const std::string& path : paths) blocks += HiveBlock(path, {"\"Lab\"=\"1\""});
  blocks += HiveBlock("Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\Help", {"\"Quorel.hlp\"=\"32\""});
  blocks += HiveBlock("Software\\\\Microsoft\\\\Windows\\\\Help", {"\"Quorel.hlp\"=\"64\""});
  return blocks;
}

class Wow64RegistryViewTest : public ::testing::Test {
 protected:
  Wow64RegistryViewTest() {
    std::string path = folder.AddFile("system.reg", ReadFile(FixturePath("wine-prefix/system.reg")) + LabBlocks());
    hives.Load(path, registry.LocalMachineHive());
    registry.SetView(std::make_unique<Wow64RegistryView>(registry));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
  }

  // Where the key that `path` names for the 32-bit program is stored, or
  // "absent".
  std::string Stored(std::u16string_view path,
                     Registry::LastLink last = Registry::LastLink::kFollow) {
    RegistryKey* key = registry.Open(registry.LocalMachine(), path, last);
    return key != nullptr ? StoredPath(*key) : "absent";
  }
  TStringList KeyNames(const std::string& path) {
    TStringList names;
    if (reg.OpenKey(path)) reg.GetKeyNames(names);
    return names;
  }
  bool Has(std::u16string_view stored) {
    return registry.Find(registry.LocalMachine(), stored, Registry::LastLink::kOpen) != nullptr;
  }

  TempFolder folder;
  Registry registry;
  LoadedHives hives;
  TRegistry reg{registry, CodePage(1252)};
};

struct PathCase {
  std::u16string_view path;
  std::string stored;
};

TEST_F(Wow64RegistryViewTest, PathsNameTheKeysWineShowsA32BitProgram) {
  const std::string uninstall = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const PathCase cases[] = {
      // Software stands for its Wow6432Node; the 64-bit keys are out of sight.
      {u"Software", "Software\\Wow6432Node"},
      {u"Software\\LabVendor", "Software\\Wow6432Node\\LabVendor"},
      {u"SOFTWARE\\wow6432node\\labvendor", "Software\\Wow6432Node\\LabVendor"},
      {u"Software\\Only64", "absent"},
      {u"Software\\Wow6432Node\\Wow6432Node", "absent"},
      {u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LabApp",
       "Software\\Wow6432Node\\" + uninstall + "LabApp"},
      {u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lab64App", "absent"},
      {u"Software\\Microsoft\\Windows\\Help", "Software\\Wow6432Node\\Microsoft\\Windows\\Help"},
      // At every level: a Wow6432Node inside a Wow6432Node redirects again.
      {u"Software\\LabNest", "Software\\Wow6432Node\\LabNest\\Wow6432Node"},
      {u"Software\\LabNest\\Inner", "Software\\Wow6432Node\\LabNest\\Wow6432Node\\Inner"},
      {u"Software\\LabNest\\Outer", "absent"},
      // Wine's own links lead back to the 64-bit keys.
      {u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pre64.exe",
       "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pre64.exe"},
      {u"Software\\Wine\\Ports", "Software\\Wine\\Ports"},
      // Keys without a Wow6432Node on their way are shared.
      {u"System\\CurrentControlSet\\Services\\Class\\LabClass\\0000",
       "System\\CurrentControlSet\\Services\\Class\\LabClass\\0000"},
      {u"Enum\\LabRoot32\\0000", "Enum\\LabRoot32\\0000"},
      // Classes: the 32-bit copy where there is one, else the 64-bit key.
      {u"Software\\Classes", "Software\\Classes"},
      {u"Software\\Classes\\LabProg32", "Software\\Classes\\LabProg32"},
      {u"Software\\Classes\\Both", "Software\\Classes\\Wow6432Node\\Both"},
      {u"Software\\Classes\\PreClass32", "Software\\Classes\\Wow6432Node\\PreClass32"},
      {u"Software\\Classes\\CLSID\\{LAB32}", "Software\\Classes\\Wow6432Node\\CLSID\\{LAB32}"},
      {u"Software\\Classes\\CLSID\\{LAB64}", "absent"},
      {u"Software\\Wow6432Node\\Classes\\Both", "Software\\Classes\\Wow6432Node\\Both"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(Stored(c.path), c.stored);
  }
  // A link at the end of a path is the link itself when it is to be deleted.
  EXPECT_EQ(Stored(u"Software\\Wine\\Ports", Registry::LastLink::kOpen),
            "Software\\Wow6432Node\\Wine\\Ports");
}

TEST_F(Wow64RegistryViewTest, KeysListTheirOwnSubkeysAndRelativePathsGoOnFromThem) {
  TStringList software = KeyNames("Software");
  EXPECT_EQ(reg.CurrentPath(), "Software");
  auto has = [](const TStringList& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has(software, "LabVendor"));
  EXPECT_TRUE(has(software, "Classes"));  // Wine's link to the shared Classes
  EXPECT_FALSE(has(software, "Wow6432Node"));
  EXPECT_FALSE(has(software, "Only64"));
  ASSERT_TRUE(reg.OpenKey("LabVendor"));
  EXPECT_EQ(reg.CurrentPath(), "Software\\LabVendor");
  EXPECT_TRUE(reg.OpenKey("\\Software\\Wow6432Node\\LabVendor"));

  EXPECT_EQ(KeyNames("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
            (TStringList{"LabApp", "PreUn32"}));

  // Classes lists the 64-bit subkeys, its 32-bit copies only open.
  TStringList classes = KeyNames("\\Software\\Classes");
  EXPECT_TRUE(has(classes, "LabProg32"));
  EXPECT_TRUE(has(classes, "Wow6432Node"));
  EXPECT_FALSE(has(classes, "PreClass32"));
  TStringList clsid = KeyNames("CLSID");
  EXPECT_TRUE(has(clsid, "{LAB32}"));
  EXPECT_FALSE(has(clsid, "{LAB64}"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Classes"));
  EXPECT_TRUE(reg.KeyExists("PreClass32"));
}

// One delete in a sequence: the path the program deletes, and where the key
// that goes, and the one that stays, are stored.
struct DeleteCase {
  const char* path;
  std::u16string_view gone;  // empty: the delete fails
  std::u16string_view kept;  // empty: nothing to check
};

TEST_F(Wow64RegistryViewTest, DeletingHitsTheKeyAnOpenFinds) {
  const DeleteCase cases[] = {
      {"Software\\Del32", u"Software\\Wow6432Node\\Del32", u""},
      {"Software\\Del64", u"", u"Software\\Del64"},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PreUn32",
       u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PreUn32", u""},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pre64.exe",
       u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pre64.exe", u""},
      // The first delete takes the 32-bit copy, the second the 64-bit key.
      {"Software\\Classes\\Both", u"Software\\Classes\\Wow6432Node\\Both", u"Software\\Classes\\Both"},
      {"Software\\Classes\\Both", u"Software\\Classes\\Both", u""},
      {"Software\\Classes\\DelClass64", u"Software\\Classes\\DelClass64", u""},
      // A link goes itself, never the 64-bit key it leads to.
      {"Software\\Wine\\Ports", u"Software\\Wow6432Node\\Wine\\Ports", u"Software\\Wine\\Ports"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(reg.DeleteKey(c.path), !c.gone.empty());
    if (!c.gone.empty()) {
      EXPECT_FALSE(Has(c.gone));
    }
    if (!c.kept.empty()) {
      EXPECT_TRUE(Has(c.kept));
    }
  }

  ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows\\Help\\"));
  EXPECT_EQ(reg.ReadString("Quorel.hlp"), "32");
  EXPECT_TRUE(reg.DeleteValue("Quorel.hlp"));
  EXPECT_FALSE(reg.ValueExists("Quorel.hlp"));
  RegistryKey* help64 = registry.Find(registry.LocalMachine(), u"Software\\Microsoft\\Windows\\Help");
  ASSERT_NE(help64, nullptr);
  EXPECT_NE(help64->FindValue(u"Quorel.hlp"), nullptr);
}

TEST_F(Wow64RegistryViewTest, EveryHiveRedirectsWhereAKeyHasAWow6432Node) {
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n";
  for (bool withNode : {false, true}) {
    SCOPED_TRACE(withNode ? "with Software\\Wow6432Node" : "as Wine makes user.reg");
    std::string text = head + HiveBlock("Software\\\\LabVendorU", {"\"Lab\"=\"1\""});
    if (withNode) text += HiveBlock("Software\\\\Wow6432Node\\\\X");
    registry.CurrentUserHive().Clear();
    hives.Load(folder.AddFile("user.reg", text), registry.CurrentUserHive());
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_EQ(reg.KeyExists("Software\\LabVendorU"), !withNode);
    EXPECT_EQ(reg.KeyExists("Software\\X"), withNode);
  }
}

}  // namespace
