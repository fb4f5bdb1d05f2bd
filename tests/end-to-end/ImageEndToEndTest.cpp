// quorel-clean --image on the demo drive as a virtual machine's disk image,
// in each format, checked with engines that did not write it: qemu-img reads
// the image, the mtools copy its files out, fsck.fat checks its FAT, and
// libcreg reads its registry files. What a run of the image does is what a
// run of the same drive as a folder does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "support/CregTestFiles.h"
#include "support/DemoMachines.h"
#include "support/StateFolder.h"
#include "support/TempFolder.h"
#include "win9x/CregFile.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// The partition make-demo-image lays out: from sector 63.
constexpr off_t kPartitionStart = 63 * 512;

CommandResult Tool(const Lines& argv) {
  for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/sbin/"}) {
    if (access((folder + argv[0]).c_str(), X_OK) != 0) continue;
    Lines full = argv;
    full[0] = folder + argv[0];
    return RunProgram(full);
  }
  throw std::runtime_error(argv[0] + " is not installed");
}

// The demo drive as a disk image in one format, and what engines of others
// make of it.
class DemoImage {
 public:
  explicit DemoImage(const std::string& format) : format_(format), image_(holder_.Folder() / "disk.img") {
    setenv("CREG_ADD_TRACES", CREG_ADD_TRACES_PATH, 1);
    CommandResult made = RunProgram({std::string(SOURCE_DIR) + "/scripts/make-demo-image",
                                     image_.string(), format});
    if (made.status != 0) throw std::runtime_error("make-demo-image failed");
    format_ = format == "vpc-fixed" ? "vpc" : format;
  }

  const fs::path& Image() const { return image_; }
  Lines Where() const { return {"--image", image_.string()}; }

  // The disk, raw, as qemu-img reads it.
  fs::path Raw() const {
    const fs::path raw = holder_.Folder() / "view.raw";
    fs::remove(raw);
    EXPECT_EQ(Tool({"qemu-img", "convert", "-f", format_, "-O", "raw", image_, raw}).status, 0);
    return raw;
  }
  // The drive's files, as the mtools copy them out into `folder`.
  void CopyOut(const fs::path& folder) const {
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EQ(Mtools({"mcopy", "-s", "-m", "-n", "c:/", folder.string() + "/"}).status, 0);
  }
  // Each file's and folder's FAT attributes, and its 8.3 name, long name
  // and time, as the mtools list them; in no order, as a file put back
  // takes a new place in its folder.
  Lines Listing() const {
    Lines listing = Mtools({"mattrib", "-/", "c:/"}).out;
    // A folder made anew, and a registry file saved, get a time of their own.
    const std::regex ownTime("^(.*<DIR>|(SYSTEM|USER) +DAT +[0-9]+) +[0-9-]+ +[0-9:]+");
    for (const std::string& line : Mtools({"mdir", "-/", "-a", "c:/"}).out)
      if (!line.empty()) listing.push_back(std::regex_replace(line, ownTime, "$1"));
    std::sort(listing.begin(), listing.end());
    return listing;
  }
  // fsck.fat's verdict on the FAT partition; empty when it finds nothing.
  std::string FsckProblems() const {
    const fs::path raw = Raw();
    const fs::path partition = holder_.Folder() / "partition.raw";
    {
      std::ifstream in(raw, std::ios::binary);
      in.seekg(kPartitionStart);
      std::ofstream out(partition, std::ios::binary);
      out << in.rdbuf();
    }
    CommandResult checked = Tool({"fsck.fat", "-n", partition});
    return checked.status == 0 ? "" : Joined(checked.out) + Joined(checked.err);
  }
  // qemu-img's check of the image file; empty when it finds nothing.
  std::string ImageProblems() const {
    CommandResult checked = Tool({"qemu-img", "check", "-f", format_, image_});
    return checked.status == 0 || checked.status == 63 ? "" : Joined(checked.out) + Joined(checked.err);
  }
  // What identifies the disk to its virtual machine: a VDI's four UUIDs; a
  // VMDK's descriptor but its content ID (CID), which every write changes;
  // a VHD's footer (and its copy ahead of a dynamic disk), with its UUID; the
  // first sector of the others.
  std::string Identity() const {
    const std::string bytes = ReadFile(image_);
    if (format_ == "vdi") return bytes.substr(0x188, 4 * 16);
    if (format_ == "vmdk") {
      std::string descriptor = bytes.substr(512, 1024);
      return std::regex_replace(descriptor.substr(0, descriptor.find('\0')), std::regex("CID=[0-9a-f]+"), "");
    }
    return bytes.substr(0, 512) + (format_ == "vpc" ? bytes.substr(bytes.size() - 512) : "");
  }
  // Work folders of ours left beside the image.
  Lines Leftovers() const {
    Lines left;
    for (const auto& entry : fs::directory_iterator(holder_.Folder()))
      if (entry.path().filename().string().starts_with(".disk.img.quorel-")) left.push_back(entry.path());
    return left;
  }

 private:
  static std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  const CommandResult& Mtools(const Lines& argv) const {
    const fs::path raw = Raw();
    const fs::path config = holder_.Folder() / "mtoolsrc";
    std::ofstream(config) << "drive c: file=\"" << raw.string() << "\" partition=1\n";
    setenv("MTOOLSRC", config.c_str(), 1);
    last_ = Tool(argv);
    unsetenv("MTOOLSRC");
    return last_;
  }

  TempFolder holder_;
  std::string format_;
  fs::path image_;
  mutable CommandResult last_;
};

// The registry files of a drive copied out, as libcreg reads them, sorted;
// and its other files.
struct DriveContent {
  std::string system, user;
  FolderSnapshot files;
  bool operator==(const DriveContent&) const = default;
};

DriveContent ContentOf(const fs::path& drive) {
  DriveContent content;
  for (auto [hive, dump] : {std::pair{"WINDOWS/SYSTEM.DAT", &content.system},
                            std::pair{"WINDOWS/USER.DAT", &content.user}}) {
    const std::string path = (drive / hive).string();
    *dump = SortedDump(CregExportDump(path));
    EXPECT_EQ(LibcregDump(path), Dump(LoadCregFile(path))) << hive;
  }
  for (auto& [path, state] : Snapshot(drive)) {
    if (path.ends_with(".DAT")) continue;
    state.modified = {};  // a copy's folders get the time it was made
    content.files[path] = state;
  }
  return content;
}

class ImageFormatTest : public ::testing::TestWithParam<const char*> {
 protected:
  ImageFormatTest() : image(GetParam()) {}

  TempFolder work;
  DemoImage image;
};

INSTANTIATE_TEST_SUITE_P(Formats, ImageFormatTest,
                         ::testing::Values("raw", "qcow2", "vpc", "vpc-fixed", "vdi", "vmdk"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name == "vpc-fixed" ? std::string("vpcFixed") : name;
                         });

TEST_P(ImageFormatTest, TestRunReportsWhatTheDriveAsAFolderReportsAndChangesNothing) {
  const std::string before = ReadFile(image.Image());
  CommandResult run = RunQuorelClean(image.Where());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Lines{});
  EXPECT_EQ(run.out, GoldenReport("win9x-demo-test-run.txt"));
  EXPECT_EQ(ReadFile(image.Image()), before);
  EXPECT_EQ(image.Leftovers(), Lines{});
}

// A real run, then the undo it names.
TEST_P(ImageFormatTest, RealRunDoesWhatARunOfTheDriveAsAFolderDoesAndUndoGivesAllBack) {
  StateFolder state;
  const fs::path folder = work.Folder() / "folder";
  image.CopyOut(folder);
  const DriveContent before = ContentOf(folder);
  const Lines listing = image.Listing();
  const std::string identity = image.Identity();
  CommandResult asFolder = RunQuorelClean({"--real", "--no-undo", "--drive", folder.string()});
  ASSERT_EQ(asFolder.status, 0) << ::testing::PrintToString(asFolder.err);

  CommandResult real = RunQuorelClean({"--real", "--image", image.Image().string()});
  ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
  ASSERT_GE(real.out.size(), 2u);
  EXPECT_EQ(Lines(real.out.begin(), real.out.end() - 2), asFolder.out);
  EXPECT_EQ(image.ImageProblems(), "");
  EXPECT_EQ(image.FsckProblems(), "");
  EXPECT_EQ(image.Identity(), identity);
  const fs::path after = work.Folder() / "after";
  image.CopyOut(after);
  EXPECT_EQ(ContentOf(after), ContentOf(folder));
  // Written anew, the registry files keep what Windows set on them.
  const Lines cleaned = image.Listing();
  for (const char* hive : {"  A  SHR     C:/WINDOWS/SYSTEM.DAT", "  A  SHR     C:/WINDOWS/USER.DAT"})
    EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), hive), cleaned.end()) << hive;
  EXPECT_EQ(image.Leftovers(), Lines{});
  CommandResult again = RunQuorelClean(image.Where());
  for (const std::string& line : again.out) EXPECT_FALSE(line.starts_with("    C:")) << line;

  // The files come back with their long and 8.3 names, attributes and
  // times, and the registry with every key and value.
  const std::string record = real.out.back().substr(real.out.back().rfind(' ') + 1);
  CommandResult undo = RunQuorelClean({"--undo", record});
  ASSERT_EQ(undo.status, 0) << ::testing::PrintToString(undo.err);
  image.CopyOut(after);
  EXPECT_EQ(ContentOf(after), before);
  EXPECT_EQ(image.Listing(), listing);
  EXPECT_EQ(image.FsckProblems(), "");
  EXPECT_EQ(image.ImageProblems(), "");
  EXPECT_EQ(image.Identity(), identity);
}

// Asks whether anyone holds a lock on the file, without taking one: polling
// with qemu-img would itself lock the image and could make the server fail.
bool SomeoneLocks(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool locked = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return locked;
}

// A running machine's qemu holds a write lock on its image; qemu-nbd serving
// the image holds the same one.
TEST(ImageEndToEnd, AnImageInUseIsRefusedAndNothingChanges) {
  DemoImage image("qcow2");
  TempFolder sockets;
  const std::string before = ReadFile(image.Image());
  ChildProcess server({"/usr/bin/qemu-nbd", "-k", (sockets.Folder() / "nbd").string(), "-f", "qcow2",
                       image.Image().string()});
  // Until the server holds the image's lock; on a loaded machine that may take seconds.
  bool locked = false;
  for (const auto start = std::chrono::steady_clock::now();
       !locked && std::chrono::steady_clock::now() - start < std::chrono::minutes(2);) {
    ASSERT_FALSE(server.Ended()) << "qemu-nbd ended: " << server.Err();
    locked = SomeoneLocks(image.Image());
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(locked) << "qemu-nbd did not lock the image within two minutes";

  CommandResult real = RunQuorelClean({"--real", "--image", image.Image().string()});
  EXPECT_EQ(real.status, 2);
  ASSERT_EQ(real.err.size(), 1u) << ::testing::PrintToString(real.err);
  EXPECT_NE(real.err[0].find("is in use by a running virtual machine"), std::string::npos) << real.err[0];
  server.Kill();
  EXPECT_EQ(ReadFile(image.Image()), before);
  EXPECT_EQ(image.Leftovers(), Lines{});
}

// Killed anywhere, a real run leaves the image as it was or as a finished
// run leaves it; the next run clears what the killed one left beside it.
TEST(ImageEndToEnd, AKilledRunLeavesTheImageAsItWasOrAsTheFinishedRunLeavesIt) {
  DemoImage image("vdi");
  TempFolder work;
  const std::string original = ReadFile(image.Image());
  const fs::path finished = work.Folder() / "finished";
  {
    const fs::path folder = work.Folder() / "folder";
    image.CopyOut(folder);
    ASSERT_EQ(RunQuorelClean({"--real", "--no-undo", "--drive", folder.string()}).status, 0);
    fs::rename(folder, finished);
  }
  const DriveContent cleaned = ContentOf(finished);
  const fs::path copy = work.Folder() / "copy.img";
  fs::copy_file(image.Image(), copy);

  // Kills spread over the time a whole run takes here, and past it; the last
  // run is not killed, as on a loaded machine one may take longer than any.
  fs::copy_file(copy, image.Image(), fs::copy_options::overwrite_existing);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunQuorelClean({"--real", "--no-undo", "--image", image.Image().string()}).status, 0);
  const auto whole = std::chrono::steady_clock::now() - start;
  constexpr int kLastStep = 12;
  int unchanged = 0, done = 0;
  for (int step = 0; step <= kLastStep; ++step) {
    const auto delay = whole * step / 8;
    fs::copy_file(copy, image.Image(), fs::copy_options::overwrite_existing);
    ChildProcess run({QUOREL_CLEAN_PATH, "--real", "--no-undo", "--image", image.Image().string()},
                     ChildProcess::Output::kDiscard);
    if (step == kLastStep) {
      EXPECT_EQ(run.Wait(), 0);
    } else {
      std::this_thread::sleep_for(delay);
      run.Kill();
    }
    if (ReadFile(image.Image()) == original) {
      ++unchanged;
    } else {
      ++done;
      EXPECT_EQ(image.ImageProblems(), "") << step;
      EXPECT_EQ(image.FsckProblems(), "") << step;
      const fs::path after = work.Folder() / "after";
      image.CopyOut(after);
      EXPECT_EQ(ContentOf(after), cleaned) << step;
    }
  }
  EXPECT_GT(unchanged, 0);
  EXPECT_GT(done, 0);
  EXPECT_EQ(RunQuorelClean(image.Where()).status, 0);
  EXPECT_EQ(image.Leftovers(), Lines{});
}

// sfdisk names the partitions of "win98-2" "win98-2p1", of "disk.img" "disk.img1".
TEST(ImageEndToEnd, AnImageWhoseNameEndsInADigitIsRead) {
  DemoImage image("raw");
  const fs::path renamed = image.Image().parent_path() / "win98-2";
  fs::rename(image.Image(), renamed);
  CommandResult run = RunQuorelClean({"--image", renamed.string(), "--partition", "1"});
  EXPECT_EQ(run.status, 0) << ::testing::PrintToString(run.err);
  EXPECT_EQ(run.out, GoldenReport("win9x-demo-test-run.txt"));
}

TEST(ImageEndToEnd, WhatIsNoWindows9xDiskImageIsRefused) {
  TempFolder work;
  const fs::path text = work.AddFile("notes.txt", "not a disk");
  const fs::path empty = work.Folder() / "empty.img";
  fs::resize_file(work.AddFile("empty.img", ""), 1 << 20);
  for (const Lines& where : {Lines{"--image", text.string()}, Lines{"--image", empty.string()},
                             Lines{"--image", (work.Folder() / "missing.img").string()},
                             Lines{"--image", work.Folder().string()},
                             Lines{"--image", empty.string(), "--partition", "2"}}) {
    CommandResult run = RunQuorelClean(where);
    EXPECT_EQ(run.status, 2) << where[1];
    ASSERT_EQ(run.err.size(), 1u) << ::testing::PrintToString(run.err);
    EXPECT_EQ(run.err[0].find(".quorel-"), std::string::npos) << run.err[0];
  }
  EXPECT_EQ(work.Entries(), (Lines{"empty.img", "notes.txt"}));
}

}  // namespace
