#include "file/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Only a regular file named exactly as a temporary file of this path is
// taken for a leftover; those of other files, near misses, folders and links
// stay, and so does what a link leads to.
TEST(AtomicFile, RemovesOnlyItsOwnLeftovers) {
  TempPrefix folder;
  const fs::path path = folder.Folder() / "system.reg";
  std::ofstream(path) << "hive";
  const char* const leftovers[] = {".system.reg.Ab12Cd", ".system.reg.zzzzzz", ".system.reg.000000"};
  const char* const others[] = {
      ".system.reg.Ab12C",  ".system.reg.Ab12Cd7", ".system.reg.Ab-2Cd", ".system.reg.Ab 2Cd",
      ".system.reg.",       "system.reg.Ab12Cd",   ".System.reg.Ab12Cd", ".user.reg.Ab12Cd",
      "..system.reg.Ab12Cd", ".system.reg.Ab12Cd.tmp", ".system.regXAb12Cd"};
  for (const char* name : leftovers) folder.AddFile(name);
  for (const char* name : others) folder.AddFile(name);
  folder.AddFolder(".system.reg.Folder/inside");
  folder.AddFile("elsewhere/target", "kept");
  folder.AddLink(".system.reg.Link00", folder.Folder() / "elsewhere/target");

  AtomicFile::RemoveLeftovers(path.string());

  for (const char* name : leftovers) EXPECT_FALSE(folder.Has(name)) << name;
  for (const char* name : others) EXPECT_TRUE(folder.Has(name)) << name;
  EXPECT_TRUE(folder.Has(".system.reg.Folder/inside"));
  EXPECT_TRUE(folder.Has(".system.reg.Link00"));
  EXPECT_EQ(folder.Content("elsewhere/target"), "kept");
  EXPECT_EQ(folder.Content("system.reg"), "hive");
}

// A path that is a link has its temporary file beside the file it leads to.
TEST(AtomicFile, LooksForLeftoversBesideTheFileALinkLeadsTo) {
  TempPrefix folder;
  folder.AddFile("real/user.reg", "hive");
  folder.AddLink("user.reg", folder.Folder() / "real/user.reg");
  folder.AddFile("real/.user.reg.Ab12Cd");
  folder.AddFile(".user.reg.Ab12Cd");

  AtomicFile::RemoveLeftovers((folder.Folder() / "user.reg").string());

  EXPECT_FALSE(folder.Has("real/.user.reg.Ab12Cd"));
  EXPECT_TRUE(folder.Has(".user.reg.Ab12Cd"));
}

}  // namespace
