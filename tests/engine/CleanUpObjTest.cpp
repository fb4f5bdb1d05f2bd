/*
 * Checks the report TRegClean writes into a ReportLines sink as sections open and close. Prepare
 * comes first: it empties the sink, writes the opening lines and sets the modes on which later
 * headers depend. Beginning a section of another kind closes the one before it, with "None found"
 * if it reported nothing, and EndSection closes the last. Whole lists are compared, so order and
 * extra lines count; without a sink, the registry is checked instead.
 */
#include <gtest/gtest.h>

#include "support/TestMachine.h"
#include "engine/CleanUpObj.h"
#include "support/EngineCursor.h"
#include "support/ErrorRecorder.h"
#include "support/ReportLines.h"

namespace {

using Lines = std::vector<std::string>;

TEST(Prepare, WritesTheOpeningLinesForEachMode) {
  // A test run says nothing about data files, whichever choice is made; only a real run that keeps
  // them adds the line.
  struct Case {
    bool testOnly, removeDataFiles;
    Lines expected;
  } cases[] = {
      {true, true, {"Uninstalling Quorel", "Test only. No registry entries or files will be deleted."}},
      {true, false, {"Uninstalling Quorel", "Test only. No registry entries or files will be deleted."}},
      {false, false, {"Uninstalling Quorel", "Data files will not be removed."}},
      {false, true, {"Uninstalling Quorel"}},
  };
  TestMachine machine;
  ErrorRecorder errors;
  for (const Case& c : cases) {
    ReportLines memo;
    // Must be gone from the expected lines, which shows that Prepare clears the sink.
    memo.Append("left from before");
    TRegClean engine(machine, errors);
    engine.Prepare(&memo, c.testOnly ? RunMode::kTest : RunMode::kReal,
                   c.removeDataFiles ? DataFiles::kRemove : DataFiles::kKeep);
    EXPECT_EQ(memo.Lines(), c.expected) << c.testOnly << c.removeDataFiles;
  }
}

TEST(Sections, HeadersAndNoneFoundLines) {
  TestMachine machine;
  ErrorRecorder errors;
  ReportLines memo;
  TRegClean engine(machine, errors);
  engine.Prepare(&memo, RunMode::kTest, DataFiles::kRemove);
  engine.BeginKeySection();
  engine.BeginKeySection();  // one header for both
  engine.BeginFileSection();
  // With kRemove, data files share the header of ordinary files; with kKeep they get one of their
  // own.
  engine.BeginDataFileSection();  // the same kind: no new header
  engine.EndSection();
  EXPECT_EQ(memo.Lines(), (Lines{"Uninstalling Quorel",
                                 "Test only. No registry entries or files will be deleted.",
                                 "Keys to remove:", "    None found", "Files to delete:",
                                 "    None found"}));
}

TEST(Sections, RealRunAndKeptDataFileHeaders) {
  TestMachine machine;
  ErrorRecorder errors;
  ReportLines memo;
  TRegClean engine(machine, errors);
  engine.Prepare(&memo, RunMode::kReal, DataFiles::kRemove);
  engine.BeginKeySection();
  engine.BeginFileSection();
  engine.BeginKeySection();
  engine.EndSection();
  // Prepare starts the report afresh on the same engine, so the lines compared below are those
  // written since the last Prepare.
  engine.Prepare(&memo, RunMode::kReal, DataFiles::kKeep);
  engine.BeginDataFileSection();
  engine.EndSection();
  engine.Prepare(&memo, RunMode::kTest, DataFiles::kKeep);
  engine.BeginDataFileSection();
  engine.EndSection();
  EXPECT_EQ(memo.Lines(), (Lines{"Uninstalling Quorel",
                                 "Test only. No registry entries or files will be deleted.",
                                 "Files remaning:", "    None found"}));
}

TEST(Sections, ASectionThatFoundSomethingClosesWithoutNoneFound) {
  TestMachine machine;
  ErrorRecorder errors;
  machine.registry.LocalMachine().AddSubKey(u"Enum");
  ReportLines memo;
  TRegClean engine(machine, errors);
  engine.Prepare(&memo, RunMode::kReal, DataFiles::kRemove);
  // RemoveKey works below the current root, so "Enum" is found only after this call.
  EngineCursor::Of(engine).SetRootKey(HKEY_LOCAL_MACHINE);
  engine.BeginKeySection();
  engine.RemoveKey("Enum");
  engine.BeginFileSection();
  engine.EndSection();
  EXPECT_EQ(memo.Lines(), (Lines{"Uninstalling Quorel", "Removing keys:",
                                 "    HKEY_LOCAL_MACHINE\\Enum", "Deleting files:",
                                 "    None found"}));
}

TEST(Sections, WithoutASinkEverythingRunsAndNothingIsWritten) {
  TestMachine machine;
  ErrorRecorder errors;
  // Needs no SetRootKey: after Prepare the engine works below HKEY_CURRENT_USER.
  machine.registry.CurrentUser().AddSubKey(u"Gone");
  TRegClean engine(machine, errors);
  engine.Prepare(nullptr, RunMode::kReal, DataFiles::kRemove);
  engine.BeginKeySection();
  engine.RemoveKey("Gone");
  engine.EndSection();
  EXPECT_EQ(machine.registry.CurrentUser().FindSubKey(u"Gone"), nullptr);
}

}  // namespace
