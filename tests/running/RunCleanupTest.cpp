// One run as every front end starts it: what a refused start leaves, what a
// failed save after an error tells, and what a real run tidies first.
#include "running/RunCleanup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/FailingFileSystem.h"
#include "support/ErrorRecorder.h"
#include "file/AtomicFile.h"
#include "support/HiveTestFiles.h"
#include "support/DemoMachines.h"
#include "support/ReportLines.h"
#include "support/TempFolder.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"

namespace fs = std::filesystem;

namespace {

// Makes `folder` a prefix with the registry traces of every project and of
// two installed copies.
void AddTraceHives(const fs::path& folder) {
  for (const char* hive : {"system.reg", "user.reg"})
    fs::copy_file(FixturePath(std::string("wine-prefix-traces/") + hive), folder / hive);
}

class RunCleanupTest : public ::testing::Test {
 protected:
  RunCleanupTest() { AddTraceHives(Folder()); }

  fs::path Folder() const { return files.Folder(); }
  std::vector<std::string> Run(WinePrefix& prefix, bool testOnly) {
    ReportLines report;
    RunCleanup(prefix, report, errors, testOnly ? RunMode::kTest : RunMode::kReal);
    return report.Lines();
  }

  TempPrefix files;
  ErrorRecorder errors;
};

TEST_F(RunCleanupTest, ARefusedStartChangesAndReportsNothing) {
  struct Refusal {
    const char* what;
    RunMode mode;
    std::function<void(const fs::path&)> obstruct;
  };
  std::unique_ptr<WinePrefix> otherCleanup;
  const Refusal refusals[] = {
      {"another cleanup holds the prefix", RunMode::kReal,
       [&](const fs::path& folder) {
         otherCleanup = std::make_unique<WinePrefix>(folder.string());
         otherCleanup->ClaimForRealRun();
       }},
      {"a hive changed on disk and cannot be read", RunMode::kTest,
       [](const fs::path& folder) { std::ofstream(folder / "user.reg") << "garbage\n"; }},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    TempPrefix folder;
    AddTraceHives(folder.Folder());
    WinePrefix prefix(folder.Folder().string());
    refusal.obstruct(folder.Folder());
    const FolderSnapshot before = Snapshot(folder.Folder());

    ReportLines report;
    EXPECT_THROW(RunCleanup(prefix, report, errors, refusal.mode), RunNotStarted);
    EXPECT_EQ(report.Lines(), std::vector<std::string>{});
    EXPECT_EQ(Snapshot(folder.Folder()), before);
    otherCleanup.reset();
  }
}

// The run ends at a "Path" stored as a number, after the project pass has
// changed system.reg; then the save cannot even begin.
TEST_F(RunCleanupTest, AFailedSaveAfterAnErrorTellsBoth) {
  AppendToFile(Folder() / "user.reg", "\n[Software\\\\QuorelApp1] 1797378399\n\"Path\"=dword:00000001\n");
  FailingFileSystem disk;
  WinePrefix prefix(Folder().string(), disk);
  const FolderSnapshot before = Snapshot(Folder());
  disk.FailStep(1);
  try {
    Run(prefix, false);
    ADD_FAILURE() << "the run went on";
  } catch (const RunNotStarted& error) {
    ADD_FAILURE() << "taken for a refusal: " << error.what();
  } catch (const PlatformError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with("Invalid data type for 'Path'\n")) << message;
    EXPECT_NE(message.find("holds what it held before the run: " + (Folder() / "system.reg").string() +
                           ": cannot create a new file beside it"),
              std::string::npos)
        << message;
  }
  EXPECT_EQ(Snapshot(Folder()), before);
}

// What a save killed part way leaves beside the registry files of either
// kind: see AtomicFileTest for which names count.
TEST(RunCleanupLeftoversTest, ARealRunRemovesWhatAKilledSaveLeft) {
  struct Kind {
    const char* name;
    std::vector<std::string> leftovers;  // in the folder
    std::function<std::unique_ptr<Installation>(const fs::path&)> open;
  };
  const Kind kinds[] = {
      {"Wine prefix", {".system.reg.Ab12Cd", ".user.reg.x0Y9zZ"},
       [](const fs::path& folder) {
         AddTraceHives(folder);
         return std::make_unique<WinePrefix>(folder.string());
       }},
      {"Windows 9x drive", {"WINDOWS/.SYSTEM.DAT.Ab12Cd", "WINDOWS/.USER.DAT.x0Y9zZ"},
       [](const fs::path& folder) {
         fs::create_directory(folder / "WINDOWS");
         for (const char* file : {"SYSTEM.DAT", "USER.DAT"})
           fs::copy_file(FixturePath(std::string("win9x/") + file), folder / "WINDOWS" / file);
         return std::make_unique<Win9xInstallation>(folder.string());
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TempPrefix folder;
    std::unique_ptr<Installation> installation = kind.open(folder.Folder());
    for (const std::string& leftover : kind.leftovers)
      std::ofstream(folder.Folder() / leftover) << "a whole copy, cut short";
    ReportLines report;
    ErrorRecorder errors;

    RunCleanup(*installation, report, errors, RunMode::kTest);
    for (const std::string& leftover : kind.leftovers)
      EXPECT_TRUE(fs::exists(folder.Folder() / leftover)) << leftover;
    RunCleanup(*installation, report, errors, RunMode::kReal);
    for (const std::string& leftover : kind.leftovers)
      EXPECT_FALSE(fs::exists(folder.Folder() / leftover)) << leftover;
  }
}

}  // namespace

namespace {

// Wherever writing the undo record fails (a full disk, no access), the real
// run changes nothing, says why, and leaves no part of a record behind.
TEST(RunCleanupRecordTest, ARealRunWhoseRecordCannotBeWrittenChangesNothing) {
  TempFolder work;
  MakeDemoPrefix(work.Folder() / "prefix");
  const fs::path records = work.Folder() / "state/quorel-cleanup";
  WinePrefix prefix((work.Folder() / "prefix").string());
  const FolderSnapshot before = Snapshot(work.Folder() / "prefix");
  ErrorRecorder errors;

  int step = 1;
  for (;; step = step < 12 ? step + 1 : step * 2) {
    SCOPED_TRACE("step " + std::to_string(step) + " fails");
    FailingFileSystem disk(step);
    UndoRecording undo{records.string(), &disk, {}, std::chrono::system_clock::now};
    ReportLines report;
    try {
      RunCleanup(prefix, report, errors, RunMode::kReal, &undo);
      break;  // no step failed: the record was written whole
    } catch (const RunNotStarted& refusal) {
      EXPECT_NE(std::string(refusal.what()).find("undo record"), std::string::npos) << refusal.what();
    } catch (const PlatformError&) {
      break;  // the record was written whole; a line the run added to it failed
    }
    EXPECT_EQ(report.Lines(), std::vector<std::string>{});
    EXPECT_EQ(Snapshot(work.Folder() / "prefix"), before);
    EXPECT_TRUE(!fs::exists(records) || fs::is_empty(records));
  }
  EXPECT_GT(step, 12);
  EXPECT_NE(Snapshot(work.Folder() / "prefix"), before);
}

}  // namespace
