#include <gtest/gtest.h>

#include "support/CleanUpReport.h"
#include "support/TestMachine.h"

namespace {

const std::string kClass = "System\\CurrentControlSet\\Services\\Class\\";

// A machine with devices of projects 0 (Wavecrest) and 2 (Pocketline).
class DeviceScanTest : public ::testing::Test {
 protected:
  DeviceScanTest() {
    // Project 0 through its port name, with a driver key.
    Device("Enum\\Root\\Ports\\0000", "Wavecrest Port (COM3)", "Ports\\0001");
    // Project 0 through a friendly name in other letter case.
    Device("Enum\\Root\\Modem\\0000", "Standard 56K Modem", "Modem\\0000");
    SetString(machine, HKEY_LOCAL_MACHINE, "Enum\\Root\\Modem\\0000", "FriendlyName",
              "ostrel wavecrest #2");
    // Project 2, without a driver value.
    Device("Enum\\Root\\Modem\\0001", "Druma Pocketline Modem", "");
    // Nobody's.
    Device("Enum\\Root\\Modem\\0002", "Standard 56K Modem", "Modem\\0002");
    // Two levels: a device key whose only instance matches, one that keeps an
    // unmatched instance, and one without instances.
    Device("Enum\\SERENUM\\OSW0001\\1&ABC&0", "Ostrel Wavecrest Serial", "Modem\\0003");
    Device("Enum\\SERENUM\\MIX0001\\1&AAA&0", "Pocketline Port", "");
    Device("Enum\\SERENUM\\MIX0001\\1&BBB&0", "Other Serial Device", "");
    AddKey(machine, HKEY_LOCAL_MACHINE, "Enum\\SERENUM\\EMPTY0001");
  }

  void Device(const std::string& path, const std::string& description,
              const std::string& driver) {
    SetString(machine, HKEY_LOCAL_MACHINE, path, "DeviceDesc", description);
    if (!driver.empty()) {
      SetString(machine, HKEY_LOCAL_MACHINE, path, "Driver", driver);
      SetString(machine, HKEY_LOCAL_MACHINE, kClass + driver, "DriverDesc", description);
    }
  }

  Lines Run(bool testOnly) { return RunCleanUp(machine, errors, testOnly); }

  bool Exists(const std::string& path) { return HasKey(machine, HKEY_LOCAL_MACHINE, path); }

  TestMachine machine;
  ErrorRecorder errors;
};

TEST_F(DeviceScanTest, RealRunRemovesMatchingInstancesWithTheirDriverKeys) {
  Lines report = Run(false);
  EXPECT_EQ(KeySection(report, 0),
            (Lines{"    HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\Modem\\0000",
                   "    HKEY_LOCAL_MACHINE\\Enum\\Root\\Modem\\0000",
                   "    HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\Modem\\0003",
                   "    HKEY_LOCAL_MACHINE\\Enum\\SERENUM\\OSW0001\\1&ABC&0",
                   "    HKEY_LOCAL_MACHINE\\Enum\\SERENUM\\OSW0001",
                   "    HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\Ports\\0001",
                   "    HKEY_LOCAL_MACHINE\\Enum\\Root\\Ports\\0000"}));
  EXPECT_EQ(KeySection(report, 1), (Lines{"    None found"}));
  EXPECT_EQ(KeySection(report, 2), (Lines{"    HKEY_LOCAL_MACHINE\\Enum\\Root\\Modem\\0001",
                                          "    HKEY_LOCAL_MACHINE\\Enum\\SERENUM\\MIX0001\\1&AAA&0"}));

  for (const char* gone : {"Enum\\Root\\Ports\\0000", "Enum\\Root\\Modem\\0000",
                           "Enum\\Root\\Modem\\0001", "Enum\\SERENUM\\OSW0001",
                           "Enum\\SERENUM\\MIX0001\\1&AAA&0", "System\\CurrentControlSet\\Services\\Class\\Ports\\0001"})
    EXPECT_FALSE(Exists(gone)) << gone;
  for (const char* kept : {"Enum\\Root\\Modem\\0002", "Enum\\SERENUM\\MIX0001\\1&BBB&0",
                           "Enum\\SERENUM\\EMPTY0001", "System\\CurrentControlSet\\Services\\Class\\Modem\\0002"})
    EXPECT_TRUE(Exists(kept)) << kept;
  EXPECT_TRUE(errors.Messages().empty());
}

TEST_F(DeviceScanTest, TestRunReportsInstancesButNeverTheirDeviceKeys) {
  Lines report = Run(true);
  Lines project0 = KeySection(report, 0);
  EXPECT_EQ(project0.size(), 6u);
  EXPECT_EQ(std::count(project0.begin(), project0.end(),
                       "    HKEY_LOCAL_MACHINE\\Enum\\SERENUM\\OSW0001"),
            0);
  // Nothing was removed, so project 1 finds the shared port again.
  EXPECT_EQ(KeySection(report, 1),
            (Lines{"    HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\Ports\\0001",
                   "    HKEY_LOCAL_MACHINE\\Enum\\Root\\Ports\\0000"}));
  EXPECT_TRUE(Exists("Enum\\SERENUM\\OSW0001\\1&ABC&0"));
  EXPECT_TRUE(Exists("Enum\\Root\\Ports\\0000"));
}

TEST_F(DeviceScanTest, ANonStringDescriptionEndsOnlyTheWalkOfItsRoot) {
  // Walked last in the modem root, by every project.
  SetDword(machine, HKEY_LOCAL_MACHINE, "Enum\\Root\\Modem\\0003", "DeviceDesc", 7);
  Run(false);
  // Every project's walk of the modem root ends there; it is shown once.
  EXPECT_EQ(errors.Messages(), Lines{"Invalid data type for 'DeviceDesc'"});
  // Later roots of the same project and all later projects are still cleaned.
  for (const char* gone : {"Enum\\Root\\Modem\\0000", "Enum\\SERENUM\\OSW0001",
                           "Enum\\Root\\Ports\\0000", "Enum\\Root\\Modem\\0001",
                           "Enum\\SERENUM\\MIX0001\\1&AAA&0"})
    EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(Exists("Enum\\Root\\Modem\\0003"));
}

}  // namespace
