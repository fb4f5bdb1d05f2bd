#include "image/FatVolume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "PlatformError.h"

namespace {

// MBR partition types of FAT16 and FAT32 file systems.
bool IsFatType(const std::string& type) {
  return type == "1" || type == "4" || type == "6" || type == "b" || type == "c" || type == "e";
}

}  // namespace

int FatVolume::FindPartition(const std::string& rawPath, std::optional<int> asked,
                             const std::string& shownName) {
  ExternalCommand tools;
  const CommandResult listed = tools.Run({"sfdisk", "--json", rawPath});
  const nlohmann::json table = nlohmann::json::parse(listed.output, nullptr, false);
  if (listed.status != 0 || !table.is_object() || !table.contains("partitiontable"))
    throw PlatformError(shownName + ": the disk has no partition table");
  const nlohmann::json& partitions = table["partitiontable"].value("partitions", nlohmann::json::array());
  const std::string device = table["partitiontable"].value("device", "");
  for (const nlohmann::json& partition : partitions) {
    // The node is the disk's path and the number ("disk.img1"; "disk-2p1"
    // where the path ends in a digit).
    const std::string node = partition.value("node", "");
    const size_t digits = node.find_last_not_of("0123456789") + 1;
    if (!node.starts_with(device) || digits == node.size() || node.size() - digits > 2) continue;
    const int number = std::stoi(node.substr(digits));
    const bool fat = IsFatType(partition.value("type", ""));
    if (asked && number == *asked) {
      if (!fat)
        throw PlatformError(shownName + ": partition " + std::to_string(number) +
                            " holds no FAT file system");
      return number;
    }
    if (!asked && fat && number <= 4) return number;
  }
  throw PlatformError(shownName + (asked ? ": the disk has no partition " + std::to_string(*asked)
                                         : ": the disk has no FAT partition"));
}

FatVolume::FatVolume(const std::string& rawPath, int partition, const std::string& configFolder,
                     bool writable) {
  if (partition < 1 || partition > 4)
    throw PlatformError("Only partitions 1 to 4 of a disk are cleaned");
  fd_ = open(rawPath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0) throw PlatformError(rawPath + ": cannot open: " + std::strerror(errno));
  const std::string config = configFolder + "/mtoolsrc";
  std::ofstream(config) << "drive c: file=\"/dev/fd/3\" partition=" << partition << "\n";
  // HOME too: the mtools also read ~/.mtoolsrc.
  mtools_ = ExternalCommand({"MTOOLSRC=" + config, "HOME=" + configFolder});
  mtools_.SetDescriptor3(fd_);
}

FatVolume::~FatVolume() {
  if (fd_ >= 0) close(fd_);
}

std::string FatVolume::OnVolume(const std::string& path) const {
  if (path.find_first_of("*?[") != std::string::npos)
    throw PlatformError("C:\\" + path + ": a name with *, ? or [ is not changed in a disk image");
  return "c:/" + path;
}

void FatVolume::CopyAllTo(const std::string& folder) const {
  mtools_.Check({"mcopy", "-s", "-m", "-n", "-Q", "c:/", folder + "/"}, "Cannot read the drive's files");
}

std::map<std::string, FatVolume::Attributes> FatVolume::AllAttributes() const {
  std::map<std::string, Attributes> attributes;
  std::istringstream lines(mtools_.Check({"mattrib", "-/", "c:/"}, "Cannot read the drive's attributes"));
  // "  A  SHR     C:/WINDOWS/SYSTEM.DAT": the letters, then the path.
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find("C:/");
    if (start == std::string::npos) continue;
    Attributes letters;
    for (char letter : line.substr(0, start))
      if (letter != ' ') letters += letter;
    attributes[line.substr(start + 3)] = letters;
  }
  return attributes;
}

void FatVolume::DeleteFile(const std::string& path) const {
  mtools_.Check({"mdel", OnVolume(path)}, "Cannot delete C:\\" + path);
}

void FatVolume::RemoveFolder(const std::string& path) const {
  mtools_.Check({"mrd", OnVolume(path)}, "Cannot remove C:\\" + path);
}

void FatVolume::MakeFolder(const std::string& path) const {
  mtools_.Check({"mmd", OnVolume(path)}, "Cannot make C:\\" + path);
}

void FatVolume::Move(const std::string& from, const std::string& to) const {
  mtools_.Check({"mmove", OnVolume(from), OnVolume(to)},
                "Cannot rename C:\\" + from + " to C:\\" + to);
}

void FatVolume::PutFile(const std::string& hostPath, const std::string& path) const {
  mtools_.Check({"mcopy", "-o", "-m", "-Q", hostPath, OnVolume(path)}, "Cannot write C:\\" + path);
}

void FatVolume::SetAttributes(const std::string& path, const Attributes& attributes) const {
  std::vector<std::string> command = {"mattrib"};
  for (char letter : std::string("AHRS"))
    command.push_back((attributes.find(letter) != std::string::npos ? "+" : "-") +
                      std::string(1, static_cast<char>(letter - 'A' + 'a')));
  command.push_back(OnVolume(path));
  mtools_.Check(command, "Cannot set the attributes of C:\\" + path);
}
