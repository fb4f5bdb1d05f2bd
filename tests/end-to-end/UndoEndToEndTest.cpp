// A real run and then the command it prints, as a user runs them: the demo
// prefix and the demo drive come back as they were, a second undo of the same
// record is refused, a run killed part way is put back or, run again,
// finishes, and a record that was edited, cut or lost its copies is refused
// without a change.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "record/RecordReader.h"
#include "support/CregTestFiles.h"
#include "support/DemoMachines.h"
#include "support/HiveTestFiles.h"
#include "support/KillPoints.h"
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
  const std::string folder = RecordNamedBy(run);
  EXPECT_GE(run.out.size(), 2u);
  if (run.out.size() < 2) return "";
  EXPECT_EQ(run.out[run.out.size() - 2], "Undo record: " + folder);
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
  const std::string systemBefore = CregExportDump(system);
  const std::string userBefore = CregExportDump(user);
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
  // In stored order: keys and values come back where they were.
  EXPECT_EQ(CregExportDump(system), systemBefore);
  EXPECT_EQ(CregExportDump(user), userBefore);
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
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  StateFolder state;
  TempFolder work;
  const fs::path prefix = work.Folder() / "demo";
  MakeDemoPrefix(prefix);
  // Files in an installed copy's folder, for the run to be killed among.
  for (int i = 0; i < 1000; ++i)
    std::ofstream(prefix / "drive_c/Program Files/Quorel" / ("part" + std::to_string(i) + ".dat")) << i;
  const FolderSnapshot before = Snapshot(prefix / "drive_c");
  const std::string systemReg = ReadFile(prefix / "system.reg");
  const std::string userReg = ReadFile(prefix / "user.reg");

  RunKilledAt("unlink", 500, {"--real", "--prefix", prefix.string()});
  ASSERT_TRUE(fs::exists(state.Records()) && !fs::is_empty(state.Records()));
  const fs::path record = fs::directory_iterator(state.Records())->path();
  ASSERT_EQ(ReadFile(record / "record").find("\nended"), std::string::npos) << "the run was not killed";
  ASSERT_NE(Snapshot(prefix / "drive_c"), before);

  CommandResult undo = RunQuorelClean({"--undo", record.string()});
  ASSERT_EQ(undo.status, 0) << ::testing::PrintToString(undo.err);
  EXPECT_EQ(Snapshot(prefix / "drive_c"), before);
  EXPECT_EQ(ReadFile(prefix / "system.reg"), systemReg);  // killed before it saved
  EXPECT_EQ(ReadFile(prefix / "user.reg"), userReg);
}

// Every entry's mode and owner, which a snapshot leaves out.
std::map<std::string, std::pair<mode_t, uid_t>> ModesAndOwners(const fs::path& folder) {
  std::map<std::string, std::pair<mode_t, uid_t>> all;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    all[entry.path().lexically_relative(folder).string()] = {status.st_mode, status.st_uid};
  }
  return all;
}

// Whether the kill tests take every call of more kinds of call
// (scripts/check-kill-points): an hour on a shared machine, too long for
// every build.
bool EveryKillPoint() { return std::getenv("QUOREL_EVERY_KILL_POINT") != nullptr; }

// The calls to kill at: `usual`, or with EveryKillPoint every call that
// changes something on disk.
Lines KilledCalls(const Lines& usual) {
  if (!EveryKillPoint()) return usual;
  return {"unlink", "rmdir", "rename", "renameat2", "write", "copy_file_range", "fsync", "syncfs",
          "linkat", "symlink", "mkdir", "fchmod", "fchown", "utimensat", "ftruncate"};
}

// `from` copied to `to`, as it is, in place of what `to` held.
void CopyOf(const fs::path& from, const fs::path& to) {
  std::error_code ignored;
  fs::remove_all(to, ignored);
  fs::create_directories(to.parent_path());
  ASSERT_EQ(RunProgram({"/bin/cp", "-a", from.string(), to.string()}).status, 0);
}

// Everything an undo must give back in `machine` (a prefix with its menu
// files' home beside it, or a drive): the registry, each file's bytes and
// time, each entry's mode and owner.
struct MachineState {
  std::string registry;
  FolderSnapshot files;
  std::map<std::string, std::pair<mode_t, uid_t>> modes;
};

MachineState StateOf(const fs::path& machine) {
  MachineState state;
  if (fs::exists(machine / "demo")) {
    state.registry = BothHives(machine / "demo");
  } else {
    for (const char* hive : {"SYSTEM.DAT", "USER.DAT"})
      state.registry += CregExportDump((machine / "drive/WINDOWS" / hive).string());
  }
  state.files = Snapshot(machine);
  // The registry files' bytes and times, and their folders' times, are the
  // saves'; the registry is compared above.
  for (const char* saved : {"demo", "demo/system.reg", "demo/user.reg", "drive/WINDOWS",
                            "drive/WINDOWS/SYSTEM.DAT", "drive/WINDOWS/USER.DAT"})
    state.files.erase(saved);
  state.modes = ModesAndOwners(machine);
  return state;
}

// Makes the demo prefix (`kind` "prefix", its home beside it) or drive in
// `machine`; the real run's arguments that name it.
Lines MakeDemoMachine(const std::string& kind, const fs::path& machine) {
  if (kind == "prefix") {
    MakeDemoPrefix(machine / "demo");  // its home is machine/demo-home
    return {"--real", "--prefix", (machine / "demo").string()};
  }
  MakeDemoDrive(machine / "drive");
  return {"--real", "--drive", (machine / "drive").string()};
}

// An undo killed at its renames (each file it writes back, each rename it
// undoes) or its mode changes, run again, ends with the demo prefix (with
// its menu files) or drive exactly as before the real run, with no file of
// its writing left behind.
TEST(UndoEndToEnd, AnUndoKilledAtAnyPointFinishesWhenRunAgain) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  for (const char* kind : {"prefix", "drive"}) {
    SCOPED_TRACE(kind);
    StateFolder state;
    TempFolder work;
    const fs::path machine = work.Folder() / "machine";
    const Lines arguments = MakeDemoMachine(kind, machine);
    const MachineState before = StateOf(machine);
    CommandResult real = RunQuorelClean(arguments);
    ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
    const std::string record = RecordOf(real);
    // The machine and the record after the real run, to start each kill from.
    const fs::path saved = work.Folder() / "saved";
    auto copy = CopyOf;
    auto restart = [&] {
      copy(saved / "machine", machine);
      copy(saved / "records", state.Records());
    };
    copy(machine, saved / "machine");
    copy(state.Records(), saved / "records");

    // Each file written back is renamed into place; each rename of the run
    // is undone with renameat2; each mode given back is an fchmod; times are
    // given back last, after the registry is saved (utimensat). About
    // four kill points of each, spread over all its calls, the last included
    // (all of them take minutes).
    for (const std::string& syscall : KilledCalls({"rename", "renameat2", "fchmod", "utimensat"})) {
      restart();
      const int calls = static_cast<int>(CallsOf(syscall, {"--undo", record}, work.Folder() / "calls.txt").size());
      if (calls == 0) continue;  // the prefix has no rename to undo
      std::vector<int> points;
      for (int when = 1; when < calls; when += EveryKillPoint() ? 1 : std::max(1, calls / 4))
        points.push_back(when);
      points.push_back(calls);
      for (int when : points) {
        SCOPED_TRACE(syscall + " " + std::to_string(when) + " of " + std::to_string(calls));
        restart();
        RunKilledAt(syscall, when, {"--undo", record});
        // Killed once it had noted its end (while it was saying what it put
        // back), the undo is done, and a second one says so.
        const bool ended = ReadRecord(record).undoEnded;
        CommandResult again = RunQuorelClean({"--undo", record});
        if (ended) {
          EXPECT_EQ(again.status, 2);
          EXPECT_EQ(again.err.back(), "(this record was put back already)");
        } else {
          ASSERT_EQ(again.status, 0) << ::testing::PrintToString(again.err);
        }
        const MachineState after = StateOf(machine);
        EXPECT_EQ(after.registry, before.registry);
        for (const auto& [path, file] : before.files)
          EXPECT_TRUE(after.files.count(path) == 1 && after.files.at(path) == file) << path;
        EXPECT_EQ(after.files.size(), before.files.size());
        EXPECT_EQ(after.modes, before.modes);
      }
    }
  }
}

// A real run killed at any of its removals and saves (each unlink, rmdir and
// rename), run again, ends where a run that was not killed ends, on the demo
// prefix and drive: also once the shortcuts are gone but not yet the
// registry's records of their menu entries, or a folder but not yet the
// parents it emptied.
TEST(UndoEndToEnd, ARealRunKilledAtAnyPointFinishesWhenRunAgain) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  for (const char* kind : {"prefix", "drive"}) {
    SCOPED_TRACE(kind);
    StateFolder state;
    TempFolder work;
    const fs::path machine = work.Folder() / "machine";
    const fs::path pristine = work.Folder() / "pristine";
    const Lines real = MakeDemoMachine(kind, machine);
    CopyOf(machine, pristine);
    CommandResult unkilled = RunQuorelClean(real);
    ASSERT_EQ(unkilled.status, 0) << ::testing::PrintToString(unkilled.err);
    // Folders get the time of the run that emptied them.
    auto stateNow = [&] {
      MachineState now = StateOf(machine);
      for (auto& [path, file] : now.files)
        if (file.isFolder) file.modified = {};
      return now;
    };
    const MachineState cleaned = stateNow();

    // The drive's saves are killed at their renames in CrashSafetyTest.
    for (const std::string& syscall : KilledCalls({"unlink", "rmdir", "rename", "renameat2"})) {
      if (std::string(kind) == "drive" && syscall.starts_with("rename") && !EveryKillPoint()) continue;
      CopyOf(pristine, machine);
      const int calls = static_cast<int>(CallsOf(syscall, real, work.Folder() / "calls.txt").size());
      for (int when = 1; when <= calls; ++when) {
        SCOPED_TRACE(syscall + " " + std::to_string(when) + " of " + std::to_string(calls));
        CopyOf(pristine, machine);
        RunKilledAt(syscall, when, real);
        CommandResult again = RunQuorelClean(real);
        ASSERT_EQ(again.status, 0) << ::testing::PrintToString(again.err);
        const MachineState after = stateNow();
        EXPECT_EQ(after.registry, cleaned.registry);
        for (const auto& [path, file] : after.files)
          EXPECT_TRUE(cleaned.files.count(path) == 1 && cleaned.files.at(path) == file) << path << " is left";
        EXPECT_EQ(after.files.size(), cleaned.files.size());
        EXPECT_EQ(after.modes, cleaned.modes);
      }
    }
  }
}

// The demo prefix after a real run, and that run's record.
struct CleanedDemoPrefix {
  CleanedDemoPrefix() : prefix(work.Folder() / "demo") {
    MakeDemoPrefix(prefix);
    CommandResult real = RunQuorelClean({"--real", "--prefix", prefix.string()});
    EXPECT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
    record = RecordOf(real);
  }
  StateFolder state;
  TempFolder work;
  const fs::path prefix;
  fs::path record;
};

TEST(UndoEndToEnd, AnEditedOrCutRecordIsRefusedAndNothingChanges) {
  CleanedDemoPrefix cleaned;
  const fs::path& prefix = cleaned.prefix;
  const fs::path& record = cleaned.record;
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
      {"cut in its plan", text.substr(0, text.find("\nplanned ")), copied, "cut short"},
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

// A record that another user owns, or that others could have written (its
// folder, the record or a copy), is not believed: --undo refuses it naming
// why and changes nothing, and --list-undo says why it cannot be read.
TEST(UndoEndToEnd, ARecordSomeoneElseCouldHaveWrittenIsRefused) {
  CleanedDemoPrefix cleaned;
  const fs::path& prefix = cleaned.prefix;
  const fs::path& record = cleaned.record;
  const fs::path copy = record / "files/C/windows/inf/OSWALINE.INF";
  const uid_t other = geteuid() == 0 ? 65534 : geteuid();  // another user, where we may give files away

  struct Doubt {
    const char* what;
    fs::path path;
    bool otherOwner;  // else: made writable by group or others
    const char* why;
  };
  const Doubt doubts[] = {
      {"the folder writable by its group", record, false, "its group or others can write it"},
      {"the record writable by others", record / "record", false, "its group or others can write it"},
      {"a copy writable by others", copy, false, "its group or others can write it"},
      {"the folder another user's", record, true, "it belongs to user 65534"},
      {"a copy another user's", copy, true, "it belongs to user 65534"},
  };
  for (const Doubt& doubt : doubts) {
    SCOPED_TRACE(doubt.what);
    if (doubt.otherOwner && other == geteuid()) continue;  // only root can give a file away
    struct stat was {};
    ASSERT_EQ(stat(doubt.path.c_str(), &was), 0);
    if (doubt.otherOwner)
      ASSERT_EQ(chown(doubt.path.c_str(), other, was.st_gid), 0);
    else
      ASSERT_EQ(chmod(doubt.path.c_str(), was.st_mode | S_IWGRP | S_IWOTH), 0);

    const FolderSnapshot before = Snapshot(prefix);
    CommandResult undo = RunQuorelClean({"--undo", record.string()});
    EXPECT_EQ(undo.status, 2);
    ASSERT_EQ(undo.err.size(), 1u) << ::testing::PrintToString(undo.err);
    EXPECT_NE(undo.err[0].find(doubt.path.string() + ": not trusted: " + doubt.why), std::string::npos)
        << undo.err[0];
    EXPECT_EQ(Snapshot(prefix), before);
    if (doubt.path != copy) {
      CommandResult list = RunQuorelClean({"--list-undo"});
      EXPECT_NE(std::find(list.out.begin(), list.out.end(),
                          "    cannot be read: " + doubt.path.string() + ": not trusted: " + doubt.why),
                list.out.end())
          << ::testing::PrintToString(list.out);
    }

    ASSERT_EQ(chown(doubt.path.c_str(), was.st_uid, was.st_gid), 0);
    ASSERT_EQ(chmod(doubt.path.c_str(), was.st_mode), 0);
  }
  // Trusted again, it is put back.
  EXPECT_EQ(RunQuorelClean({"--undo", record.string()}).status, 0);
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
