// Fuzzes the undo record's reader. The input is a record's text: read as it
// is, and read once more with each line sealed (see RecordText.h), so that
// the entries get past the checks. Either reading must take the record or
// refuse it with a PlatformError, nothing else. A record taken must name no
// path that leaves its place, and its header and plan, written again by the
// record's writer, must read back the same.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "PlatformError.h"
#include "Require.h"
#include "file/FileSystem.h"
#include "support/TempFolder.h"
#include "record/RecordReader.h"
#include "record/RecordText.h"
#include "record/RecordWriter.h"

namespace {

// Each line of `text` split at spaces and sealed, as the writer seals it.
std::string Sealed(std::string_view text) {
  LineSeal seal;
  std::string sealed;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::vector<std::string> fields;
    std::string_view line = text.substr(start, end - start);
    for (size_t at = 0; at <= line.size();) {
      size_t space = std::min(line.find(' ', at), line.size());
      fields.emplace_back(line.substr(at, space - at));
      at = space + 1;
    }
    sealed += seal.Seal(fields);
    start = end + 1;
  }
  return sealed;
}

bool InPlace(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  for (const auto& part : std::filesystem::path(path))
    if (part == ".." || part == ".") return false;
  return true;
}

bool SameRemoval(const Removal& a, const Removal& b) {
  return a.kind == b.kind && a.state == b.state && a.hive == b.hive && a.keyPath == b.keyPath &&
         a.key == b.key && a.value == b.value && a.position == b.position && a.place == b.place &&
         a.path == b.path &&
         a.newPath == b.newPath && a.facts.type == b.facts.type && a.facts.mode == b.facts.mode &&
         a.facts.owner == b.facts.owner && a.facts.group == b.facts.group &&
         a.facts.modified == b.facts.modified && a.facts.size == b.facts.size &&
         a.facts.hash == b.facts.hash && a.facts.copy == b.facts.copy && a.facts.target == b.facts.target &&
         a.facts.shortName == b.facts.shortName;
}

void Check(const UndoRecord& record) {
  for (const std::vector<Removal>* list : {&record.plan, &record.removals})
    for (const Removal& removal : *list) {
      if (removal.kind == Removal::Kind::kKey) Require(!removal.keyPath.empty(), "a removed key is a root");
      if (removal.kind == Removal::Kind::kFile || removal.kind == Removal::Kind::kFolder ||
          removal.kind == Removal::Kind::kRename)
        Require(InPlace(removal.path) && (removal.kind != Removal::Kind::kRename || InPlace(removal.newPath)),
                "a path leaves its place: " + removal.path);
      if (removal.facts.type == EntryFacts::Type::kFile && removal.kind == Removal::Kind::kFile)
        Require(InPlace(removal.facts.copy), "a copy lies outside the record: " + removal.facts.copy);
    }

  // The header and the plan, written again, read back the same.
  TempFolder folder;
  const std::string again = (folder.Folder() / "r").string();
  {
    RecordWriter writer(again, record, FileSystem::Host());
    writer.BeginPlan();
    for (const Removal& removal : record.plan) writer.Planned(removal);
    writer.EndPlan();
  }
  const UndoRecord read = ReadRecord(again);
  Require(read.kind == record.kind && read.machineFolder == record.machineFolder &&
              read.user == record.user && read.time == record.time && read.codePage == record.codePage,
          "the header read back otherwise");
  Require(read.plan.size() == record.plan.size(), "the plan read back with another length");
  for (size_t i = 0; i < read.plan.size(); ++i)
    Require(SameRemoval(read.plan[i], record.plan[i]), "a planned removal read back otherwise");
}

void Read(std::string_view text) {
  UndoRecord record;
  try {
    record = ReadRecordText(text, "record");
  } catch (const PlatformError&) {
    return;
  }
  Check(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Read(text);
  Read(Sealed(text));
  return 0;
}
