/*
 * Writes the undo record of a run and keeps the bytes of the files it removes. Each entry goes
 * through Line, which seals it and writes it at once or, while a plan is open, adds it to a buffer
 * that EndPlan writes whole. Keep gathers the facts of a host entry, hashes a file's content and
 * has KeepBytes link or copy it below the record's folder. The byte copies and changed folders are
 * noted in two lists, which Flush works through and clears.
 */
#include "record/RecordWriter.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "PlatformError.h"
#include "file/AtomicFile.h"
#include "file/Trust.h"
#include "file/WholeFile.h"

namespace {

std::string Text(int64_t number) { return std::to_string(number); }

// 0755 becomes "755", without a leading 0, so this field has to be read back with base 8.
std::string Octal(mode_t mode) {
  char text[16];
  snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
  return text;
}

const char* TypeName(EntryFacts::Type type) {
  switch (type) {
    case EntryFacts::Type::kFile: return "f";
    case EntryFacts::Type::kLink: return "l";
    case EntryFacts::Type::kFolder: return "d";
  }
  return "f";
}

// The fields carry no names, so their order is part of the format; the mode is octal, the other
// numbers decimal.
void AppendFacts(std::vector<std::string>& fields, const EntryFacts& facts) {
  for (std::string field :
       {std::string(TypeName(facts.type)), Octal(facts.mode), Text(facts.owner), Text(facts.group),
        Text(facts.modified), std::to_string(facts.size), std::to_string(facts.hash),
        EscapeBytes(facts.copy), EscapeBytes(facts.target)})
    fields.push_back(std::move(field));
  // Last, and only where there is one: records of drives without are as before.
  if (!facts.shortName.empty()) fields.push_back(EscapeBytes(facts.shortName));
}

// Joins the escaped names with bare backslashes. EscapeText escapes a backslash inside a name, so
// the separators stay distinct, and it makes an empty name "-", so the test for a first name
// holds.
std::string KeyPathField(const std::vector<std::u16string>& path) {
  std::string field;
  for (const std::u16string& name : path) {
    if (!field.empty()) field += '\\';
    field += EscapeText(name);
  }
  return field.empty() ? "-" : field;
}

std::vector<std::string> ValueFields(const char* verb, const RegistryValue& value) {
  return {verb, EscapeText(value.name), std::to_string(value.type), Hex(value.data)};
}

// A registry removal's place among its siblings, when it is known.
void AppendPosition(std::vector<std::string>& fields, size_t position) {
  if (position != kLastPosition) fields.push_back(std::to_string(position));
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Each flush of a file or folder waits for the disk to write out its cache;
// past this many, one flush of the whole file system costs less, though it
// also writes out what other programs left unwritten there.
constexpr size_t kFlushesAtMost = 16;

std::string ReadLink(const std::string& path) {
  std::string target(4096, '\0');
  ssize_t size = readlink(path.c_str(), target.data(), target.size());
  target.resize(size < 0 ? 0 : static_cast<size_t>(size));
  return target;
}

}  // namespace

RecordWriter::RecordWriter(std::string folder, const UndoRecord& header, FileSystem& files)
    : folder_(folder), files_(files) {
  // The name is taken by making the folder: two runs that start in the same
  // second on folders of the same name each get their own.
  for (int n = 2; files_.MakeFolder(folder_, 0700) != 0; ++n) {
    if (errno != EEXIST) Fail(folder_, "cannot make the record's folder");
    // Built from `folder`, not `folder_`, so that a third run on "r" gets "r_3" and not "r_2_3".
    folder_ = folder + "_" + std::to_string(n);
  }
  // The destructor does not run when a constructor throws, so the handler has to close the file
  // itself.
  try {
    std::string path = folder_ + "/.record.XXXXXX";
    fd_ = files_.CreateUnique(path);
    if (fd_ < 0) Fail(folder_, "cannot make the record");
    if (files_.Rename(path, folder_ + "/" + kRecordName) != 0) Fail(path, "cannot name the record");
    // The new folder is an entry of its parent, so the parent needs a flush too.
    Changed(ParentOf(folder_));
    Changed(folder_);
    Line({"quorel-cleanup-undo", std::to_string(UndoRecord::kFormat)});
    Line({"machine", header.kind, EscapeBytes(header.machineFolder), EscapeBytes(header.user)});
    Line({"time", Text(header.time)});
    Line({"codepage", std::to_string(header.codePage)});
  } catch (...) {
    // The folder is ours: no part of a record is left.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    std::error_code ignored;
    // The error code keeps a failed removal from throwing in place of the first error.
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

// The seal starts from the check of the last whole line, so the first line added is sealed as its
// successor.
RecordWriter::RecordWriter(std::string folder, const UndoRecord& read, FileSystem& files, Append)
    : folder_(std::move(folder)), files_(files), seal_(read.chain) {
  const std::string path = folder_ + "/" + kRecordName;
  // O_APPEND puts each write at the end of the file, which after the truncation below is the end
  // of the last whole line. O_NOFOLLOW makes the open fail when the record's name is a symbolic
  // link.
  fd_ = files_.Open(path, O_WRONLY | O_APPEND | O_NOFOLLOW);
  if (fd_ < 0) Fail(path, "cannot open the record to add to it");
  // A line a killed writer left unfinished goes, so that ours follow the last whole one.
  struct stat status {};
  if (files_.Status(fd_, status) != 0) Fail(path, "cannot look at the record");
  // With 930 bytes in the file and 900 in whole lines, the last 30 go.
  if (static_cast<uint64_t>(status.st_size) != read.length &&
      files_.Truncate(fd_, static_cast<off_t>(read.length)) != 0)
    Fail(path, "cannot drop the unfinished line at the record's end");
}

RecordWriter::~RecordWriter() {
  if (fd_ >= 0) close(fd_);
}

// Reads errno, so a caller that cleans up after the failed call has to restore it first, as
// KeepBytes does.
void RecordWriter::Fail(const std::string& path, const std::string& what) const {
  throw PlatformError(path + ": " + what + ": " + std::strerror(errno));
}

// Sealing moves the chain on, so lines have to reach the file in the order they are sealed.
// Buffered lines do, as nothing goes straight to the file while planning_ is set.
void RecordWriter::Line(const std::vector<std::string>& fields) {
  const std::string line = seal_.Seal(fields);
  if (planning_)
    plan_ += line;
  else
    WriteOut(line);
}

// A write may take only part of the text, so the loop goes on from there. An interrupted write is
// tried again; one of 0 bytes counts as a failure, or the loop might never end.
void RecordWriter::WriteOut(std::string_view text) {
  for (size_t written = 0; written < text.size();) {
    ssize_t wrote = files_.Write(fd_, text.data() + written, text.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) Fail(folder_ + "/" + kRecordName, "cannot write to the record");
    written += static_cast<size_t>(wrote);
  }
}

// Makes the folders above `path`, outermost first: with the record in "/r", "/r/files/C/a/b" needs
// "/r/files", "/r/files/C" and "/r/files/C/a". The last part is not made, as no slash follows it.
void RecordWriter::MakeFolders(const std::string& path) {
  for (size_t slash = folder_.size() + 1; (slash = path.find('/', slash)) != std::string::npos; ++slash) {
    std::string folder = path.substr(0, slash);
    if (madeFolders_.contains(folder)) continue;
    if (files_.MakeFolder(folder, 0700) == 0)
      Changed(ParentOf(folder));
    else if (errno != EEXIST)
      Fail(folder, "cannot make a folder for the copies");
    madeFolders_.insert(std::move(folder));
  }
}

// Links and folders return early, with size, hash and copy at their defaults. The short name is
// not set here.
EntryFacts RecordWriter::Keep(const std::string& place, const std::string& path,
                              const std::string& hostPath) {
  struct stat status {};
  if (lstat(hostPath.c_str(), &status) != 0) Fail(hostPath, "cannot look at it to keep it");
  EntryFacts facts;
  // Drops the file type but keeps setuid, setgid and sticky: 0100644 becomes 0644.
  facts.mode = status.st_mode & 07777;
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
  // The cast makes the product 64 bits wide; 2 s and 5 ns give 2000000005.
  facts.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  if (S_ISLNK(status.st_mode)) {
    facts.type = EntryFacts::Type::kLink;
    facts.target = ReadLink(hostPath);
    return facts;
  }
  if (S_ISDIR(status.st_mode)) {
    facts.type = EntryFacts::Type::kFolder;
    return facts;
  }

  // The bytes, from the file that was looked at.
  const int in = OpenInputFile(hostPath, O_NOFOLLOW);
  struct stat opened {};
  // The path may have come to name another file since lstat. Device and inode together identify a
  // file, so a difference means that the facts and the bytes would belong to two files.
  if (fstat(in, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
    close(in);
    throw PlatformError(hostPath + ": cannot keep a copy: it was replaced while being kept");
  }
  try {
    HashContent(in, hostPath, facts);
    facts.copy = CopyName(place, path);
    KeepBytes(in, opened, hostPath, folder_ + "/" + facts.copy);
  } catch (...) {
    close(in);
    throw;
  }
  close(in);
  return facts;
}

// Each block's hash is the start for the next, which gives the hash of the whole content. `size`
// is also the read position: pread leaves the descriptor's own offset alone, so KeepBytes can read
// it again from 0.
void RecordWriter::HashContent(int in, const std::string& hostPath, EntryFacts& facts) const {
  uint64_t hash = ContentHash({});
  uint64_t size = 0;
  char buffer[1 << 16];
  for (ssize_t got; (got = pread(in, buffer, sizeof buffer, static_cast<off_t>(size))) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(hostPath, "cannot read it to keep a copy");
    hash = ContentHash(std::string_view(buffer, static_cast<size_t>(got)), hash);
    size += static_cast<uint64_t>(got);
  }
  facts.size = size;
  facts.hash = hash;
}

std::string RecordWriter::CopyName(const std::string& place, const std::string& path) {
  // files/<place>/<path>, or with a number added when a run removed two files
  // of that name. The folder is the writer's own: what it named is all there is.
  const std::string base = std::string("files/") + place + "/" + path;
  std::string name = base;
  // A second "files/C/a.txt" becomes "files/C/a.txt.~2", a third "files/C/a.txt.~3".
  for (int n = 2; copyNames_.contains(name); ++n) name = base + ".~" + std::to_string(n);
  copyNames_.insert(name);
  return name;
}

void RecordWriter::KeepBytes(int in, const struct stat& status, const std::string& hostPath,
                             const std::string& copy) {
  MakeFolders(copy);
  // On the file system of the record, a second name for the file keeps its
  // bytes once the run removes the first, at no cost; but only a file the
  // undo will trust as its own copy (its owner's, writable by no one else).
  if (WhyNotTrusted(status).empty() &&
      files_.Link("/proc/self/fd/" + std::to_string(in), copy) == 0) {
    // Only the folder's entry is new, so the link is not listed among the copies to flush.
    Changed(ParentOf(copy));
    return;
  }

  // Elsewhere a copy: shared blocks where the file system has them, else the bytes.
  std::string temporary = copy.substr(0, copy.rfind('/')) + "/.copy.XXXXXX";
  // The temporary file lies in the copy's own folder, so that the rename stays within one file
  // system and the copy's name appears only once its bytes are written.
  const int out = files_.CreateUnique(temporary);
  if (out < 0) Fail(copy, "cannot make the copy");
  // close and unlink may change errno, which Fail reads, so it is put back first. Fail throws, so
  // the loops below do not go on after this.
  const auto fail = [&](const std::string& path, const std::string& what) {
    const int error = errno;
    close(out);
    unlink(temporary.c_str());
    errno = error;
    Fail(path, what);
  };
  if (ioctl(out, FICLONE, in) != 0) {
    char buffer[1 << 16];
    off_t offset = 0;
    for (ssize_t got; (got = pread(in, buffer, sizeof buffer, offset)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(hostPath, "cannot read it to keep a copy");
      for (ssize_t written = 0; written < got;) {
        ssize_t wrote = files_.Write(out, buffer + written, static_cast<size_t>(got - written));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) fail(copy, "cannot write the copy");
        written += wrote;
      }
      offset += got;
    }
  }
  close(out);
  if (files_.Rename(temporary, copy) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    Fail(copy, "cannot name the copy");
  }
  unflushedCopies_.push_back(copy);
  Changed(ParentOf(copy));
}

// Writes a key as one line or more, the other kinds as one line. A planned file starts with
// "file", one under way with "begin file".
void RecordWriter::WriteRemoval(const std::string& verb, const Removal& removal) {
  std::vector<std::string> fields;
  if (!verb.empty()) fields.push_back(verb);
  switch (removal.kind) {
    case Removal::Kind::kKey: {
      fields.insert(fields.end(), {"key", removal.hive, KeyPathField(removal.keyPath),
                                   removal.key.isLink ? "1" : "0"});
      AppendPosition(fields, removal.position);
      Line(fields);
      // The subtree, depth first: each key's values, then its subkeys.
      struct Node { const KeyContent* key; int depth; };
      std::vector<Node> pending{{&removal.key, 0}};
      while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        // The "key" line stands for the root, so only keys below it get a line here. Depth and
        // order tell where each belongs: A, its child A1, then A's sibling B have depths 1, 2, 1.
        if (node.depth > 0)
          Line({"subkey", std::to_string(node.depth), EscapeText(node.key->name),
                node.key->isLink ? "1" : "0"});
        for (const RegistryValue& value : node.key->values) Line(ValueFields("value", value));
        // Pushed last to first, so that the first subkey is popped next and its subtree is written
        // before its sibling.
        for (size_t i = node.key->subKeys.size(); i-- > 0;)
          pending.push_back({&node.key->subKeys[i], node.depth + 1});
      }
      return;
    }
    case Removal::Kind::kValue: {
      fields.insert(fields.end(), {"value-of", removal.hive, KeyPathField(removal.keyPath)});
      // The empty verb only fills the first slot, which begin() + 1 skips: here the hive and key
      // path stand in front.
      std::vector<std::string> value = ValueFields("", removal.value);
      fields.insert(fields.end(), value.begin() + 1, value.end());
      AppendPosition(fields, removal.position);
      break;
    }
    case Removal::Kind::kFile:
    case Removal::Kind::kFolder:
      fields.insert(fields.end(), {removal.kind == Removal::Kind::kFile ? "file" : "folder",
                                   removal.place, EscapeBytes(removal.path)});
      AppendFacts(fields, removal.facts);
      break;
    case Removal::Kind::kRename:
      fields.insert(fields.end(), {"rename", removal.place, EscapeBytes(removal.path),
                                   EscapeBytes(removal.newPath)});
      break;
  }
  Line(fields);
}

// The flag is set first, so that the "plan" line is buffered with the rest.
void RecordWriter::BeginPlan() {
  planning_ = true;
  Line({"plan"});
}

// "planned" has to be sealed before the flag is cleared, so that it ends the buffer and marks the
// plan as whole.
void RecordWriter::EndPlan() {
  Line({"planned"});
  planning_ = false;
  WriteOut(plan_);
  plan_.clear();
}
// The line does not say which removal it means, so it has to come before another one is begun.
void RecordWriter::Done(bool done) { Line({"done", done ? "ok" : "failed"}); }

void RecordWriter::Saving(const std::vector<Removal>& removals) {
  Line({"saving"});
  for (const Removal& removal : removals) WriteRemoval("", removal);
  Line({"saving-listed"});
}

void RecordWriter::Saved(bool saved, const std::string& error) {
  if (saved)
    Line({"saved"});
  else
    Line({"not-saved", EscapeBytes(error)});
}

// The parameter needs the `::`, as inside the class FolderTime names this method.
void RecordWriter::FolderTime(const ::FolderTime& time) {
  Line({"folder-time", time.place, EscapeBytes(time.path), Text(time.modified)});
}

void RecordWriter::Ended(const std::string& error) {
  if (error.empty())
    Line({"ended"});
  else
    Line({"ended-by", EscapeBytes(error)});
}

void RecordWriter::UndoBegun(int64_t time) { Line({"undo-begun", Text(time)}); }
void RecordWriter::UndoEnded(int64_t time) { Line({"undo-ended", Text(time)}); }

void RecordWriter::WriteFile(const std::string& name, const std::string& bytes) {
  AtomicFile file(folder_ + "/" + name, files_);
  file.Write(bytes);
  file.Commit();
}

// Up to 16 copies and folders are flushed one by one, the record after them; 17 take the other
// way. The lists are cleared only when every flush has succeeded, so after a failure the next call
// takes them all again.
void RecordWriter::Flush() {
  if (unflushedCopies_.size() + unflushedFolders_.size() > kFlushesAtMost) return FlushFileSystem();
  for (const std::string& copy : unflushedCopies_)
    if (FlushEntry(files_, copy, false) != 0) Fail(copy, "cannot put the copy on the disk");
  for (const std::string& folder : unflushedFolders_)
    if (FlushEntry(files_, folder, true) != 0) Fail(folder, "cannot put the folder on the disk");
  if (files_.Flush(fd_) != 0) Fail(folder_ + "/" + kRecordName, "cannot put the record on the disk");
  unflushedCopies_.clear();
  unflushedFolders_.clear();
}

// The noted copies and folders lie on the record's file system, so this one call covers them and
// both lists can be cleared.
void RecordWriter::FlushFileSystem() {
  if (files_.FlushFileSystem(fd_) != 0) Fail(folder_, "cannot put the record on the disk");
  unflushedCopies_.clear();
  unflushedFolders_.clear();
}
