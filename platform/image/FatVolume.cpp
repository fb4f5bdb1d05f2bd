/*
 * Turns calls on a FAT volume into mtools commands and parses the text they print. FindPartition
 * comes first and needs no object; its number goes to the constructor, which opens the disk and
 * writes the configuration that the later commands share. Paths handed in go through OnVolume,
 * which adds the drive letter and refuses wildcards. New folders and files are made inside
 * WithShortName, which steers the 8.3 name the mtools will choose by filling the lower numbers
 * first.
 */
#include "image/FatVolume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "PlatformError.h"

namespace {

// MBR partition types of FAT16 and FAT32 file systems.
bool IsFatType(const std::string& type) {
  return type == "1" || type == "4" || type == "6" || type == "b" || type == "c" || type == "e";
}

// Listing columns are padded with spaces on the right; a column of spaces alone gives an empty
// string, as for a name without an extension.
std::string Trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An entry as `mdir -a` lists it.
struct Listed {
  std::string path;       // by long names, where there are
  std::string shortName;  // "QUOREL~2.LNK"
  bool hasLongName = false;
};

// "Directory for C:/WINDOWS/Start Menu" starts each folder's lines; an entry's
// line gives its 8.3 name in columns 0-7 and 9-11, then its size or <DIR>,
// date and time, and after two spaces its long name if it has one:
// "QUOREL~2 LNK       512 1999-05-01  12:00  Quorel Phone.lnk".
std::vector<Listed> ParseListing(const std::string& text) {
  // The pattern wants one space after the time, and a second one only where a long name follows.
  // Without it the fourth group stays unmatched.
  static const std::regex entry("^(.{8}) (.{3}) +(<DIR>|[0-9]+) +[^ ]+ +[^ ]+ (?: (.+))?$");
  std::vector<Listed> listed;
  std::string folder;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Directory for C:/")) {
      // The prefix is 17 characters long, so the root's own line leaves the folder empty.
      folder = line.substr(17);
      continue;
    }
    std::smatch match;
    // Headings, totals and blank lines do not fit the pattern and drop out here.
    if (!std::regex_match(line, match, entry)) continue;
    const std::string name = Trimmed(match[1]), extension = Trimmed(match[2]);
    if (name == "." || name == "..") continue;
    const std::string shortName = extension.empty() ? name : name + "." + extension;
    const bool hasLongName = match[4].matched;
    const std::string shown = hasLongName ? match[4].str() : shortName;
    listed.push_back({folder.empty() ? shown : folder + "/" + shown, shortName, hasLongName});
  }
  return listed;
}

// Only ASCII letters change, so the bytes of UTF-8 characters stay as they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

int FatVolume::FindPartition(const std::string& rawPath, std::optional<int> asked,
                             const std::string& shownName) {
  ExternalCommand tools;
  // Run is used rather than Check so that a failure gives the message below, with the name the
  // user knows. The parser is told not to throw; unreadable output becomes a value that is no
  // object.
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
    // This is the index of the first trailing digit: 8 in "disk.img1", 7 in "disk-2p1". A node
    // without trailing digits is skipped, and the limit of two digits keeps stoi in range.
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
    // Without a number asked for, the first FAT partition listed wins, but only among the four
    // entries of the MBR itself; logical partitions start at 5.
    if (!asked && fat && number <= 4) return number;
  }
  throw PlatformError(shownName + (asked ? ": the disk has no partition " + std::to_string(*asked)
                                         : ": the disk has no FAT partition"));
}

FatVolume::FatVolume(const std::string& rawPath, int partition, const std::string& configFolder,
                     Access access)
    : workFolder_(configFolder) {
  if (partition < 1 || partition > 4)
    throw PlatformError("Only partitions 1 to 4 of a disk are cleaned");
  // The descriptor must stay open as long as the object lives, since each command gets a copy of
  // it.
  fd_ = open(rawPath.c_str(), (access == Access::kWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0) throw PlatformError(rawPath + ": cannot open: " + std::strerror(errno));
  const std::string config = configFolder + "/mtoolsrc";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // command reads it.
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
  // Here -s copies subfolders, -m keeps the times, -n overwrites without asking and -Q stops at
  // the first failure, so a partial copy is not taken for a whole one.
  mtools_.Check({"mcopy", "-s", "-m", "-n", "-Q", "c:/", folder + "/"}, "Cannot read the drive's files");
}

std::map<std::string, FatAttributes> FatVolume::AllAttributes() const {
  std::map<std::string, FatAttributes> attributes;
  std::istringstream lines(mtools_.Check({"mattrib", "-/", "c:/"}, "Cannot read the drive's attributes"));
  // "  A  SHR     C:/WINDOWS/SYSTEM.DAT": the letters, then the path.
  for (std::string line; std::getline(lines, line);) {
    // Letters are looked for only before the path, since the path has letters of its own: the A in
    // SYSTEM.DAT would otherwise count as archive.
    const size_t start = line.find("C:/");
    if (start == std::string::npos) continue;
    FatAttributes letters;
    for (char letter : std::string("AHRS"))
      if (line.substr(0, start).find(letter) != std::string::npos) letters += letter;
    // A line for the root alone has nothing after "C:/" and gets no entry.
    if (start + 3 < line.size()) attributes[line.substr(start + 3)] = letters;
  }
  return attributes;
}

std::map<std::string, std::string> FatVolume::ShortNames() const {
  std::map<std::string, std::string> names;
  const std::string text = mtools_.Check({"mdir", "-/", "-a", "-f", "c:/"}, "Cannot list the drive's files");
  for (const Listed& entry : ParseListing(text))
    if (entry.hasLongName) names[entry.path] = entry.shortName;
  return names;
}

void FatVolume::WithShortName(const std::string& path, const std::string& shortName,
                              const std::function<void()>& make) const {
  // "BASIS~N.EXT": the numbers below N that are free, as 8.3 names.
  const size_t dot = std::min(shortName.find('.'), shortName.size());
  // For "QUOREL~2.LNK" the dot is at 8 and the tilde at 6, which leaves "2". A name without a dot
  // counts as ending where the dot would be.
  const size_t tilde = shortName.rfind('~', dot);
  const std::string digits = tilde == std::string::npos ? "" : shortName.substr(tilde + 1, dot - tilde - 1);
  // A name without a numeric tail needs no numbers filled, so the entry is made directly. Six
  // digits at most keep stoi in range.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
    return make();
  const std::string folder = ParentOf(path);
  std::set<std::string> taken;
  // The -a option lists hidden entries too, which also hold their short names.
  for (const Listed& entry : ParseListing(mtools_.Check(
           {"mdir", "-a", "-f", folder.empty() ? "c:/" : OnVolume(folder) + "/"}, "Cannot list C:\\" + folder)))
    taken.insert(Upper(entry.shortName));
  const std::string holders = workFolder_ + "/short-names";
  std::error_code error;
  // Files left by an earlier call must go, or create_directory would report that it made nothing.
  std::filesystem::remove_all(holders, error);
  if (!std::filesystem::create_directory(holders, error))
    throw PlatformError(holders + ": cannot make: " + error.message());
  std::vector<std::string> copy = {"mcopy", "-Q"}, remove = {"mdel"};
  // For "QUOREL~3.LNK" the numbers 1 and 2 are tried, and those still free get an empty file,
  // which leaves 3 as the lowest free number.
  for (int number = 1; number < std::stoi(digits); ++number) {
    const std::string suffix = "~" + std::to_string(number);
    if (tilde + suffix.size() > 8) break;  // the basis would need letters the name does not show
    const std::string name = Upper(shortName.substr(0, std::min(tilde, 8 - suffix.size())) + suffix +
                                   shortName.substr(dot));
    // A number that an existing entry holds is already blocked and must not be overwritten or
    // deleted later.
    if (!taken.insert(name).second) continue;
    std::ofstream(holders + "/" + name);
    copy.push_back(holders + "/" + name);
    remove.push_back(OnVolume(folder.empty() ? name : folder + "/" + name));
  }
  // The list holds only the command name, so no lower number was free and nothing has to be
  // filled.
  if (remove.size() == 1) return make();
  copy.push_back(folder.empty() ? "c:/" : OnVolume(folder) + "/");
  // The order matters: the empty files must be on the volume while make runs, and they go only
  // once the new entry has its name.
  mtools_.Check(copy, "Cannot make C:\\" + path);
  make();
  mtools_.Check(remove, "Cannot make C:\\" + path);
}

void FatVolume::DeleteFile(const std::string& path) const {
  mtools_.Check({"mdel", OnVolume(path)}, "Cannot delete C:\\" + path);
}

void FatVolume::RemoveFolder(const std::string& path) const {
  mtools_.Check({"mrd", OnVolume(path)}, "Cannot remove C:\\" + path);
}

void FatVolume::MakeFolder(const std::string& path, const std::string& shortName) const {
  WithShortName(path, shortName, [&] { mtools_.Check({"mmd", OnVolume(path)}, "Cannot make C:\\" + path); });
}

void FatVolume::Move(const std::string& from, const std::string& to) const {
  mtools_.Check({"mmove", OnVolume(from), OnVolume(to)},
                "Cannot rename C:\\" + from + " to C:\\" + to);
}

void FatVolume::PutFile(const std::string& hostPath, const std::string& path,
                        const std::string& shortName) const {
  WithShortName(path, shortName, [&] {
    // The -o option overwrites an existing file without asking, and -m carries over the host
    // file's time.
    mtools_.Check({"mcopy", "-o", "-m", "-Q", hostPath, OnVolume(path)}, "Cannot write C:\\" + path);
  });
}

void FatVolume::SetAttributes(const std::string& path, const FatAttributes& attributes,
                              bool isFolder) const {
  std::vector<std::string> command = {"mattrib"};
  // Each letter is sent with a plus or a minus, so attributes not asked for are cleared. For a
  // file, "AR" becomes +a -h +r -s; a folder's A and R are left untouched.
  for (char letter : std::string(isFolder ? "HS" : "AHRS"))
    command.push_back((attributes.find(letter) != std::string::npos ? "+" : "-") +
                      std::string(1, static_cast<char>(letter - 'A' + 'a')));
  command.push_back(OnVolume(path));
  mtools_.Check(command, "Cannot set the attributes of C:\\" + path);
}
