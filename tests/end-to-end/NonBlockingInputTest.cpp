// Nothing quorel-clean reads may make it wait: a FIFO without a writer, or a
// device, in the place of any file it reads as input (registry files,
// MSDOS.SYS, menu files, a prefix manager's files, the Wine server's name
// file, undo records and their copies) is refused with a message or passed
// over, at once. A command that still runs after a generous while is killed
// and the case fails, instead of the test hanging.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "support/DemoMachines.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Long enough for a real run on a loaded machine; a command that waits on its
// input never ends.
constexpr auto kHangGuard = std::chrono::seconds(120);

CommandResult RunGuarded(const Lines& arguments) {
  Lines argv = {QUOREL_CLEAN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgramWithin(argv, kHangGuard);
}

// Where the cases put what would block: a FIFO, or a link to a device that
// never ends (/dev/zero).
enum class Blocker { kFifo, kEndlessDevice };

void PutInPlace(const fs::path& path, Blocker blocker) {
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::create_directories(path.parent_path());
  if (blocker == Blocker::kFifo)
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
  else
    fs::create_symlink("/dev/zero", path);
}

// A throwaway world, made as a case asks for it: a demo prefix and its home
// (which is this process's from then on), a demo drive, and a folder for the
// undo records of the commands this process runs.
class World {
 public:
  World() { setenv("XDG_STATE_HOME", (folder_.Folder() / "state").c_str(), 1); }

  fs::path Prefix() {
    const fs::path prefix = folder_.Folder() / "prefix";
    if (!fs::exists(prefix)) MakeDemoPrefix(prefix);
    return prefix;
  }
  fs::path Home() { return DemoHome(Prefix()); }
  fs::path Drive() {
    const fs::path drive = folder_.Folder() / "drive";
    if (!fs::exists(drive)) MakeDemoDrive(drive);
    return drive;
  }
  // The record folder of a real run on the demo prefix.
  fs::path RealRunRecord() {
    CommandResult real = RunGuarded({"--real", "--prefix", Prefix().string()});
    EXPECT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
    return real.out.size() >= 2 ? fs::path(real.out[real.out.size() - 2].substr(13)) : fs::path();
  }

 private:
  TempFolder folder_;
};

fs::path FirstCopyIn(const fs::path& record) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(record / "files", error))
    if (entry.is_regular_file()) return entry.path();
  return record / "files/none";
}

struct Case {
  const char* what;
  Blocker blocker;
  // Puts the blocker in its place; returns the command's arguments.
  std::function<Lines(World&, Blocker)> arrange;
  int status;
  const char* message;  // in the one error line; empty when there is none
};

const Case kCases[] = {
    {"system.reg is a FIFO (test run)", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Prefix() / "system.reg", b);
       return Lines{"--prefix", w.Prefix().string()};
     },
     2, "system.reg: cannot open: it is not a regular file but a FIFO"},
    {"user.reg is a FIFO (real run)", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Prefix() / "user.reg", b);
       return Lines{"--real", "--prefix", w.Prefix().string()};
     },
     2, "user.reg: cannot open: it is not a regular file but a FIFO"},
    {"system.reg is a device", Blocker::kEndlessDevice,
     [](World& w, Blocker b) {
       PutInPlace(w.Prefix() / "system.reg", b);
       return Lines{"--prefix", w.Prefix().string()};
     },
     2, "system.reg: cannot open: it is not a regular file but a device"},
    {"the Wine server's name file is a FIFO (real run)", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Prefix() / "wineserver", b);
       return Lines{"--real", "--prefix", w.Prefix().string()};
     },
     0, ""},
    {"the Wine server's name file is a device (real run)", Blocker::kEndlessDevice,
     [](World& w, Blocker b) {
       PutInPlace(w.Prefix() / "wineserver", b);
       return Lines{"--real", "--prefix", w.Prefix().string()};
     },
     0, ""},
    {"another program's menu file is a FIFO", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Home() / ".config/menus/applications-merged/wine-Programs-Other-Other.menu", b);
       return Lines{"--real", "--prefix", w.Prefix().string()};
     },
     0, ""},
    {"a shortcut's desktop entry is a FIFO", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Home() / ".local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop", b);
       return Lines{"--prefix", w.Prefix().string()};
     },
     0, ""},
    {"SYSTEM.DAT is a FIFO (test run)", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Drive() / "WINDOWS/SYSTEM.DAT", b);
       return Lines{"--drive", w.Drive().string()};
     },
     2, "SYSTEM.DAT: cannot open: it is not a regular file but a FIFO"},
    {"USER.DAT is a FIFO (real run)", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Drive() / "WINDOWS/USER.DAT", b);
       return Lines{"--real", "--drive", w.Drive().string()};
     },
     2, "USER.DAT: cannot open: it is not a regular file but a FIFO"},
    {"MSDOS.SYS is a FIFO", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Drive() / "MSDOS.SYS", b);
       return Lines{"--drive", w.Drive().string()};
     },
     2, "MSDOS.SYS: cannot open: it is not a regular file but a FIFO"},
    {"a prefix manager's file is a FIFO", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.Home() / ".local/share/bottles/bottles/Quorel/bottle.yml", b);
       fs::create_directories(w.Home() / ".local/share/bottles/bottles/Quorel/drive_c");
       return Lines{"--list"};
     },
     0, ""},
    {"the undo record is a FIFO (--undo)", Blocker::kFifo,
     [](World& w, Blocker b) {
       const fs::path record = w.RealRunRecord();
       PutInPlace(record / "record", b);
       return Lines{"--undo", record.string()};
     },
     2, "record: cannot open: it is not a regular file but a FIFO"},
    {"the undo record is a FIFO (--list-undo)", Blocker::kFifo,
     [](World& w, Blocker b) {
       PutInPlace(w.RealRunRecord() / "record", b);
       return Lines{"--list-undo"};
     },
     0, ""},
    {"a copy in the undo record is a FIFO", Blocker::kFifo,
     [](World& w, Blocker b) {
       const fs::path record = w.RealRunRecord();
       PutInPlace(FirstCopyIn(record), b);
       return Lines{"--undo", record.string()};
     },
     2, "cannot open: it is not a regular file but a FIFO"},
    // A copy is never read through a link, so not from the device either.
    {"a copy in the undo record is a link to a device", Blocker::kEndlessDevice,
     [](World& w, Blocker b) {
       const fs::path record = w.RealRunRecord();
       PutInPlace(FirstCopyIn(record), b);
       return Lines{"--undo", record.string()};
     },
     2, "cannot open: Too many levels of symbolic links"},
};

TEST(NonBlockingInput, NothingInPlaceOfAnInputFileMakesACommandWait) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    World world;
    const Lines arguments = c.arrange(world, c.blocker);
    CommandResult run;
    try {
      run = RunGuarded(arguments);
    } catch (const std::runtime_error& waited) {
      ADD_FAILURE() << waited.what();
      continue;
    }
    EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(run.err);
    if (*c.message == '\0') continue;
    ASSERT_EQ(run.err.size(), 1u) << ::testing::PrintToString(run.err);
    EXPECT_NE(run.err[0].find(c.message), std::string::npos) << run.err[0];
  }
}

}  // namespace
