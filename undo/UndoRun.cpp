/*
 * Puts recorded removals back on a machine: files, links and folders through a FileSystem, keys
 * and values through the machine's registry. The constructor reads the record and checks its file
 * copies against the sizes and hashes noted in it, Plan claims and reloads the installation and
 * works out the steps, and Run carries them out in order. Run needs a plan without conflicts, made
 * by Plan on the same installation. A file step makes the entry first and then gives it its facts;
 * folder times wait until the changes are saved. A failure found here is thrown as PlatformError
 * and stops the work where it stands.
 */
#include "undo/UndoRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "PlatformError.h"
#include "file/AtomicFile.h"
#include "record/RecordReader.h"
#include "record/RecordWriter.h"
#include "text/Utf8.h"
#include "undo/HostMachine.h"

namespace {

using Kind = Removal::Kind;

int64_t SecondsNow(const Environment::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();
}

// Ends the message with the text of errno, so it has to be called before another call can change
// errno; this is why Close below restores it.
[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  throw PlatformError(name + ": " + what + ": " + std::strerror(errno));
}

// Recreates the key, then its values, then its subkeys, depth first. Only the top key takes the
// position given; the nested calls fall back to kLastPosition and go through the subkeys in
// recorded order.
void PutKeyBack(RegistryKey& parent, const KeyContent& content, size_t position = kLastPosition) {
  RegistryKey& key = parent.AddSubKey(content.name, position);
  if (content.isLink) key.MarkLink();
  for (const RegistryValue& value : content.values) key.SetValue(value.name, value.type, value.data);
  for (const KeyContent& subkey : content.subKeys) PutKeyBack(key, subkey);
}

// Puts the entries of a plan back on the host, through `files`.
class EntryWriter {
 public:
  EntryWriter(FileSystem& files, const std::string& recordFolder)
      : files_(files), recordFolder_(recordFolder) {}

  // Makes the entry `facts` tell of at `path` (`name` names it in errors).
  void Make(const std::string& path, const std::string& name, const EntryFacts& facts) {
    switch (facts.type) {
      case EntryFacts::Type::kLink:
        if (files_.MakeLink(facts.target, path) != 0) Fail(name, "cannot put the link back");
        break;
      case EntryFacts::Type::kFolder:
        if (files_.MakeFolder(path, facts.mode) != 0) Fail(name, "cannot put the folder back");
        break;
      // The bytes come from the record's copy, and a failed read throws before Commit is reached.
      // Mode, owner and time are left to GiveBackFacts, which Run calls next.
      case EntryFacts::Type::kFile: {
        AtomicFile file(path, files_);
        file.Write(ReadRecordCopy(recordFolder_, facts.copy));
        file.Commit();
        break;
      }
    }
  }

  // Gives the entry at `path` its mode, owner and (but a folder, whose time
  // is set last) time. On the entry opened, never by its path: run as root
  // in a user's folder, the user could swap the path for a link to a file of
  // root's in between. Run as root on a user's machine, what comes back stays
  // the user's.
  void GiveBackFacts(const std::string& path, const std::string& name, const EntryFacts& facts) {
    const bool owner = geteuid() == 0;
    // A link is handled by its path, since OpenEntry turns links down through O_NOFOLLOW. Its mode
    // is not set.
    if (facts.type == EntryFacts::Type::kLink) {
      if (owner && files_.SetLinkOwner(path, facts.owner, facts.group) != 0)
        Fail(name, "cannot give it back its owner");
      if (files_.SetLinkModified(path, facts.modified) != 0) Fail(name, "cannot give it back its time");
      return;
    }
    const bool isFolder = facts.type == EntryFacts::Type::kFolder;
    const int fd = OpenEntry(path, isFolder);
    if (fd < 0) Fail(name, "cannot open what was put back");
    const char* failed = nullptr;
    // Owner before mode, as a change of owner can clear the set-user-ID and set-group-ID bits. The
    // chain stops at the first failure, so errno still belongs to the call that `failed` tells of.
    if (owner && files_.SetOwner(fd, facts.owner, facts.group) != 0)
      failed = "cannot give it back its owner";
    else if (files_.SetMode(fd, facts.mode) != 0)
      failed = "cannot give it back its mode";
    else if (!isFolder && files_.SetModified(fd, facts.modified) != 0)
      failed = "cannot give it back its time";
    // Closed before Fail throws, or the descriptor would leak.
    Close(fd);
    if (failed != nullptr) Fail(name, failed);
  }

  // Gives the folder at `path` its time.
  void GiveBackTime(const std::string& path, const std::string& name, int64_t modified) {
    const int fd = OpenEntry(path, true);
    if (fd < 0) Fail(name, "cannot open the folder");
    const bool failed = files_.SetModified(fd, modified) != 0;
    Close(fd);
    if (failed) Fail(name, "cannot give the folder back its time");
  }

 private:
  // The folder or regular file at `path`, not followed when a link; -1 with
  // errno set otherwise.
  int OpenEntry(const std::string& path, bool isFolder) {
    // O_NONBLOCK keeps the open from waiting when a FIFO stands at the path; the S_ISREG check
    // below then turns it down.
    const int fd = files_.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | (isFolder ? O_DIRECTORY : 0));
    struct stat status {};
    if (fd >= 0 && files_.Status(fd, status) == 0 && (isFolder || S_ISREG(status.st_mode))) return fd;
    if (fd >= 0) {
      Close(fd);
      // Set after Close, which restores the older errno. An entry of the wrong type makes no call
      // fail, so without this the error text would come from a stale errno.
      errno = EINVAL;
    }
    return -1;
  }

  static void Close(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
  }

  FileSystem& files_;
  // Held by reference: the string must outlive the writer, as folder_ does in Run.
  const std::string& recordFolder_;
};

}  // namespace

// Members are initialised in the order the class declares them, so record_ must stay declared
// after folder_, which ReadRecord uses. A copy that is unreadable or changed throws here, before a
// plan can be made.
UndoRun::UndoRun(std::string folder, Environment::Clock clock, FileSystem& files)
    : folder_(std::move(folder)), clock_(std::move(clock)), files_(files), record_(ReadRecord(folder_)) {
  for (const std::vector<Removal>* list : {&record_.plan, &record_.removals})
    for (const Removal& removal : *list) {
      if (removal.kind != Kind::kFile || removal.facts.type != EntryFacts::Type::kFile) continue;
      std::string bytes;
      try {
        bytes = ReadRecordCopy(folder_, removal.facts.copy);
      } catch (const PlatformError& unread) {
        throw PlatformError(folder_ + ": the record's copy of " + ShownName(removal.place, removal.path) +
                            " cannot be read (" + unread.what() + ")");
      }
      // The size is compared first, so a copy of another length is turned down without hashing it.
      if (bytes.size() != removal.facts.size || ContentHash(bytes) != removal.facts.hash)
        throw PlatformError(folder_ + ": the record's copy of " + ShownName(removal.place, removal.path) +
                            " (" + removal.facts.copy + ") was changed after the run");
    }
}

// Claims before it reloads, so that the plan rests on the state read under the claim. The machine
// is asked for after Refresh, which may replace it.
PutBackPlan UndoRun::Plan(Installation& installation) const {
  installation.ClaimForRealRun();
  installation.Refresh();
  return PlanPutBack(record_, HostMachine(installation.machine(), folder_, files_));
}

std::vector<std::string> UndoRun::Run(Installation& installation, const PutBackPlan& plan) {
  if (!plan.conflicts.empty()) throw PlatformError("nothing was put back: " + plan.conflicts.front());
  HostMachine machine(installation.machine(), folder_, files_);
  EntryWriter entries(files_, folder_);
  RecordWriter record(folder_, record_, files_, RecordWriter::Append{});
  // Written and flushed before the first change, so that an undo cut short at any later step has
  // left its beginning in the record.
  record.UndoBegun(SecondsNow(clock_));
  record.Flush();

  std::vector<std::string> done;
  std::vector<const Removal*> restoredFolders;
  for (const PutBackStep& step : plan.steps) {
    const Removal& removal = step.removal;
    if (removal.kind == Kind::kKey || removal.kind == Kind::kValue) {
      const std::string key = KeyName(removal.hive, removal.keyPath);
      if (removal.kind == Kind::kKey) {
        // The holding key is the path without its last part: {A, B, C} gives {A, B}. The path must
        // not be empty, as end() - 1 needs one part at least.
        const std::vector<std::u16string> parent(removal.keyPath.begin(), removal.keyPath.end() - 1);
        RegistryKey* holder = machine.Key(removal.hive, parent);
        if (holder == nullptr) throw PlatformError(key + ": the key that held it is gone");
        PutKeyBack(*holder, removal.key, removal.position);
        done.push_back("Put back key: " + key);
      } else {
        RegistryKey* holder = machine.Key(removal.hive, removal.keyPath);
        if (holder == nullptr) throw PlatformError(key + ": the key that held the value is gone");
        holder->SetValue(removal.value.name, removal.value.type, removal.value.data, removal.position);
        done.push_back("Put back value: " + key + " value \"" + ToUtf8(removal.value.name) + "\"");
      }
      continue;
    }

    const std::string name = ShownName(removal.place, removal.path);
    // Looked up when the step is reached, so a folder's own step has to come before the steps of
    // what it holds.
    const std::optional<std::string> folder = machine.Folder(removal.place, HoldingFolder(removal.path));
    if (!folder) throw PlatformError(name + ": the folder that held it is gone");
    // The last part of the path: for "a/b/c.txt" rfind gives 3 and substr(4) gives "c.txt".
    // Without a slash rfind gives npos, npos + 1 wraps to 0 and the whole name is taken.
    const std::string path = *folder + "/" + removal.path.substr(removal.path.rfind('/') + 1);
    if (removal.kind == Kind::kRename) {
      const std::string renamedName = ShownName(removal.place, removal.newPath);
      const std::optional<std::string> renamed = machine.Entry(removal.place, removal.newPath);
      if (!renamed)
        throw PlatformError(renamedName + ": it is gone, so it cannot be renamed back to " + name);
      if (files_.RenameNew(*renamed, path) != 0) Fail(renamedName, "cannot rename it back to " + name);
      done.push_back("Renamed back: " + renamedName + " to " + name);
      continue;
    }
    const EntryFacts& facts = removal.facts;
    // What a write of an undo that was cut short left beside the file.
    if (facts.type == EntryFacts::Type::kFile) AtomicFile::RemoveLeftovers(path, files_);
    // Noted for both actions, as a folder that is only finished needs its time set at the end too.
    if (facts.type == EntryFacts::Type::kFolder) restoredFolders.push_back(&removal);
    // The entry is not made again: it only gets its facts, and no line is added for it to the
    // result.
    if (step.action == PutBackStep::Action::kFinish) {
      entries.GiveBackFacts(path, name, facts);
      continue;
    }
    entries.Make(path, name, facts);
    entries.GiveBackFacts(path, name, facts);
    if (removal.place == kDrivePlace) installation.machine().drive.SetShortName(removal.path, facts.shortName);
    const bool isFolder = facts.type == EntryFacts::Type::kFolder;
    done.push_back(std::string(isFolder ? "Put back folder: " : "Put back file: ") + name);
  }
  // Saves what changed: the registry files, and for a disk image all that
  // was put back in its drive.
  installation.SaveChanges();

  // Last, as every change inside a folder moves its time.
  for (const Removal* removed : restoredFolders)
    if (std::optional<std::string> folder = machine.Folder(removed->place, removed->path))
      entries.GiveBackTime(*folder, ShownName(removed->place, removed->path), removed->facts.modified);
  // Set after the restored folders, so for a folder in both lists the time noted here stands. A
  // folder that is no longer there is skipped without an error.
  for (const FolderTime& time : record_.folderTimes)
    if (std::optional<std::string> folder = machine.Folder(time.place, time.path))
      entries.GiveBackTime(*folder, ShownName(time.place, time.path), time.modified);

  // Reached only when nothing above threw; after a failure the record keeps a beginning without an
  // end.
  record.UndoEnded(SecondsNow(clock_));
  // The entries put back are on the disk before the record says the undo ended.
  record.FlushFileSystem();
  return done;
}
