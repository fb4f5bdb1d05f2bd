/*
 * Turns the text of an undo record into an UndoRecord and refuses input that breaks the format.
 * ReadRecord checks the folder and the file and loads the text; ReadRecordText cuts it into lines,
 * has a LineSeal verify each one and hands the fields to Reader. Reader is a state machine whose
 * section decides which entries are allowed and which list a removal goes to. The helpers throw
 * RecordTextError without a location, and ReadRecordText turns it into a PlatformError with the
 * record's name and line number.
 */
#include "record/RecordReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MachineKind.h"
#include "PlatformError.h"
#include "file/Trust.h"
#include "file/WholeFile.h"
#include "record/RecordText.h"
#include "record/RecordWriter.h"

namespace {

using Fields = std::vector<std::string>;

// Records are small: a run's removals and no file bytes.
constexpr size_t kRecordLimit = 256 << 20;

// WhyNotTrusted answers with an empty string when it has no objection.
void CheckTrusted(const std::string& path, const struct stat& status) {
  if (const std::string why = WhyNotTrusted(status); !why.empty())
    throw PlatformError(path + ": not trusted: " + why);
}

// Judged on the file opened, not by its path, which could lead elsewhere by then.
void ReadTrusted(const std::string& path, const std::function<char*(size_t size)>& buffer) {
  // O_NOFOLLOW is there so that a link in place of the file is not followed.
  const int fd = OpenInputFile(path, O_NOFOLLOW);
  struct stat status {};
  fstat(fd, &status);
  // The descriptor is closed here only on refusal; otherwise it is handed on to ReadOpenFile.
  try {
    CheckTrusted(path, status);
  } catch (...) {
    close(fd);
    throw;
  }
  ReadOpenFile(fd, path, buffer);
}

// `count` includes the entry's verb, but the message leaves it out: a "machine" line of three
// fields in all, checked against 4, is said to have 2 fields, not 3.
void Need(const Fields& fields, size_t count) {
  if (fields.size() != count) throw RecordTextError("the entry \"" + fields[0] + "\" has " +
                                                    std::to_string(fields.size() - 1) + " fields, not " +
                                                    std::to_string(count - 1));
}

// `count` fields, or one more: the removal's position.
void NeedWithPosition(const Fields& fields, size_t count, Removal& removal) {
  // With `count` 4, a fifth field is the position, fields[4]. Without it the removal keeps its
  // default position. kLastPosition has a meaning of its own in the code, so a record may not
  // state it.
  if (fields.size() == count + 1) {
    removal.position = Number(fields[count]);
    if (removal.position == kLastPosition) throw RecordTextError("a position is out of range");
    return;
  }
  Need(fields, count);
}

// "-5" is read as 5 and negated. A lone "-" goes to Number whole and is refused there as a bad
// digit.
int64_t SignedNumber(std::string_view field) {
  if (field.starts_with('-') && field.size() > 1) return -static_cast<int64_t>(Number(field.substr(1)));
  return static_cast<int64_t>(Number(field));
}

std::string Hive(const std::string& field) {
  if (field != "HKEY_LOCAL_MACHINE" && field != "HKEY_CURRENT_USER")
    throw RecordTextError("no such hive: " + field);
  return field;
}

std::string Place(const std::string& field) {
  if (field != kDrivePlace && field != kMenuPlace) throw RecordTextError("no such place: " + field);
  return field;
}

// A path below a place: no empty, "." or ".." component, no leading "/".
std::string PlacePath(const std::string& field) {
  // Unescaped before it is judged, so that "%2e%2e" is seen as ".." and "%2f" as a separator.
  std::string path = UnescapeBytes(field);
  // `<=` lets the loop see an empty last name: for "a/" start reaches 2, the size, and the empty
  // name is refused. An empty path fails the same way. A NUL is refused as it would end the path
  // early in system calls.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view name(path.data() + start, end - start);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
      throw RecordTextError("a path leads outside its place: " + path);
    start = end + 1;
  }
  return path;
}

// Split before unescaping, the reverse of PlacePath: a backslash inside a key name is written
// "%5c" and must not divide it. The field "-" gives an empty path, the hive's root, which
// TakeRemoval accepts for a value but not for a key.
std::vector<std::u16string> KeyPath(const std::string& field) {
  std::vector<std::u16string> path;
  if (field == "-") return path;
  for (size_t start = 0; start <= field.size();) {
    size_t end = field.find('\\', start);
    if (end == std::string::npos) end = field.size();
    std::u16string name = UnescapeText(std::string_view(field).substr(start, end - start));
    if (name.empty()) throw RecordTextError("a key path has an empty name");
    path.push_back(std::move(name));
    start = end + 1;
  }
  return path;
}

bool Flag(const std::string& field) {
  if (field != "0" && field != "1") throw RecordTextError("a flag is neither 0 nor 1");
  return field == "1";
}

// Reads name, type and data from three fields starting at `at`; the caller has to check the count
// first.
RegistryValue Value(const Fields& fields, size_t at) {
  const uint64_t type = Number(fields[at + 1]);
  if (type > UINT32_MAX) throw RecordTextError("a value type is too large");
  return {UnescapeText(fields[at]), static_cast<uint32_t>(type), Unhex(fields[at + 2])};
}

// Reads nine fields starting at `at`, and a tenth, the 8.3 name, if there is one. TakeRemoval has
// checked the count by then.
EntryFacts Facts(const Fields& fields, size_t at) {
  EntryFacts facts;
  const std::string& type = fields[at];
  if (type == "f") facts.type = EntryFacts::Type::kFile;
  else if (type == "l") facts.type = EntryFacts::Type::kLink;
  else if (type == "d") facts.type = EntryFacts::Type::kFolder;
  else throw RecordTextError("no such type of entry: " + type);
  // Read as octal and cut to the permission bits, so a file type cannot slip in: "100644" gives
  // 0644.
  facts.mode = static_cast<mode_t>(Number(fields[at + 1], 8) & 07777);
  facts.owner = static_cast<uid_t>(Number(fields[at + 2]));
  facts.group = static_cast<gid_t>(Number(fields[at + 3]));
  facts.modified = SignedNumber(fields[at + 4]);
  facts.size = Number(fields[at + 5]);
  facts.hash = Number(fields[at + 6]);
  facts.copy = UnescapeBytes(fields[at + 7]);
  facts.target = UnescapeBytes(fields[at + 8]);
  if (fields.size() > at + 9) facts.shortName = UnescapeBytes(fields[at + 9]);
  // Called for its check alone. ReadRecordCopy appends this path to the record's folder, so it
  // must not lead out of it. As an empty path is refused too, a file must name a copy, while a
  // link or folder may have "-".
  if (facts.type == EntryFacts::Type::kFile) PlacePath(fields[at + 7]);
  return facts;
}

class Reader {
 public:
  explicit Reader(UndoRecord& record) : record_(record) {}

  // Verbs with a meaning of their own are matched first. What remains is taken as a removal if the
  // section has a list open, so a bare "file" line is accepted in the plan but refused in the
  // journal.
  void Take(const Fields& fields) {
    const std::string& verb = fields[0];
    if (line_ == 1) {
      if (verb != "quorel-cleanup-undo") throw RecordTextError("this is no undo record");
      Need(fields, 2);
      if (Number(fields[1]) != UndoRecord::kFormat)
        throw RecordTextError("the record is of format " + fields[1] + ", which this version does not know");
    } else if (verb == "machine" || verb == "time" || verb == "codepage") {
      if (section_ != Section::kHeader) throw RecordTextError("an entry is out of place");
      TakeHeader(fields);
    } else if (verb == "plan") {
      Need(fields, 1);
      Enter(Section::kPlan, Section::kHeader, &record_.plan);
    } else if (verb == "planned") {
      Need(fields, 1);
      Enter(Section::kJournal, Section::kPlan, nullptr);
    } else if (verb == "begin") {
      if (section_ != Section::kJournal || underWay_) throw RecordTextError("a removal begins out of place");
      // Without its verb the rest has the shape of a plan line: "begin rename C a b" becomes
      // "rename C a b". An empty rest is refused before TakeRemoval reads its first field.
      // Registry removals enter the journal through "saving" instead.
      Fields entry(fields.begin() + 1, fields.end());
      if (entry.empty() || entry[0] == "key" || entry[0] == "value-of")
        throw RecordTextError("a removal begins with no file, folder or rename");
      // Stays kUnderWay if the record stops before the "done" line, which Finish accepts: the run
      // may have been killed in the middle of this removal.
      TakeRemoval(entry, record_.removals, Removal::State::kUnderWay);
      underWay_ = true;
    } else if (verb == "done") {
      Need(fields, 2);
      if (!underWay_ || (fields[1] != "ok" && fields[1] != "failed"))
        throw RecordTextError("a removal ends that did not begin");
      // The last removal is the one begun, as underWay_ keeps other entries out until this line.
      record_.removals.back().state = fields[1] == "ok" ? Removal::State::kDone : Removal::State::kFailed;
      underWay_ = false;
    } else if (verb == "folder-time") {
      Need(fields, 4);
      InJournal();
      // The place's own folder has no path.
      record_.folderTimes.push_back({Place(fields[1]), fields[2] == "-" ? "" : PlacePath(fields[2]),
                                     SignedNumber(fields[3])});
    } else if (verb == "saving") {
      Need(fields, 1);
      // Collected in saving_ and not in the record, so a list cut off before "saving-listed"
      // leaves no trace among the removals.
      Enter(Section::kSaving, Section::kJournal, &saving_);
      saving_.clear();
    } else if (verb == "saving-listed") {
      Need(fields, 1);
      Enter(Section::kSaved, Section::kSaving, nullptr);
      // With 5 removals so far and 2 in this save, batch_ is 5, and "saved" marks numbers 5 and 6
      // as done.
      batch_ = record_.removals.size();
      for (Removal& removal : saving_) {
        removal.state = Removal::State::kUnderWay;
        record_.removals.push_back(std::move(removal));
      }
      saving_.clear();
    } else if (verb == "saved" || verb == "not-saved") {
      // After "not-saved" the batch stays kUnderWay. The error text is counted as a field but not
      // kept.
      Need(fields, verb == "saved" ? 1 : 2);
      Enter(Section::kJournal, Section::kSaved, nullptr);
      if (verb == "saved")
        for (size_t i = batch_; i < record_.removals.size(); ++i)
          record_.removals[i].state = Removal::State::kDone;
    } else if (verb == "ended" || verb == "ended-by") {
      Need(fields, verb == "ended" ? 1 : 2);
      InJournal();
      if (record_.ended) throw RecordTextError("the run ends twice");
      record_.ended = true;
      if (verb == "ended-by") record_.endedBy = UnescapeBytes(fields[1]);
    } else if (verb == "undo-begun" || verb == "undo-ended") {
      Need(fields, 2);
      InJournal();
      // Parsed only to refuse a bad time; the value is not kept.
      SignedNumber(fields[1]);
      (verb == "undo-begun" ? record_.undoBegun : record_.undoEnded) = true;
    } else if (verb == "subkey" || verb == "value") {
      TakeKeyPart(fields);
    } else if (list_ != nullptr) {
      TakeRemoval(fields, *list_, Removal::State::kPlanned);
    } else {
      throw RecordTextError("unknown or misplaced entry \"" + verb + "\"");
    }
  }

  // The entries may come in any order, and a repeated one replaces the earlier. Of the three,
  // Finish insists only on the machine.
  void TakeHeader(const Fields& fields) {
    const std::string& verb = fields[0];
    if (verb == "machine") {
      Need(fields, 4);
      const std::string& kind = fields[1];
      if (!ReadRecordKind(kind)) throw RecordTextError("no such machine kind: " + kind);
      record_.kind = fields[1];
      record_.machineFolder = UnescapeBytes(fields[2]);
      record_.user = UnescapeBytes(fields[3]);
    } else if (verb == "time") {
      Need(fields, 2);
      record_.time = SignedNumber(fields[1]);
    } else {
      Need(fields, 2);
      record_.codePage = static_cast<int>(Number(fields[1]) & 0xffff);
    }
  }

  // A record that stops in the journal or in the middle of a save is accepted, since its plan is
  // complete by then. One that stops earlier is refused.
  void Finish() {
    if (line_ == 0) throw RecordTextError("the record is empty");
    if (record_.kind.empty()) throw RecordTextError("the record is cut short: it names no machine");
    if (section_ == Section::kHeader || section_ == Section::kPlan)
      throw RecordTextError("the record is cut short: its list of what the run was about to "
                            "remove is not complete");
  }

  void NextLine() { ++line_; }

 private:
  // kSaved lies between "saving-listed" and "saved" or "not-saved": the list is complete, but the
  // outcome is not known yet.
  enum class Section { kHeader, kPlan, kJournal, kSaving, kSaved };

  // Allows the step only from `from`, and not between "begin" and "done". `list` takes the new
  // section's removals, or is null where bare ones are not allowed. Clearing key_ stops a later
  // "subkey" or "value" from joining a key of the section left behind.
  void Enter(Section next, Section from, std::vector<Removal>* list) {
    if (section_ != from || underWay_) throw RecordTextError("an entry is out of place");
    section_ = next;
    list_ = list;
    key_.clear();
  }

  void InJournal() const {
    if (section_ != Section::kJournal || underWay_) throw RecordTextError("an entry is out of place");
  }

  // Keys and values are accepted in the plan and in a save's list, files, folders and renames in
  // the plan and after "begin". On success one removal is added to `list`.
  void TakeRemoval(const Fields& fields, std::vector<Removal>& list, Removal::State state) {
    const std::string& what = fields[0];
    Removal removal{Removal::Kind::kKey};
    removal.state = state;
    key_.clear();
    // A registry removal's place among its siblings comes last; records
    // written before places were kept have none.
    if (what == "key" && section_ != Section::kJournal) {
      NeedWithPosition(fields, 4, removal);
      removal.hive = Hive(fields[1]);
      removal.keyPath = KeyPath(fields[2]);
      if (removal.keyPath.empty()) throw RecordTextError("a removed key is a hive's root");
      // The key's own name is the last one of its path: "Software\Foo" gives "Foo".
      removal.key.name = removal.keyPath.back();
      removal.key.isLink = Flag(fields[3]);
    } else if (what == "value-of" && section_ != Section::kJournal) {
      NeedWithPosition(fields, 6, removal);
      removal.kind = Removal::Kind::kValue;
      removal.hive = Hive(fields[1]);
      removal.keyPath = KeyPath(fields[2]);
      removal.value = Value(fields, 3);
    } else if ((what == "file" || what == "folder") && section_ != Section::kSaving) {
      // Twelve is the kind, the place, the path and the nine fields Facts reads. Any other count
      // but 13 is checked against 12, so the message names the usual number.
      Need(fields, fields.size() == 13 ? 13 : 12);  // the last, an 8.3 name, only where kept
      removal.kind = what == "file" ? Removal::Kind::kFile : Removal::Kind::kFolder;
      removal.place = Place(fields[1]);
      removal.path = PlacePath(fields[2]);
      removal.facts = Facts(fields, 3);
      // "file" with type "d" and "folder" with type "f" are refused; a link may stand under
      // either.
      if ((removal.facts.type == EntryFacts::Type::kFolder) != (removal.kind == Removal::Kind::kFolder) &&
          removal.facts.type != EntryFacts::Type::kLink)
        throw RecordTextError("a file is said to be a folder, or a folder a file");
    } else if (what == "rename" && section_ != Section::kSaving) {
      Need(fields, 4);
      removal.kind = Removal::Kind::kRename;
      removal.place = Place(fields[1]);
      removal.path = PlacePath(fields[2]);
      removal.newPath = PlacePath(fields[3]);
    } else {
      throw RecordTextError("unknown or misplaced entry \"" + what + "\"");
    }
    list.push_back(std::move(removal));
    // Must point at the element in the list, not at the local removal just moved from. The pointer
    // holds until the list grows again, and the call that does that clears key_ first.
    if (list.back().kind == Removal::Kind::kKey) key_ = {&list.back().key};
  }

  // A subkey or value of the key entry above.
  void TakeKeyPart(const Fields& fields) {
    if (key_.empty()) throw RecordTextError("a \"" + fields[0] + "\" entry follows no key");
    if (fields[0] == "value") {
      Need(fields, 4);
      key_.back()->values.push_back(Value(fields, 1));
      return;
    }
    Need(fields, 4);
    // key_[0] is the key itself and key_[n] the open subkey at depth n. With the key, a and a\b
    // open, depth 1 cuts key_ to the key alone and adds a sibling of a; depth 3 adds a child of b;
    // depth 4 would skip a level and is refused.
    const uint64_t depth = Number(fields[1]);
    if (depth == 0 || depth > key_.size()) throw RecordTextError("a subkey is out of place in its tree");
    key_.resize(depth);
    KeyContent subkey{UnescapeText(fields[2]), Flag(fields[3]), {}, {}};
    if (subkey.name.empty()) throw RecordTextError("a subkey has no name");
    // The push may move the parent's earlier subkeys in memory. No pointer to them is left, as the
    // resize dropped everything below the parent.
    key_.back()->subKeys.push_back(std::move(subkey));
    key_.push_back(&key_.back()->subKeys.back());
  }

  UndoRecord& record_;
  size_t line_ = 0;
  Section section_ = Section::kHeader;
  std::vector<Removal>* list_ = nullptr;  // where key, file... entries go
  std::vector<Removal> saving_;
  size_t batch_ = 0;  // where the last save's removals begin
  // True from a "begin" line until its "done".
  bool underWay_ = false;
  std::vector<KeyContent*> key_;  // the key entry being read, and its subkeys down to the last
};

}  // namespace

UndoRecord ReadRecordText(std::string_view text, const std::string& name) {
  UndoRecord record;
  Reader reader(record);
  LineSeal seal;
  size_t number = 0;
  try {
    for (size_t start = 0; start < text.size();) {
      ++number;
      reader.NextLine();
      // Tested before the seal, so that a file of another sort is reported as such and not as a
      // line that does not check.
      if (number == 1 && !text.starts_with("quorel-cleanup-undo "))
        throw RecordTextError("this is no undo record");
      // A last line without its end is one the writer was killed writing
      // (a write can be cut at a page's end): it never was, as the action
      // it was to announce never began.
      const size_t end = text.find('\n', start);
      if (end == std::string_view::npos) break;
      reader.Take(seal.Open(text.substr(start, end - start)));
      start = end + 1;
      record.length = start;
    }
    reader.Finish();
  } catch (const RecordTextError& error) {
    throw PlatformError(name + ": line " + std::to_string(number == 0 ? 1 : number) + ": " +
                        error.what());
  }
  // Belongs with record.length: the chain value after the last whole line, and the number of bytes
  // up to that line's end. An unfinished tail counts in neither.
  record.chain = seal.Chain();
  return record;
}

UndoRecord ReadRecord(const std::string& folder) {
  const std::string path = folder + "/" + RecordWriter::kRecordName;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0)
    throw PlatformError(folder + ": no undo record here (" + RecordWriter::kRecordName + ": " +
                        std::strerror(errno) + ")");
  // lstat does not follow the last component, so a link to a folder shows as a link and is
  // refused.
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    throw PlatformError(folder + ": not trusted: it is not a folder but a link");
  CheckTrusted(folder, status);
  std::string text;
  ReadTrusted(path, [&](size_t size) {
    // Checked before the resize, so a huge file costs no memory. The limit is 256 MiB.
    if (size > kRecordLimit) throw PlatformError(path + ": cannot read the record: it is too large");
    text.resize(size);
    return text.data();
  });
  return ReadRecordText(text, path);
}

// `copy` is joined to the folder as it stands, relying on Facts having passed a file's copy path
// through PlacePath. kRecordLimit does not apply here.
std::string ReadRecordCopy(const std::string& folder, const std::string& copy) {
  std::string bytes;
  ReadTrusted(folder + "/" + copy, [&](size_t size) {
    bytes.resize(size);
    return bytes.data();
  });
  return bytes;
}
