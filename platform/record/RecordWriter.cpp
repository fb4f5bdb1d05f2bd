#include "record/RecordWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "PlatformError.h"
#include "file/AtomicFile.h"

namespace {

std::string Text(int64_t number) { return std::to_string(number); }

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

void AppendFacts(std::vector<std::string>& fields, const EntryFacts& facts) {
  for (std::string field :
       {std::string(TypeName(facts.type)), Octal(facts.mode), Text(facts.owner), Text(facts.group),
        Text(facts.modified), std::to_string(facts.size), std::to_string(facts.hash),
        EscapeBytes(facts.copy), EscapeBytes(facts.target)})
    fields.push_back(std::move(field));
}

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

std::string ReadLink(const std::string& path) {
  std::string target(4096, '\0');
  ssize_t size = readlink(path.c_str(), target.data(), target.size());
  target.resize(size < 0 ? 0 : static_cast<size_t>(size));
  return target;
}

}  // namespace

RecordWriter::RecordWriter(std::string folder, const UndoRecord& header, FileSystem& files)
    : folder_(std::move(folder)), files_(files) {
  if (files_.MakeFolder(folder_, 0700) != 0) Fail(folder_, "cannot make the record's folder");
  try {
    std::string path = folder_ + "/.record.XXXXXX";
    fd_ = files_.CreateUnique(path);
    if (fd_ < 0) Fail(folder_, "cannot make the record");
    if (files_.Rename(path, folder_ + "/" + kRecordName) != 0) Fail(path, "cannot name the record");
    Line({"quorel-cleanup-undo", std::to_string(UndoRecord::kFormat)});
    Line({"machine", header.kind, EscapeBytes(header.machineFolder), EscapeBytes(header.user)});
    Line({"time", Text(header.time)});
    Line({"codepage", std::to_string(header.codePage)});
  } catch (...) {
    // The folder is ours: no part of a record is left.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

RecordWriter::RecordWriter(std::string folder, const UndoRecord& read, FileSystem& files, bool)
    : folder_(std::move(folder)), files_(files), seal_(read.chain) {
  const std::string path = folder_ + "/" + kRecordName;
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) Fail(path, "cannot open the record to add to it");
}

RecordWriter::~RecordWriter() {
  if (fd_ >= 0) close(fd_);
}

void RecordWriter::Fail(const std::string& path, const std::string& what) const {
  throw PlatformError(path + ": " + what + ": " + std::strerror(errno));
}

void RecordWriter::Line(const std::vector<std::string>& fields) {
  const std::string line = seal_.Seal(fields);
  for (size_t written = 0; written < line.size();) {
    ssize_t wrote = files_.Write(fd_, line.data() + written, line.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) Fail(folder_ + "/" + kRecordName, "cannot write to the record");
    written += static_cast<size_t>(wrote);
  }
}

void RecordWriter::MakeFolders(const std::string& path) {
  for (size_t slash = folder_.size() + 1; (slash = path.find('/', slash)) != std::string::npos; ++slash) {
    const std::string folder = path.substr(0, slash);
    if (files_.MakeFolder(folder, 0700) != 0 && errno != EEXIST)
      Fail(folder, "cannot make a folder for the copies");
  }
}

EntryFacts RecordWriter::Keep(const std::string& place, const std::string& path,
                              const std::string& hostPath) {
  struct stat status {};
  if (lstat(hostPath.c_str(), &status) != 0) Fail(hostPath, "cannot look at it to keep it");
  EntryFacts facts;
  facts.mode = status.st_mode & 07777;
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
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

  // The bytes, read from the file that was looked at.
  const int in = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) Fail(hostPath, "cannot open it to keep a copy");
  std::string bytes;
  char buffer[1 << 16];
  for (ssize_t got; (got = read(in, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(in);
      Fail(hostPath, "cannot read it to keep a copy");
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(in);
  facts.size = bytes.size();
  facts.hash = ContentHash(bytes);

  // files/<place>/<path>, or with a number added when a run removed two files
  // of that name.
  const std::string base = std::string("files/") + place + "/" + path;
  facts.copy = base;
  struct stat taken {};
  for (int n = 2; lstat((folder_ + "/" + facts.copy).c_str(), &taken) == 0; ++n)
    facts.copy = base + ".~" + std::to_string(n);
  const std::string copy = folder_ + "/" + facts.copy;
  MakeFolders(copy);
  std::string temporary = copy.substr(0, copy.rfind('/')) + "/.copy.XXXXXX";
  const int out = files_.CreateUnique(temporary);
  if (out < 0) Fail(copy, "cannot make the copy");
  for (size_t written = 0; written < bytes.size();) {
    ssize_t wrote = files_.Write(out, bytes.data() + written, bytes.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      close(out);
      unlink(temporary.c_str());
      Fail(copy, "cannot write the copy");
    }
    written += static_cast<size_t>(wrote);
  }
  close(out);
  if (files_.Rename(temporary, copy) != 0) {
    unlink(temporary.c_str());
    Fail(copy, "cannot name the copy");
  }
  return facts;
}

void RecordWriter::WriteRemoval(const std::string& verb, const Removal& removal) {
  std::vector<std::string> fields;
  if (!verb.empty()) fields.push_back(verb);
  switch (removal.kind) {
    case Removal::Kind::kKey: {
      fields.insert(fields.end(), {"key", removal.hive, KeyPathField(removal.keyPath),
                                   removal.key.isLink ? "1" : "0"});
      Line(fields);
      // The subtree, depth first: each key's values, then its subkeys.
      struct Node { const KeyContent* key; int depth; };
      std::vector<Node> pending{{&removal.key, 0}};
      while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        if (node.depth > 0)
          Line({"subkey", std::to_string(node.depth), EscapeText(node.key->name),
                node.key->isLink ? "1" : "0"});
        for (const RegistryValue& value : node.key->values) Line(ValueFields("value", value));
        for (size_t i = node.key->subKeys.size(); i-- > 0;)
          pending.push_back({&node.key->subKeys[i], node.depth + 1});
      }
      return;
    }
    case Removal::Kind::kValue: {
      fields.insert(fields.end(), {"value-of", removal.hive, KeyPathField(removal.keyPath)});
      std::vector<std::string> value = ValueFields("", removal.value);
      fields.insert(fields.end(), value.begin() + 1, value.end());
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

void RecordWriter::BeginPlan() { Line({"plan"}); }
void RecordWriter::EndPlan() { Line({"planned"}); }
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

void RecordWriter::Flush() {
  if (files_.FlushFileSystem(fd_) != 0) Fail(folder_, "cannot put the record on the disk");
}
