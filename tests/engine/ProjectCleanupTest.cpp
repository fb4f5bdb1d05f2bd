/*
 * Checks the part of the report that deals with driver files, project by project, and what a real
 * run or a test run leaves of those files. Each test lays out a temporary Windows folder, runs the
 * clean-up and takes one project's file lines out of the report with FileSection. The projects are
 * numbered 0 to 5 and share the two index files, so what project 0 does to them decides what the
 * later sections say.
 */
#include <gtest/gtest.h>

#include "support/TestMachine.h"
#include "support/CleanUpReport.h"
#include "support/TempFolder.h"

namespace {

class ProjectCleanupTest : public ::testing::Test {
 protected:
  ProjectCleanupTest() : machine(prefix.DriveC().string()) {}

  // A drive as Wine lays it out (lower-case "inf"), with project 0's files.
  void AddWindowsFolders() {
    // The names differ in letter case from those the report prints, for example
    // inf/other/oswaline.inf and INF\OTHER\OSWALINE.INF, so files must be found regardless of
    // case.
    prefix.AddFile("drive_c/windows/system32/OSWALINK.VXD");
    prefix.AddFile("drive_c/windows/inf/OSWALINE.INF");
    prefix.AddFile("drive_c/windows/inf/other/oswaline.inf");
    // The contents tell the two index files apart after a rename. DRVDATA has no .OLD file, so
    // both renaming over an existing file and renaming to a free name are covered.
    prefix.AddFile("drive_c/windows/inf/DRVIDX.BIN", "new index");
    prefix.AddFile("drive_c/windows/inf/DRVIDX.OLD", "old index");
    prefix.AddFile("drive_c/windows/inf/DRVDATA.BIN", "new data");
  }

  // Declared before machine, which takes its path on construction.
  TempPrefix prefix;
  TestMachine machine;
  ErrorRecorder errors;
};

TEST_F(ProjectCleanupTest, RealRunDeletesEachCopyAndRenamesTheIndexFilesOnce) {
  AddWindowsFolders();
  Lines report = RunCleanUp(machine, errors, false);
  EXPECT_EQ(FileSection(report, 0),
            (Lines{"    C:\\windows\\system32\\OSWALINK.VXD",
                   "    C:\\windows\\INF\\OSWALINE.INF",
                   "    Renaming C:\\windows\\INF\\DRVIDX.BIN to C:\\windows\\INF\\DRVIDX.OLD",
                   "    Renaming C:\\windows\\INF\\DRVDATA.BIN to C:\\windows\\INF\\DRVDATA.OLD",
                   "    C:\\windows\\INF\\OTHER\\OSWALINE.INF"}));
  // Project 0 has already renamed both .BIN files, so the later projects find nothing to rename.
  for (int project = 1; project < 6; ++project)
    EXPECT_EQ(FileSection(report, project), Lines{"    None found"}) << project;

  EXPECT_FALSE(prefix.Has("drive_c/windows/system32/OSWALINK.VXD"));
  EXPECT_FALSE(prefix.Has("drive_c/windows/inf/OSWALINE.INF"));
  EXPECT_FALSE(prefix.Has("drive_c/windows/inf/other/oswaline.inf"));
  EXPECT_FALSE(prefix.Has("drive_c/windows/inf/DRVIDX.BIN"));
  // The previous .OLD file is replaced, not kept.
  EXPECT_EQ(prefix.Content("drive_c/windows/inf/DRVIDX.OLD"), "new index");
  EXPECT_EQ(prefix.Content("drive_c/windows/inf/DRVDATA.OLD"), "new data");
}

TEST_F(ProjectCleanupTest, TestRunReportsTheIndexFilesForEveryProject) {
  AddWindowsFolders();
  Lines report = RunCleanUp(machine, errors, true);
  const Lines indexLines = {
      "    Rename C:\\windows\\INF\\DRVIDX.BIN to C:\\windows\\INF\\DRVIDX.OLD",
      "    Rename C:\\windows\\INF\\DRVDATA.BIN to C:\\windows\\INF\\DRVDATA.OLD"};
  EXPECT_EQ(FileSection(report, 0),
            (Lines{"    C:\\windows\\system32\\OSWALINK.VXD", "    C:\\windows\\INF\\OSWALINE.INF",
                   indexLines[0], indexLines[1], "    C:\\windows\\INF\\OTHER\\OSWALINE.INF"}));
  // Nothing was renamed, so every later project meets the same two .BIN files and names them
  // again.
  for (int project = 1; project < 6; ++project)
    EXPECT_EQ(FileSection(report, project), indexLines) << project;
  EXPECT_EQ(prefix.Content("drive_c/windows/inf/DRVIDX.OLD"), "old index");
  EXPECT_TRUE(prefix.Has("drive_c/windows/inf/other/oswaline.inf"));
}

TEST_F(ProjectCleanupTest, MissingFoldersAreSkipped) {
  // No INF folder: the system folder is still handled, INF\OTHER is not there.
  prefix.AddFile("drive_c/windows/system32/OSWALINK.VXD");
  Lines report = RunCleanUp(machine, errors, false);
  // No rename lines either, since the index files would be in the missing INF folder.
  EXPECT_EQ(FileSection(report, 0), Lines{"    C:\\windows\\system32\\OSWALINK.VXD"});

  // No Windows folder at all.
  TempPrefix bare;
  TestMachine bareMachine(bare.DriveC().string());
  // Without a Windows folder the run still completes, and all six sections are written.
  report = RunCleanUp(bareMachine, errors, false);
  for (int project = 0; project < 6; ++project)
    EXPECT_EQ(FileSection(report, project), Lines{"    None found"}) << project;
}

}  // namespace
