/*
 * Drives the engine's registry removal directly, without a full clean-up run. A test starts a run
 * mode, points the engine's registry cursor at a key where needed, calls one of the removal
 * methods and compares the report with the registry that is left. Names are taken relative to the
 * open key, while the report prints them in full from the root key.
 */
#include <gtest/gtest.h>

#include "engine/CleanUpObj.h"
#include "support/EngineCursor.h"
#include "support/ErrorRecorder.h"
#include "support/ReportLines.h"
#include "support/TestMachine.h"

namespace {

using Lines = std::vector<std::string>;

class RegistryRemovalTest : public ::testing::Test {
 protected:
  RegistryRemovalTest() : engine(machine, errors) {
    AddKey(machine, HKEY_CURRENT_USER, "Software\\Ostrel Blue Pike\\Wavecrest\\Window");
    AddKey(machine, HKEY_CURRENT_USER, "Software\\Wine");
    SetString(machine, HKEY_CURRENT_USER, "Software\\Quorel", "Quorel App Key", "QuorelApp1");
  }

  // The report after the opening lines.
  Lines Items() const {
    // A test run opens with two lines and a real run with one. The count depends on testOnly, so
    // Start has to come before this.
    Lines lines = memo.Lines();
    lines.erase(lines.begin(), lines.begin() + (testOnly ? 2 : 1));
    return lines;
  }
  // Some tests call this once per round and then expect that round's lines alone, so Prepare has
  // to begin the report anew.
  void Start(bool test) {
    testOnly = test;
    engine.Prepare(&memo, test ? RunMode::kTest : RunMode::kReal, DataFiles::kRemove);
  }

  TestMachine machine;
  ErrorRecorder errors;
  ReportLines memo;
  // Declared after machine, errors and memo, which therefore exist before the engine is built and
  // outlive it.
  TRegClean engine;
  bool testOnly = true;
};

TEST_F(RegistryRemovalTest, KeyPathClimbsThroughEmptiedParents) {
  Start(false);
  // The final backslash is accepted and not printed. Wavecrest goes with its Window subkey in one
  // line; that empties Ostrel Blue Pike, which follows. Software still holds other keys, so the
  // climb ends.
  engine.RemoveKeyPath("Software\\Ostrel Blue Pike\\Wavecrest\\");
  EXPECT_EQ(Items(), (Lines{"Removing key: HKEY_CURRENT_USER\\Software\\Ostrel Blue Pike\\Wavecrest",
                            "Removing key: HKEY_CURRENT_USER\\Software\\Ostrel Blue Pike"}));
  EXPECT_FALSE(HasKey(machine, HKEY_CURRENT_USER, "Software\\Ostrel Blue Pike"));
  EXPECT_TRUE(HasKey(machine, HKEY_CURRENT_USER, "Software\\Wine"));
}

TEST_F(RegistryRemovalTest, KeyPathInATestRunReportsOnlyTheKey) {
  Start(true);
  engine.RemoveKeyPath("Software\\Ostrel Blue Pike\\Wavecrest\\");
  // The parent still has its subkey when nothing is deleted, so there is no emptied parent to
  // report.
  EXPECT_EQ(Items(), (Lines{"Key to remove: HKEY_CURRENT_USER\\Software\\Ostrel Blue Pike\\Wavecrest"}));
  EXPECT_TRUE(HasKey(machine, HKEY_CURRENT_USER, "Software\\Ostrel Blue Pike\\Wavecrest\\Window"));
}

TEST_F(RegistryRemovalTest, ParentWithAValueStopsTheClimb) {
  // The empty name is the key's default value, which must stop the climb like a named one.
  for (const char* valueName : {"Setting", ""}) {
    SCOPED_TRACE(valueName);
    SetString(machine, HKEY_CURRENT_USER, "Software\\Vendor\\Suite", valueName, "kept");
    AddKey(machine, HKEY_CURRENT_USER, "Software\\Vendor\\Suite\\App");
    Start(false);
    engine.RemoveKeyPath("Software\\Vendor\\Suite\\App");
    EXPECT_EQ(Items(), (Lines{"Removing key: HKEY_CURRENT_USER\\Software\\Vendor\\Suite\\App"}));
    EXPECT_TRUE(HasKey(machine, HKEY_CURRENT_USER, "Software\\Vendor\\Suite"));
    // Without this the "Setting" value would still be there in the second round and would stop the
    // climb in place of the default value.
    machine.registry.CurrentUser().FindSubKey(u"Software")->DeleteSubKey(u"Vendor");
  }
}

TEST_F(RegistryRemovalTest, ClimbNeverLeavesTheStartingKey) {
  AddKey(machine, HKEY_CURRENT_USER, "Software\\Lone\\App");
  Start(false);
  // The climb starts from a name relative to this open key: Lone\App, then Lone, and no further.
  ASSERT_TRUE(EngineCursor::Of(engine).OpenKey("Software\\"));
  engine.RemoveKeyPath("Lone\\App");
  EXPECT_EQ(Items(), (Lines{"Removing key: HKEY_CURRENT_USER\\Software\\Lone\\App",
                            "Removing key: HKEY_CURRENT_USER\\Software\\Lone"}));
  EXPECT_TRUE(HasKey(machine, HKEY_CURRENT_USER, "Software"));
}

TEST_F(RegistryRemovalTest, MissingOrAbsoluteNamesWriteNoLine) {
  for (bool test : {true, false}) {
    Start(test);
    engine.RemoveKeyPath("Software\\Missing\\");
    engine.RemoveKey("Software\\Missing");
    // An empty name must not be taken for the open key itself.
    engine.RemoveKey("");
    // Names from registry data must not reach a top-level key from the root.
    engine.RemoveKey("\\Software");
    engine.RemoveKeyPath("\\Software\\Wine");
    engine.RemoveValue("Missing");
    EXPECT_EQ(Items(), Lines{});
  }
  EXPECT_TRUE(HasKey(machine, HKEY_CURRENT_USER, "Software\\Wine"));
}

TEST_F(RegistryRemovalTest, ValueLineIsGluedToAPathWithoutTrailingBackslash) {
  Start(false);
  ASSERT_TRUE(EngineCursor::Of(engine).OpenKey("Software\\Quorel"));
  engine.RemoveValue("Quorel App Key");
  // The line is the path as it was opened followed by the value's name, with nothing put between
  // them. The next test opens the key with a final backslash and gets one in the line.
  EXPECT_EQ(Items(), (Lines{"Removing value: HKEY_CURRENT_USER\\Software\\QuorelQuorel App Key"}));
  EXPECT_FALSE(EngineCursor::Of(engine).ValueExists("Quorel App Key"));
}

TEST_F(RegistryRemovalTest, TestRunValueLineKeepsTheValue) {
  Start(true);
  ASSERT_TRUE(EngineCursor::Of(engine).OpenKey("Software\\Quorel\\"));
  engine.RemoveValue("Quorel App Key");
  EXPECT_EQ(Items(), (Lines{"Value to remove: HKEY_CURRENT_USER\\Software\\Quorel\\Quorel App Key"}));
  EXPECT_TRUE(EngineCursor::Of(engine).ValueExists("Quorel App Key"));
}

// Inside a section the heading says what is done, so a key line is just its indented path and a
// value line is marked by the word "value".
TEST_F(RegistryRemovalTest, LinesInsideASectionAreIndented) {
  AddKey(machine, HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Class\\Modem\\0000");
  SetString(machine, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\Help", "Quorel.hlp", "C:\\q");
  Start(false);
  TRegistry& reg = EngineCursor::Of(engine);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  engine.BeginKeySection();
  ASSERT_TRUE(reg.OpenKey("System\\CurrentControlSet\\Services\\Class\\"));
  // Modem is left empty by this but gets no line: unlike RemoveKeyPath, this method does not
  // climb.
  engine.RemoveKey("Modem\\0000");
  // Back to the root key, so that the next name is not looked for below Class.
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows\\Help\\"));
  engine.RemoveValue("Quorel.hlp");
  engine.EndSection();
  EXPECT_EQ(Items(),
            (Lines{"Removing keys:",
                   "    HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\Modem\\0000",
                   "    value HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help\\Quorel.hlp"}));
}

}  // namespace
