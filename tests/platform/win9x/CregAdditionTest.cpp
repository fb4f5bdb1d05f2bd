// Adding keys and values to the real hives in place: libcreg reads exactly
// the old tree plus what was added, the keys that were there keep their
// bytes, and the bookkeeping stays consistent, also when the key area must
// grow, a record must move to make room, or a value needs a new block.
#include <gtest/gtest.h>

#include <functional>

#include "win9x/CregBytes.h"
#include "win9x/CregFile.h"
#include "win9x/CregLayout.h"
#include "support/CregTestFiles.h"
#include "support/HiveTestFiles.h"
#include "support/TempFolder.h"

namespace {

// Each case loads a hive, lets a function add keys and values to a copy, and saves the copy. The
// function also fills a list of the parts it added, and the one test body uses that list to tell
// new from old: taking the parts out of the new dump must give the old dump. After that it
// compares the saved file as read by libcreg and by the program's own loader, and finally the
// places of the old keys, byte by byte. Some cases also check inside their function that the
// situation they are named for really came about.
constexpr uint32_t kString = 1;
constexpr uint32_t kBinary = 3;
constexpr uint32_t kDword = 4;

// A modem device instance and its driver key, as an installation leaves them.
void AddModemTraces(CregImage& hive, std::vector<TreePart>& parts) {
  const std::string device = "Enum\\Root\\Modem\\0000";
  const std::string driver = "System\\CurrentControlSet\\Services\\Class\\Modem\\0000";
  // The driver and device keys are made before any value, since AddValue needs its key to be
  // there.
  AddKeyPath(hive, device, parts);
  AddKeyPath(hive, driver, parts);
  const std::vector<std::pair<std::string, std::string>> deviceValues = {
      {"Class", "Modem"}, {"Driver", "Modem\\0000"}, {"DeviceDesc", "Quorel USB Phone Modem"},
      {"HardwareID", "USB\\VID_1234&PID_5678"}, {"Mfg", "Quorel"}, {"", "default"}};
  for (const auto& [name, data] : deviceValues) AddValue(hive, device, name, kString, data, parts);
  // The length keeps the four zero bytes; as a plain C string this would be empty.
  AddValue(hive, device, "ConfigFlags", kBinary, std::string("\0\0\0\0", 4), parts);
  AddValue(hive, driver, "DriverDesc", kString, "Quorel USB Phone Modem", parts);
  AddValue(hive, driver, "InfPath", kString, "OEM12.INF", parts);
}

// One case of the test. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores. The function must list in its second argument everything it
// adds, or the comparison with the old dump fails.
struct Addition {
  const char* name;
  const char* file;
  std::function<void(CregImage&, std::vector<TreePart>&)> add;
  // A key removed before, so that its space is free to take.
  const char* removedFirst = nullptr;
};

class CregAdditionTest : public testing::TestWithParam<Addition> {};

TEST_P(CregAdditionTest, AddsExactlyThePartsAndKeepsTheRest) {
  CregImage before = LoadCregFile(Win9xDataPath(GetParam().file));
  // The removal is done on the image that serves as the baseline, before it is copied, so the
  // missing key does not count as a difference.
  if (GetParam().removedFirst) before.DeleteKey(FindKey(before, GetParam().removedFirst));
  CregImage hive = before;
  std::vector<TreePart> added;
  GetParam().add(hive, added);
  TempFolder folder;
  const std::string saved = folder.Folder().string() + "/" + GetParam().file;
  SaveCregFile(hive, saved);

  const std::string dump = Dump(hive);
  EXPECT_EQ(Without(dump, added), Dump(before));
  for (const TreePart& part : added) {
    // Taking out any single part must change the dump. Otherwise a part that was listed but never
    // written would go unnoticed in the comparison above.
    EXPECT_NE(Without(dump, {part}), dump) << part.keyPath << " " << part.valueName;
  }
  EXPECT_EQ(LibcregDump(saved), dump);
  const CregImage reloaded = LoadCregFile(saved);
  EXPECT_EQ(Dump(reloaded), dump);
  // An empty string means that no problem was found.
  EXPECT_EQ(BookkeepingProblems(reloaded), "");

  // The keys that were there keep their entries, and their records unless
  // a value was added to them; the data blocks move as a whole when the key
  // area grows.
  const uint32_t shift = creg::ReadU32(hive.Bytes(), creg::kFirstBlockAt) -
                         creg::ReadU32(before.Bytes(), creg::kFirstBlockAt);
  const auto now = KeyPlaces(reloaded);
  for (const auto& [path, place] : KeyPlaces(before)) {
    if (path.empty()) continue;
    // The entries are compared without the shift, because the key area grows at its end and what
    // is in it stays in place.
    EXPECT_EQ(now.at(path).entry, place.entry) << path;
    bool gotValues = false;
    for (const TreePart& part : added) gotValues |= part.isValue && part.keyPath == path;
    // A record that took a new value has a new size and may have moved, so it is left out. A key
    // that only got new subkeys is still compared.
    if (gotValues) continue;
    const uint32_t record = place.record;
    // The first four bytes of a record hold its size, which sets how much is compared below.
    const uint32_t size = creg::ReadU32(before.Bytes(), record);
    EXPECT_EQ(now.at(path).record, record + shift) << path;
    EXPECT_EQ(hive.Bytes().substr(record + shift, size), before.Bytes().substr(record, size)) << path;
  }
}

const char kCodepage[] = "System\\CurrentControlSet\\Control\\Nls\\Codepage";

INSTANTIATE_TEST_SUITE_P(
    WindowsMe, CregAdditionTest,
    testing::Values(
        Addition{"ModemTraces", "SYSTEM.DAT", AddModemTraces},
        Addition{"KeysUntilTheKeyAreaGrowsTwice", "SYSTEM.DAT",
                 [](CregImage& hive, std::vector<TreePart>& parts) {
                   const uint32_t areaSize = creg::ReadU32(hive.Bytes(), creg::kKeyAreaStart + 4);
                   // Enough keys to fill the key area more than once. The check after the loop
                   // makes sure that it grew by at least two units, so the case fails if the
                   // number becomes too small.
                   for (int i = 0; i < 400; ++i) {
                     const std::string path = "SOFTWARE\\Quorel\\Copy " + std::to_string(i);
                     AddKeyPath(hive, path, parts);
                     AddValue(hive, path, "Version", kDword, std::string("\x01\0\0\0", 4), parts);
                   }
                   AddModemTraces(hive, parts);
                   EXPECT_GE(creg::ReadU32(hive.Bytes(), creg::kKeyAreaStart + 4),
                             areaSize + 2 * creg::kKeyAreaUnit);
                 }},
        Addition{"ValuesUntilTheRecordMoves", "SYSTEM.DAT",
                 [](CregImage& hive, std::vector<TreePart>& parts) {
                   // Noted before the additions, so that the check after the loop can tell that
                   // the record really moved.
                   const uint32_t record = KeyPlaces(hive).at(kCodepage).record;
                   // The values carry 40 times 100 characters, 4000 bytes besides their names, all
                   // added to one record. The letter runs from a to z and starts again at the 27th
                   // value, so neighbours differ.
                   for (int i = 0; i < 40; ++i) {
                     AddValue(hive, kCodepage, "Quorel " + std::to_string(i), kString,
                              std::string(100, static_cast<char>('a' + i % 26)), parts);
                   }
                   EXPECT_NE(KeyPlaces(hive).at(kCodepage).record, record);
                 }},
        Addition{"ValueLargerThanAnyFreeRecord", "SYSTEM.DAT",
                 [](CregImage& hive, std::vector<TreePart>& parts) {
                   const size_t size = hive.Bytes().size();
                   AddKeyPath(hive, "SOFTWARE\\Quorel", parts);
                   AddValue(hive, "SOFTWARE\\Quorel", "Phone Book", kBinary,
                            std::string(65000, '\x5a'), parts);
                   // No free record could take the 65000 bytes, so the file must have become
                   // longer.
                   EXPECT_GT(hive.Bytes().size(), size);
                 }},
        Addition{"RemovedSpaceUsedAgain", "USER.DAT",
                 [](CregImage& hive, std::vector<TreePart>& parts) {
                   const size_t size = hive.Bytes().size();
                   AddKeyPath(hive, ".DEFAULT\\Software\\Quorel\\Sch\xf6ne Gr\xfc\xdf" "e", parts);
                   AddValue(hive, ".DEFAULT\\Software\\Quorel", "Caf\xe9", kString,
                            "Gr\xfc\xdf" "e", parts);
                   // The space of the removed Control Panel key must be enough, so the file may
                   // not grow at all.
                   EXPECT_EQ(hive.Bytes().size(), size);
                 },
                 ".DEFAULT\\Control Panel"}),
    [](const testing::TestParamInfo<Addition>& info) { return std::string(info.param.name); });

}  // namespace
