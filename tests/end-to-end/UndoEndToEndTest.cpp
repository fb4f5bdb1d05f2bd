// A real run and then the command it prints, as a user runs them: the demo
// prefix and the demo drive come back as they were, a second undo of the same
// record is refused, a run killed part way is put back, and a record that
// was edited, cut or lost its copies is refused without a change.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "support/CregTestFiles.h"
#include "support/DemoMachines.h"
#include "support/HiveTestFiles.h"
#include "support/StateFolder.h"
#include "support/TempFolder.h"
#include "win9x/CregFile.h"
#include "wine/WinePrefix.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// The record a real run's output names, after checking that it names the
// command that puts it back.
std::string RecordOf(const CommandResult& run) {
  EXPECT_GE(run.out.size(), 2u);
  if (run.out.size() < 2) return "";
  const std::string& where = run.out[run.out.size() - 2];
  EXPECT_TRUE(where.starts_with("Undo record: ")) << where;
  const std::string folder = where.substr(13);
  EXPECT_EQ(run.out.back(), "To put back what this run removed: quorel-clean --undo " + folder);
  return folder;
}

// A second undo finds everything back, and refuses.
void ExpectSecondUndoRefused(const std::string& record, size_t removals) {
  CommandResult again = RunQuorelClean({"--undo", record});
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.out, Lines{});
  ASSERT_EQ(again.err.size(), removals + 2) << ::testing::PrintToString(again.err);
  EXPECT_EQ(again.err.front(), "quorel-clean: nothing was put back, because this is in the way:");
  EXPECT_EQ(again.err.back(), "(this record was put back already)");
}

std::string BothHives(const fs::path& prefix) {
  WinePrefix loaded(prefix.string());
  return DumpTree(loaded.machine().registry.LocalMachine()) + DumpTree(loaded.machine().registry.CurrentUser());
}

TEST(UndoEndToEnd, TheDemoPrefixComesBackAsItWas) {
  StateFolder state;
  TempFolder work;
  const fs::path prefix = work.Folder() / "demo";
  MakeDemoPrefix(prefix);
  const std::string hives = BothHives(prefix);
  const FolderSnapshot drive = Snapshot(prefix / "drive_c");
  const FolderSnapshot home = Snapshot(DemoHome(prefix));  // its Linux menu entries

  CommandResult real = RunQuorelClean({"--real", "--prefix", prefix.string()});
  ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
  const std::string record = RecordOf(real);
  ASSERT_NE(BothHives(prefix), hives);
  ASSERT_NE(Snapshot(DemoHome(prefix)), home);
  const fs::path menuCopies = fs::path(record) / "files/menu" / DemoHome(prefix).relative_path();
  EXPECT_TRUE(fs::exists(menuCopies / ".config/menus/applications-merged/wine-Programs-Quorel-Quorel Phone.menu"));
  for (const char* file : {"record", "removed.reg", "report.txt", "files/C/windows/syswow64/OSWALINK.VXD"})
    EXPECT_TRUE(fs::exists(fs::path(record) / file)) << file;
  EXPECT_EQ(ReadLines(fs::path(record) / "report.txt"), Lines(real.out.begin(), real.out.end() - 2));

  CommandResult list = RunQuorelClean({"--list-undo"});
  EXPECT_EQ(list.status, 0);
  ASSERT_EQ(list.out.size(), 3u);
  EXPECT_EQ(list.out[0], record);
  EXPECT_NE(list.out[1].find("Wine prefix " + prefix.string()), std::string::npos) << list.out[1];
  // The files with the menu's: 15 of drive C:, 4 .desktop and .menu, 4 .directory.
  EXPECT_NE(list.out[2].find("22 keys, 7 values, 23 files, 2 renames removed; the run completed"),
            std::string::npos) << list.out[2];

  CommandResult undo = RunQuorelClean({"--undo", record});
  ASSERT_EQ(undo.status, 0) << ::testing::PrintToString(undo.err);
  EXPECT_EQ(BothHives(prefix), hives);
  EXPECT_EQ(Snapshot(prefix / "drive_c"), drive);  // bytes and times, folders' too
  EXPECT_EQ(Snapshot(DemoHome(prefix)), home);
  ExpectSecondUndoRefused(record, 22 + 7 + 23 + 2);
  EXPECT_NE(RunQuorelClean({"--list-undo"}).out[2].find("; put back"), std::string::npos);
}

// A run that an error ended says where its record is too, and that record
// puts back what the run had removed.
TEST(UndoEndToEnd, ARunAnErrorEndedIsPutBack) {
  StateFolder state;
  TempFolder work;
  const fs::path prefix = work.Folder() / "demo";
  MakeDemoPrefix(prefix);
  AppendToFile(prefix / "user.reg", "\n[Software\\\\QuorelApp1] 1797378399\n\"Path\"=dword:00000001\n");
  const std::string hives = BothHives(prefix);
  const FolderSnapshot drive = Snapshot(prefix / "drive_c");

  CommandResult real = RunQuorelClean({"--real", "--prefix", prefix.string()});
  ASSERT_EQ(real.status, 1);
  EXPECT_EQ(real.err, Lines{"Invalid data type for 'Path'"});
  const std::string record = RecordOf(real);
  ASSERT_NE(BothHives(prefix), hives);
  EXPECT_NE(RunQuorelClean({"--list-undo"}).out[2].find("the run ended by an error"), std::string::npos);

  CommandResult undo = RunQuorelClean({"--undo", record});
  ASSERT_EQ(undo.status, 0) << ::testing::PrintToString(undo.err);
  EXPECT_EQ(BothHives(prefix), hives);
  EXPECT_EQ(Snapshot(prefix / "drive_c"), drive);
}

TEST(UndoEndToEnd, TheDemoDriveComesBackAsItWas) {
  StateFolder state;
  TempFolder work;
  const fs::path drive = work.Folder() / "drive";
  MakeDemoDrive(drive);
  const std::string system = (drive / "WINDOWS/SYSTEM.DAT").string();
  const std::string user = (drive / "WINDOWS/USER.DAT").string();
  const std::string systemBefore = SortedDump(CregExportDump(system));
  const std::string userBefore = SortedDump(CregExportDump(user));
  auto files = [&] {
    FolderSnapshot snapshot = Snapshot(drive);
    snapshot.erase("WINDOWS/SYSTEM.DAT");
    snapshot.erase("WINDOWS/USER.DAT");
    snapshot.erase("WINDOWS");  // its time moves with each save of a registry file
    return snapshot;
  };
  const FolderSnapshot before = files();

  CommandResult real = RunQuorelClean({"--real", "--drive", drive.string()});
  ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
  const std::string record = RecordOf(real);
  // removed.reg in the machine's code page, with CRLF, as Windows 9x regedit reads it.
  const std::string regedit = ReadFile(fs::path(record) / "removed.reg");
  EXPECT_TRUE(regedit.starts_with("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\")) << regedit.substr(0, 80);
  EXPECT_NE(regedit.find("\"Owner\"=\"J\xfcrgen M\xfcller\"\r\n"), std::string::npos);

  CommandResult undo = RunQuorelClean({"--undo", record});
  ASSERT_EQ(undo.status, 0) << ::testing::PrintToString(undo.err);
  EXPECT_EQ(SortedDump(CregExportDump(system)), systemBefore);
  EXPECT_EQ(SortedDump(CregExportDump(user)), userBefore);
  for (const std::string& hive : {system, user}) {
    EXPECT_EQ(LibcregDump(hive), Dump(LoadCregFile(hive))) << hive;
    EXPECT_EQ(BookkeepingProblems(LoadCregFile(hive)), "") << hive;
  }
  EXPECT_EQ(files(), before);
  // Folders there again are no conflict: what would go in them is.
  ExpectSecondUndoRefused(record, std::count_if(undo.out.begin(), undo.out.end(), [](const std::string& line) {
                            return !line.starts_with("Put back folder: ") && !line.starts_with("Put back what");
                          }));
}

TEST(UndoEndToEnd, ARunKilledPartWayIsPutBack) {
  StateFolder state;
  TempFolder work;
  const fs::path prefix = work.Folder() / "demo";
  MakeDemoPrefix(prefix);
  // Enough files in an installed copy's folder that the run is still
  // deleting them when it is killed.
  for (int i = 0; i < 1000; ++i)
    std::ofstream(prefix / "drive_c/Program Files/Quorel" / ("part" + std::to_string(i) + ".dat")) << i;
  const FolderSnapshot before = Snapshot(prefix / "drive_c");
  const std::string systemReg = ReadFile(prefix / "system.reg");
  const std::string userReg = ReadFile(prefix / "user.reg");

  ChildProcess run({QUOREL_CLEAN_PATH, "--real", "--prefix", prefix.string()}, ChildProcess::Output::kDiscard);
  fs::path record;
  for (const auto start = std::chrono::steady_clock::now();
       !run.Ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);) {
    if (record.empty() && fs::exists(state.Records()) && !fs::is_empty(state.Records()))
      record = fs::directory_iterator(state.Records())->path();
    if (!record.empty() && fs::exists(record / "record") &&
        ReadFile(record / "record").find("begin file C Program%20Files/Quorel/part1") != std::string::npos) {
      run.Kill();
      break;
    }
  }
  ASSERT_FALSE(record.empty());
  ASSERT_EQ(ReadFile(record / "record").find("\nended"), std::string::npos) << "the run was not killed";
  ASSERT_NE(Snapshot(prefix / "drive_c"), before);

  CommandResult undo = RunQuorelClean({"--undo", record.string()});
  ASSERT_EQ(undo.status, 0) << ::testing::PrintToString(undo.err);
  EXPECT_EQ(Snapshot(prefix / "drive_c"), before);
  EXPECT_EQ(ReadFile(prefix / "system.reg"), systemReg);  // killed before it saved
  EXPECT_EQ(ReadFile(prefix / "user.reg"), userReg);
}

TEST(UndoEndToEnd, AnEditedOrCutRecordIsRefusedAndNothingChanges) {
  StateFolder state;
  TempFolder work;
  const fs::path prefix = work.Folder() / "demo";
  MakeDemoPrefix(prefix);
  CommandResult real = RunQuorelClean({"--real", "--prefix", prefix.string()});
  ASSERT_EQ(real.status, 0);
  const fs::path record = RecordOf(real);
  const std::string text = ReadFile(record / "record");
  const fs::path copy = record / "files/C/windows/inf/OSWALINE.INF";
  const std::string copied = ReadFile(copy);

  struct Damage {
    const char* what;
    std::string record;
    std::string copy;
    const char* message;
  };
  std::string edited = text;
  edited.replace(edited.find("OSWALINK"), 3, "XXX");
  const Damage damages[] = {
      {"a path edited", edited, copied, "does not check"},
      {"cut short", text.substr(0, text.size() / 2), copied, "cut short"},
      {"a copy changed", text, copied + "x", "OSWALINE.INF (files/C/windows/inf/OSWALINE.INF) was changed"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::ofstream(record / "record", std::ios::binary | std::ios::trunc) << damage.record;
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << damage.copy;
    const FolderSnapshot before = Snapshot(prefix);
    CommandResult undo = RunQuorelClean({"--undo", record.string()});
    EXPECT_EQ(undo.status, 2);
    ASSERT_EQ(undo.err.size(), 1u) << ::testing::PrintToString(undo.err);
    EXPECT_NE(undo.err[0].find(damage.message), std::string::npos) << undo.err[0];
    EXPECT_EQ(Snapshot(prefix), before);
  }
}

TEST(UndoEndToEnd, ARecordThatCannotBeWrittenStopsTheRunUnlessNoUndoIsAsked) {
  TempFolder work;
  const fs::path prefix = work.Folder() / "demo";
  MakeDemoPrefix(prefix);
  // A file where the state folder should be: no record can be made there.
  const fs::path blocked = work.AddFile("state-is-a-file");
  const char* old = getenv("XDG_STATE_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_STATE_HOME", blocked.c_str(), 1);
  const FolderSnapshot before = Snapshot(prefix);

  CommandResult refused = RunQuorelClean({"--real", "--prefix", prefix.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, Lines{});
  ASSERT_EQ(refused.err.size(), 1u);
  EXPECT_TRUE(refused.err[0].starts_with("quorel-clean: The undo record of the run could not be written, "
                                         "so nothing was removed: " + blocked.string()))
      << refused.err[0];
  EXPECT_EQ(Snapshot(prefix), before);

  CommandResult unrecorded = RunQuorelClean({"--real", "--no-undo", "--prefix", prefix.string()});
  EXPECT_EQ(unrecorded.status, 0);
  EXPECT_FALSE(unrecorded.out.back().starts_with("To put back"));
  EXPECT_NE(Snapshot(prefix), before);
  setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

}  // namespace
