// Removing keys and values from the real SYSTEM.DAT in place: the file keeps
// its size, libcreg (pycreg, cregexport, creginfo) reads exactly the rest,
// every key that stays is found where it was with the same bytes, and the
// free lists and block headers stay consistent.
#include <gtest/gtest.h>

#include "win9x/CregBytes.h"
#include "win9x/CregFile.h"
#include "win9x/CregLayout.h"
#include "support/CregTestFiles.h"
#include "support/HiveTestFiles.h"
#include "support/TempFolder.h"

namespace {

struct Removal {
  const char* name;
  std::vector<TreePart> parts;
  // Cregexport takes seconds for SYSTEM.DAT; pycreg, the same library, is
  // asked in every case.
  bool alsoByCregExport = false;
};

void Remove(CregImage& hive, const TreePart& part) {
  const CregImage::KeyIndex key = FindKey(hive, part.keyPath);
  ASSERT_NE(key, CregImage::kNoKey) << part.keyPath;
  if (!part.isValue) return hive.DeleteKey(key);
  for (size_t i = 0; i < hive.ValueCount(key); ++i) {
    if (hive.Value(key, i).name == part.valueName) return hive.DeleteValue(key, i);
  }
  FAIL() << "no value " << part.valueName << " in " << part.keyPath;
}

bool Touched(const std::string& path, const std::vector<TreePart>& parts) {
  for (const TreePart& part : parts) {
    if (part.keyPath == path) return true;
  }
  return false;
}

class CregRemovalTest : public testing::TestWithParam<Removal> {};

TEST_P(CregRemovalTest, RemovesExactlyThePartsInPlace) {
  const std::vector<TreePart>& parts = GetParam().parts;
  const std::string original = Win9xDataPath("SYSTEM.DAT");
  const CregImage before = LoadCregFile(original);
  CregImage hive = before;
  for (const TreePart& part : parts) Remove(hive, part);
  TempFolder folder;
  const std::string saved = folder.Folder().string() + "/SYSTEM.DAT";
  SaveCregFile(hive, saved);

  EXPECT_EQ(hive.Bytes().size(), before.Bytes().size());
  EXPECT_EQ(Dump(hive), Without(Dump(before), parts));
  EXPECT_EQ(LibcregDump(saved), Dump(hive));
  if (GetParam().alsoByCregExport) {
    EXPECT_EQ(CregExportDump(saved), Without(CregExportDump(original), parts));
  }
  const CregImage reloaded = LoadCregFile(saved);
  EXPECT_EQ(Dump(reloaded), Dump(hive));
  EXPECT_EQ(BookkeepingProblems(reloaded), "");

  // Every key that stays has its entry and record where they were, and
  // the same bytes, apart from the links of a removed key's neighbours and
  // the record of a key that lost a value.
  const auto kept = KeyPlaces(reloaded);
  for (const auto& [path, place] : KeyPlaces(before)) {
    auto found = kept.find(path);
    if (path.empty() || found == kept.end()) continue;
    const uint32_t entry = place.entry;
    ASSERT_EQ(found->second.entry, entry) << path;
    EXPECT_EQ(hive.Bytes().substr(entry, creg::kEntryFirstChildAt),
              before.Bytes().substr(entry, creg::kEntryFirstChildAt)) << path;
    EXPECT_EQ(hive.Bytes().substr(entry + creg::kEntryIdAt, 4),
              before.Bytes().substr(entry + creg::kEntryIdAt, 4)) << path;
    const uint32_t record = place.record;
    ASSERT_EQ(found->second.record, record) << path;
    if (!Touched(path, parts)) {
      const uint32_t size = creg::ReadU32(before.Bytes(), record);
      EXPECT_EQ(hive.Bytes().substr(record, size), before.Bytes().substr(record, size)) << path;
    }
  }
}

const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kCodepage[] = "System\\CurrentControlSet\\Control\\Nls\\Codepage";
const char kFloppy[] = "Enum\\Root\\*PNP0700\\0000";

INSTANTIATE_TEST_SUITE_P(
    SystemDat, CregRemovalTest,
    testing::Values(
        Removal{"FirstSubkeyWithItsSubtree", {KeyPart("Enum\\Root\\Net")}},
        Removal{"LastSubkeyWithItsSubtree", {KeyPart("Enum\\Root\\*PNP0700")}},
        Removal{"SubkeyInTheMiddle", {KeyPart(std::string(kUninstall) + "\\IE5BAKEX")}},
        Removal{"OnlySubkey", {KeyPart(std::string(kFloppy) + "\\LogConfig")}},
        Removal{"TopLevelKey", {KeyPart("Enum")}},
        Removal{"FirstValue", {ValuePart(kCodepage, "ACP")}},
        Removal{"ValueInTheMiddle", {ValuePart(kCodepage, "1252"), ValuePart(kFloppy, "BootConfig")}},
        Removal{"LastValueAndTheDefault", {ValuePart(kFloppy, "ConfigFlags"),
                                           ValuePart("System\\CurrentControlSet\\Control\\Nls\\Locale", "")}},
        Removal{"ValuesThenTheirKey", {ValuePart(kFloppy, "Class"), ValuePart(kFloppy, "Driver"),
                                       KeyPart("Enum\\Root\\*PNP0700")}},
        Removal{"WhatACleanupRemoves",
                {KeyPart("Enum\\Root\\*PNP0700"), ValuePart(kCodepage, "1252"),
                 KeyPart(std::string(kUninstall) + "\\NetMeeting"),
                 ValuePart(std::string(kUninstall) + "\\PCHealth", "UninstallString"),
                 KeyPart("System\\CurrentControlSet\\Services\\Class\\fdc")},
                true},
        Removal{"NeighboursOneAfterTheOther",
                {KeyPart(std::string(kUninstall) + "\\ICW"), KeyPart(std::string(kUninstall) + "\\IE40"),
                 KeyPart(std::string(kUninstall) + "\\DXM_Runtime"), KeyPart(std::string(kUninstall) + "\\MPlayer2")}}),
    [](const testing::TestParamInfo<Removal>& info) { return std::string(info.param.name); });

}  // namespace
