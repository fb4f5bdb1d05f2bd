/*
 * Names and makes the place of a run's undo record, and later lists the records found there.
 * NewRecordFolder makes the folders above a record but only returns the record's own path.
 * ListRecords reads back each folder and keeps the failures beside the good ones. The functions
 * share no state; folder names and shown times both come from TimeText, so both are local time.
 */
#include "undo/RecordsFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "PlatformError.h"
#include "record/RecordReader.h"

namespace fs = std::filesystem;

namespace {

std::string TimeText(int64_t time, const char* format) {
  const time_t seconds = static_cast<time_t>(time);
  tm local{};
  localtime_r(&seconds, &local);
  // The result of strftime goes unchecked, so a format must fit 64 bytes with its final zero; both
  // used here give 19 characters for a four-digit year.
  char text[64];
  strftime(text, sizeof text, format, &local);
  return text;
}

// The machine's folder name, in letters a file name takes anywhere.
std::string NamePart(const std::string& machineFolder) {
  fs::path folder = fs::path(machineFolder).lexically_normal();
  std::string name = folder.filename().string();
  // A path that ends in a slash has an empty last part: "/srv/demo/" takes "demo" from its parent
  // path.
  if (name.empty()) name = folder.parent_path().filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  if (name.size() > 64) name.resize(64);
  // The prefix is added after the cut to 64 bytes, so a name can reach 71: ".wine" gives
  // "machine.wine", and "/" gives "machine".
  return name.empty() || name.front() == '.' ? "machine" + name : name;
}

}  // namespace

std::string RecordsFolder(const Environment& environment) {
  return environment.XdgFolder("XDG_STATE_HOME", ".local/state") + "/quorel-cleanup";
}

std::string LocalTime(int64_t time) { return TimeText(time, "%Y-%m-%d %H:%M:%S"); }

std::string NewRecordFolder(const std::string& records, int64_t time, const std::string& kind,
                            const std::string& machineFolder, FileSystem& files) {
  std::string folder;
  // Goes from the root down, as a folder can only be made in one that exists: "/a/b" gives "/",
  // "/a", "/a/b".
  for (const fs::path& name : fs::path(records)) {
    folder = (fs::path(folder) / name).string();
    if (name == "/" || name.empty()) continue;
    if (files.MakeFolder(folder, 0700) == 0) {
      // Made once, with the first record: on the disk in its parent at once,
      // as a record's flush covers only the records' own folder.
      const std::string parent = fs::path(folder).parent_path().string();
      if (FlushEntry(files, parent, true) != 0)
        throw PlatformError(parent + ": cannot put the folder for undo records on the disk: " +
                            std::strerror(errno));
    } else if (errno != EEXIST) {
      throw PlatformError(folder + ": cannot make the folder for undo records: " +
                          std::strerror(errno));
    }
  }
  return records + "/" + TimeText(time, "%Y-%m-%d_%H-%M-%S") + "_" + kind + "_" +
         NamePart(machineFolder);
}

std::vector<ListedRecord> ListRecords(const std::string& records) {
  std::vector<ListedRecord> listed;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(records, error)) {
    if (entry.is_symlink(error) || !entry.is_directory(error)) continue;
    ListedRecord record{entry.path().string(), {}, {}};
    try {
      record.record = ReadRecord(record.folder);
    } catch (const PlatformError& refused) {
      record.error = refused.what();
    }
    listed.push_back(std::move(record));
  }
  std::sort(listed.begin(), listed.end(), [](const ListedRecord& a, const ListedRecord& b) {
    // Records of the same second go by folder path, so their order does not depend on the
    // directory's.
    return a.record.time != b.record.time ? a.record.time > b.record.time : a.folder > b.folder;
  });
  return listed;
}

std::vector<std::string> RecordNotice(const std::string& folder) {
  // Quoted for a shell, should the folder hold what a shell reads.
  std::string quoted = folder;
  if (folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "/._-+") != std::string::npos) {
    quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes them, is escaped and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
  }
  return {"Undo record: " + folder, "To put back what this run removed: quorel-clean --undo " + quoted};
}
