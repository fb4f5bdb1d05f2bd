// A real run killed while it saves the registry files, at its writes to the
// new files, their flushes and renames, on a Wine prefix and on a Windows 9x
// drive: each file on disk is then
// its old bytes or its new ones (which load), never a mix or a file cut
// short. (WineRegistryFileTest and Win9xRegistryFileTest make each step of a save fail in
// turn; this kills a whole process, as a crash or a power cut would end it.)
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "support/DemoMachines.h"
#include "support/KillPoints.h"
#include "support/TempFolder.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"

namespace fs = std::filesystem;

namespace {

// A kind of machine as this test needs it.
struct MachineKind {
  const char* option;  // how quorel-clean is told the folder
  const char* hiveFolder;  // where the registry files are, in the folder
  std::vector<std::string> hives;
  void (*makeLarge)(const fs::path& folder);
  // The bytes of a registry file that a save decides, less what differs
  // from one save to another.
  std::string (*comparable)(const std::string& bytes);
  void (*load)(const fs::path& folder);
};

// The text of a hive with the times of its blocks left out: a save stamps the
// keys it changed with the time of the save.
std::string WithoutTimes(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    if (line.starts_with("#time=")) line = "#time=";
    if (line.starts_with('[')) line = line.substr(0, line.rfind(']') + 1);
    result.append(line).push_back('\n');
    start = end + 1;
  }
  return result;
}

// Whether the temporary file of a save of `hive` (".user.reg.XXXXXX") is in
// `folder`; of any of `hives` when `hive` is empty.
bool SaveUnderWay(const fs::path& folder, const std::vector<std::string>& hives,
                  const std::string& hive = "") {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    for (const std::string& each : hives)
      if ((hive.empty() || hive == each) && name.starts_with("." + each + ".")) return true;
  }
  return false;
}

// The demo prefix with a large payload in both hives, so that saving them
// takes long enough to be interrupted at many points.
void MakeLargeDemoPrefix(const fs::path& folder) {
  MakeDemoPrefix(folder);
  for (const char* hive : {"system.reg", "user.reg"}) {
    std::string payload;
    for (int key = 0; key < 15000; ++key)
      payload += "\n[Software\\\\Payload\\\\Key" + std::to_string(key) +
                 "] 1797378399\n#time=1dd8cee87afdffc\n\"Data\"=\"" + std::string(100, 'p') +
                 "\"\n\"Blob\"=hex:00,01,02,03,04,05,06,07\n";
    AppendToFile(folder / hive, payload);
  }
}

// The demo drive with large values in both registry files, added with
// creg-add-traces.
void MakeLargeDemoDrive(const fs::path& folder) {
  MakeDemoDrive(folder);
  const fs::path traces = folder.parent_path() / "payload.reg";
  std::string payload = "WINE REGISTRY Version 2\n";
  for (int key = 0; key < 300; ++key)
    payload += "\n[Software\\\\Payload\\\\Key" + std::to_string(key) + "]\n\"Data\"=\"" +
               std::string(60000, 'p') + "\"\n";
  AppendToFile(traces, payload);
  for (const char* hive : {"SYSTEM.DAT", "USER.DAT"}) {
    std::vector<std::string> command = {CREG_ADD_TRACES_PATH, (folder / "WINDOWS" / hive).string(),
                                        traces.string()};
    if (std::string(hive) == "USER.DAT") command.push_back(".DEFAULT");
    if (RunProgram(command).status != 0) throw std::runtime_error("creg-add-traces failed");
  }
  fs::remove(traces);
}

const MachineKind kKinds[] = {
    {"--prefix", "", {"system.reg", "user.reg"}, MakeLargeDemoPrefix, WithoutTimes,
     [](const fs::path& folder) { WinePrefix{folder.string()}; }},
    {"--drive", "WINDOWS", {"SYSTEM.DAT", "USER.DAT"}, MakeLargeDemoDrive,
     [](const std::string& bytes) { return bytes; },
     [](const fs::path& folder) { Win9xInstallation{folder.string()}; }},
};

TEST(CrashSafety, ARegistryFileIsTheOldOrTheNewFileWhereverASaveIsKilled) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  for (const MachineKind& kind : kKinds) {
    SCOPED_TRACE(kind.option);
    TempFolder work;
    const fs::path pristine = work.Folder() / "pristine";
    kind.makeLarge(pristine);
    std::map<std::string, std::string> oldText, newText;
    for (const std::string& hive : kind.hives) oldText[hive] = ReadFile(pristine / kind.hiveFolder / hive);

    // One run to the end: what a finished save writes.
    const fs::path folder = work.Folder() / "run";
    const std::vector<std::string> real = {"--real", kind.option, folder.string()};
    const auto fresh = [&] {
      fs::remove_all(folder);
      fs::copy(pristine, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    };
    fresh();
    ASSERT_EQ(RunQuorelClean(real).status, 0);
    EXPECT_NO_THROW(kind.load(folder));
    for (const std::string& hive : kind.hives) {
      newText[hive] = kind.comparable(ReadFile(folder / kind.hiveFolder / hive));
      ASSERT_NE(newText[hive], kind.comparable(oldText[hive])) << hive << " was not changed";
    }

    // The calls that make each new file: a few of its writes and copies,
    // spread over them, its flush and its rename.
    int killedMidWrite = 0;
    for (const std::string& hive : kind.hives) {
      for (const std::string syscall : {"write", "copy_file_range", "fsync", "rename"}) {
        fresh();
        const std::vector<int> calls = CallsOf(syscall, real, work.Folder() / "calls.txt", "/." + hive + ".");
        for (size_t i = 0; i < calls.size(); i += std::max<size_t>(1, calls.size() / 5)) {
          SCOPED_TRACE(hive + ": " + syscall + " " + std::to_string(calls[i]));
          fresh();
          RunKilledAt(syscall, calls[i], real);
          for (const std::string& each : kind.hives) {
            std::string text = ReadFile(folder / kind.hiveFolder / each);
            EXPECT_TRUE(text == oldText[each] || kind.comparable(text) == newText[each])
                << each << " is neither the old file nor the new one (" << text.size() << " bytes)";
            // A save cut off leaves its temporary file behind, and the old file in place.
            if (SaveUnderWay(folder / kind.hiveFolder, kind.hives, each)) {
              ++killedMidWrite;
              EXPECT_EQ(text, oldText[each]) << each;
            }
          }
        }
      }
    }
    EXPECT_GT(killedMidWrite, 0) << "no kill landed while a registry file was being written";
  }
}

}  // namespace
