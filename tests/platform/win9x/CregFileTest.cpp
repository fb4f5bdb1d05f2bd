// Reading the two Windows Me hives: the tree is the one libcreg reads, and
// saving without a change gives the file back byte for byte.
#include <gtest/gtest.h>

#include "file/AtomicFile.h"
#include "win9x/CregFile.h"
#include "support/FailingFileSystem.h"
#include "support/CregTestFiles.h"
#include "support/HiveTestFiles.h"
#include "support/TempFolder.h"
#include "PlatformError.h"

namespace {

// The parameter is the name of a hive in the test data folder.
class CregFileTest : public testing::TestWithParam<const char*> {};

TEST_P(CregFileTest, ReadsWhatLibcregReadsAndSavesTheSameBytes) {
  const std::string path = Win9xDataPath(GetParam());
  const CregImage hive = LoadCregFile(path);
  // Two independent readers are compared, so an error in the reader cannot hide behind its own
  // output.
  EXPECT_EQ(Dump(hive), LibcregDump(path));

  TempFolder folder;
  const std::string copy = folder.Folder().string() + "/" + GetParam();
  SaveCregFile(hive, copy);
  // Comparing bytes instead of trees also covers free space and header fields.
  EXPECT_EQ(ReadFile(copy), ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(WindowsMe, CregFileTest, testing::Values("SYSTEM.DAT", "USER.DAT"));

TEST(CregFileErrorTest, NamesTheFileThatCannotBeRead) {
  TempFolder folder;
  const std::string missing = folder.Folder().string() + "/SYSTEM.DAT";
  try {
    LoadCregFile(missing);
    FAIL() << "a missing file loaded";
  } catch (const PlatformError& error) {
    // The end of the message is the system's own text for a missing file.
    EXPECT_EQ(std::string(error.what()), missing + ": cannot open: No such file or directory");
  }
}

TEST(CregFileErrorTest, AFailedSaveLeavesTheOldFile) {
  TempFolder folder;
  const std::string path = folder.AddFile("USER.DAT", ReadFile(Win9xDataPath("USER.DAT"))).string();
  CregImage hive = LoadCregFile(path);
  // The image must differ from the file on disk; otherwise a save that had replaced it would pass
  // the comparison below.
  hive.DeleteKey(hive.SubKeys(CregImage::kRoot).front());
  FailingFileSystem failingWrite(2);
  EXPECT_THROW(SaveCregFile(hive, path, failingWrite), PlatformError);
  EXPECT_EQ(ReadFile(path), ReadFile(Win9xDataPath("USER.DAT")));
  // The listing must hold just this one name, so a temporary file left behind by the failed save
  // is noticed too.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"USER.DAT"});
}

}  // namespace
