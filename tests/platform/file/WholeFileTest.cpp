#include "file/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "PlatformError.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A read that waits kills the test process after a minute instead of
// hanging the suite.
class HangGuard {
 public:
  HangGuard() { alarm(60); }
  ~HangGuard() { alarm(0); }
};

using Reader = std::function<std::string(const std::string& path)>;

const std::pair<const char*, Reader> kReaders[] = {
    {"ReadWholeFile", [](const std::string& path) { return ReadWholeFile(path); }},
    {"ReadFileStart", [](const std::string& path) { return ReadFileStart(path, 4); }},
    {"OpenInputFile", [](const std::string& path) {
       close(OpenInputFile(path));
       return std::string("opened");
     }},
};

// Each reader takes a regular file (through a link too) and refuses, at
// once and naming why, anything else that could stand in its place.
TEST(WholeFile, OnlyARegularFileIsReadAndNothingWaits) {
  HangGuard guard;
  TempFolder folder;
  folder.AddFile("file", "bytes");
  folder.AddLink("link", folder.Folder() / "file");
  ASSERT_EQ(mkfifo((folder.Folder() / "fifo").c_str(), 0600), 0);
  folder.AddLink("link-to-fifo", folder.Folder() / "fifo");
  folder.AddLink("device", "/dev/zero");
  folder.AddFolder("folder");
  struct Input {
    const char* name;
    const char* refusal;  // nullptr: read
  };
  const Input inputs[] = {
      {"file", nullptr},
      {"link", nullptr},
      {"fifo", "cannot open: it is not a regular file but a FIFO"},
      {"link-to-fifo", "cannot open: it is not a regular file but a FIFO"},
      {"device", "cannot open: it is not a regular file but a device"},
      {"folder", "cannot open: it is not a regular file but a folder"},
      {"missing", "cannot open: No such file or directory"},
  };
  for (const auto& [readerName, read] : kReaders) {
    for (const Input& input : inputs) {
      SCOPED_TRACE(std::string(readerName) + " " + input.name);
      const std::string path = (folder.Folder() / input.name).string();
      if (input.refusal == nullptr) {
        EXPECT_NE(read(path), "");
        continue;
      }
      try {
        read(path);
        ADD_FAILURE() << "read";
      } catch (const PlatformError& error) {
        EXPECT_EQ(error.what(), path + ": " + input.refusal);
      }
    }
  }
  EXPECT_EQ(ReadWholeFile((folder.Folder() / "file").string()), "bytes");
  EXPECT_EQ(ReadFileStart((folder.Folder() / "file").string(), 3), "byt");
  // Asked not to follow links, a link is refused too.
  EXPECT_THROW(ReadWholeFile((folder.Folder() / "link").string(), O_NOFOLLOW), PlatformError);
}

}  // namespace
