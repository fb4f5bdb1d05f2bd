// A real run killed while it saves the hives, at many points of the save:
// each hive file on disk is then its old text or its new one (which loads),
// never a mix or a file cut short. (HiveFileTest makes each step of
// a save fail in turn; this kills a whole process, as a crash or a power cut
// would end it.)
#include <chrono>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "PrefixFixture.h"
#include "TempFolder.h"
#include "wine/WinePrefix.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kHives[] = {"system.reg", "user.reg"};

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
// `prefix`; of any hive when `hive` is empty.
bool SaveUnderWay(const fs::path& prefix, const std::string& hive = "") {
  for (const fs::directory_entry& entry : fs::directory_iterator(prefix)) {
    std::string name = entry.path().filename().string();
    for (const char* each : kHives)
      if ((hive.empty() || hive == each) && name.starts_with("." + std::string(each) + "."))
        return true;
  }
  return false;
}

// quorel-clean --real on `prefix`, killed `delay` after a save has begun;
// never killed when `delay` is negative. Returns how long the save took from
// its start to the end of the process, or zero when it was killed or no save
// was seen.
Clock::duration RealRunKilledDuringSave(const fs::path& prefix, Clock::duration delay) {
  ChildProcess run({QUOREL_CLEAN_PATH, "--real", "--prefix", prefix},
                   ChildProcess::Output::kDiscard);
  std::optional<Clock::time_point> saveStart;
  while (!run.Ended()) {
    if (!saveStart && SaveUnderWay(prefix)) saveStart = Clock::now();
    if (saveStart && delay >= Clock::duration::zero() && Clock::now() - *saveStart >= delay) {
      run.Kill();
      return Clock::duration::zero();
    }
  }
  if (run.Wait() != 0) throw std::runtime_error("quorel-clean --real failed");
  return saveStart ? Clock::now() - *saveStart : Clock::duration::zero();
}

// The demo prefix with a large payload in both hives, so that saving them
// takes long enough to be interrupted at many points.
void MakeLargeDemoPrefix(const fs::path& folder) {
  MakeDemoPrefix(folder);
  for (const char* hive : kHives) {
    std::string payload;
    for (int key = 0; key < 15000; ++key)
      payload += "\n[Software\\\\Payload\\\\Key" + std::to_string(key) +
                 "] 1797378399\n#time=1dd8cee87afdffc\n\"Data\"=\"" + std::string(100, 'p') +
                 "\"\n\"Blob\"=hex:00,01,02,03,04,05,06,07\n";
    AppendToFile(folder / hive, payload);
  }
}

TEST(CrashSafety, AHiveIsTheOldOrTheNewFileWhereverASaveIsKilled) {
  TempPrefix work;
  const fs::path pristine = work.Folder() / "pristine";
  MakeLargeDemoPrefix(pristine);
  std::map<std::string, std::string> oldText, newText;
  for (const char* hive : kHives) oldText[hive] = ReadFile(pristine / hive);

  // One run to the end: what a finished save writes, and how long it takes.
  const fs::path reference = work.Folder() / "reference";
  fs::copy(pristine, reference, fs::copy_options::recursive);
  Clock::duration saveTime = RealRunKilledDuringSave(reference, Clock::duration(-1));
  ASSERT_GT(saveTime, Clock::duration::zero());
  EXPECT_NO_THROW(WinePrefix{reference.string()});
  for (const char* hive : kHives) {
    newText[hive] = WithoutTimes(ReadFile(reference / hive));
    ASSERT_NE(newText[hive], WithoutTimes(oldText[hive])) << hive << " was not changed";
  }

  constexpr int kKillPoints = 16;
  int killedMidWrite = 0;
  for (int point = 0; point < kKillPoints; ++point) {
    SCOPED_TRACE("killed " + std::to_string(point) + "/" + std::to_string(kKillPoints) +
                 " of the way through the save");
    const fs::path prefix = work.Folder() / ("run" + std::to_string(point));
    fs::copy(pristine, prefix, fs::copy_options::recursive);
    RealRunKilledDuringSave(prefix, saveTime * point / kKillPoints);

    for (const char* hive : kHives) {
      std::string text = ReadFile(prefix / hive);
      EXPECT_TRUE(text == oldText[hive] || WithoutTimes(text) == newText[hive])
          << hive << " is neither the old file nor the new one (" << text.size() << " bytes)";
      // A save cut off leaves its temporary file behind, and the old file in place.
      if (SaveUnderWay(prefix, hive)) {
        ++killedMidWrite;
        EXPECT_EQ(text, oldText[hive]) << hive;
      }
    }
    fs::remove_all(prefix);
  }
  EXPECT_GT(killedMidWrite, 0) << "no kill landed while a hive was being written";
}

}  // namespace
