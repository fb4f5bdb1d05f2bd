// The planning of a put-back as a table: what a record says was removed, and
// how the machine is now, give the steps and conflicts an undo will have.
#include "undo/PutBackPlan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "text/Utf8.h"

namespace {

using Lines = std::vector<std::string>;
using State = Removal::State;

// The hive in every registry removal here; ShapedMachine ignores which hive it is asked about.
constexpr char kHive[] = "HKEY_CURRENT_USER";

// A machine as a few sets of names on drive C: (in lower case: they are
// compared as Windows compares them) and keys of HKEY_CURRENT_USER.
struct Shape {
  // Each level needs its own entry: listing "d/e" does not make "d" exist.
  std::set<std::string> folders{};  // below the drive's own
  std::set<std::string> files{};
  // Looked up apart from `files`, so a file that is back with the copy's bytes must be listed in
  // both sets.
  std::set<std::string> copies{};   // files with the bytes of the record's copy
  // Found by this exact path, letter case included, and not by the name inside the content. A
  // parent key needs an entry of its own.
  std::map<std::string, KeyContent> keys{};  // by their path, "A\\B"
};

// Answers the planner's questions from a Shape, so a case can describe a machine without touching
// a disk or a registry. Places and hives are ignored, as the cases use one of each. Only a
// reference to the Shape is kept, so the Shape must outlive this object.
class ShapedMachine : public MachineNow {
 public:
  explicit ShapedMachine(const Shape& shape) : shape_(shape) {}

  // The empty path is the drive's own folder and is always there, which is why cases with files at
  // the top list no folder.
  bool HasFolder(const std::string&, const std::string& path) const override {
    return path.empty() || shape_.folders.count(Lower(path)) > 0;
  }
  // A folder and a file both occupy a name, so a file standing where a folder was removed counts
  // as an entry but not as a folder.
  bool HasEntry(const std::string&, const std::string& path) const override {
    return shape_.folders.count(Lower(path)) > 0 || shape_.files.count(Lower(path)) > 0;
  }
  // The facts are not looked at: membership in `copies` alone decides whether the bytes match.
  bool HoldsCopy(const std::string&, const std::string& path, const EntryFacts&) const override {
    return shape_.copies.count(Lower(path)) > 0;
  }
  bool HasKey(const std::string&, const std::vector<std::u16string>& path) const override {
    // The empty path is the hive's root and always exists. It is tested first, so Name gets at
    // least one part here.
    return path.empty() || shape_.keys.count(Name(path)) > 0;
  }
  std::optional<KeyContent> KeyAt(const std::string&, const std::vector<std::u16string>& path) const override {
    auto key = shape_.keys.find(Name(path));
    return key == shape_.keys.end() ? std::nullopt : std::optional<KeyContent>(key->second);
  }
  // Goes through KeyAt, so a missing key and a missing value look the same to the caller. Value
  // names are compared exactly.
  std::optional<RegistryValue> ValueAt(const std::string& hive, const std::vector<std::u16string>& path,
                                       const std::u16string& name) const override {
    std::optional<KeyContent> key = KeyAt(hive, path);
    if (!key) return std::nullopt;
    for (const RegistryValue& value : key->values)
      if (value.name == name) return value;
    return std::nullopt;
  }

 private:
  static std::string Lower(std::string path) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
  }
  // With an empty hive KeyName still puts a backslash before the first part. Dropping that
  // character turns {S, A} into "S\\A", the form used in Shape::keys.
  static std::string Name(const std::vector<std::u16string>& path) { return KeyName("", path).substr(1); }

  const Shape& shape_;
};

// Splits a path at its backslashes: "S\\A" gives S and A. Once the last part is taken, `start` is
// one past the size and the loop ends. An empty path gives one empty name rather than none, so it
// does not stand for a hive's root.
std::vector<std::u16string> KeyPath(const std::string& path) {
  std::vector<std::u16string> names;
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find('\\', start), path.size());
    names.push_back(FromUtf8(path.substr(start, end - start)));
    start = end + 1;
  }
  return names;
}

// Cases need only tell equal data from different data, so the default "1" is kept as it is and not
// built into a full REG_SZ string.
RegistryValue Value(const std::string& name, const std::string& data = "1") {
  return {FromUtf8(name), REG_SZ, data};
}

// Only the last part of `path` becomes the content's name, and there are no subkeys; a case that
// needs a subtree writes its KeyContent out by hand.
KeyContent Content(const std::string& path, std::vector<RegistryValue> values = {}) {
  return {KeyPath(path).back(), false, std::move(values), {}};
}

// The facts carry only a type, taken from the kind: everything but a folder, a rename included, is
// a file.
Removal Entry(Removal::Kind kind, const std::string& path, State state) {
  Removal removal{kind};
  removal.state = state;
  removal.place = kDrivePlace;
  removal.path = path;
  removal.facts.type = kind == Removal::Kind::kFolder ? EntryFacts::Type::kFolder : EntryFacts::Type::kFile;
  return removal;
}
// Done is the default because most cases are about removals that surely happened; the others name
// their state.
Removal File(const std::string& path, State state = State::kDone) {
  return Entry(Removal::Kind::kFile, path, state);
}
Removal Folder(const std::string& path, State state = State::kDone) {
  return Entry(Removal::Kind::kFolder, path, state);
}
// `path` keeps the old name and `newPath` the new one, both as full paths below the drive.
Removal Rename(const std::string& from, const std::string& to) {
  Removal removal = Entry(Removal::Kind::kRename, from, State::kDone);
  removal.newPath = to;
  return removal;
}
// For a key, `path` is the key itself; for a value, it is the key that holds the value.
Removal InKey(Removal::Kind kind, const std::string& path) {
  Removal removal{kind};
  removal.state = State::kDone;
  removal.hive = kHive;
  removal.keyPath = KeyPath(path);
  return removal;
}
// The path and the content's name are given separately and should end in the same name, as in
// Content("S\\A") with "S\\A".
Removal Key(const KeyContent& key, const std::string& path) {
  Removal removal = InKey(Removal::Kind::kKey, path);
  removal.key = key;
  return removal;
}
Removal ValueOf(const std::string& path, const RegistryValue& value) {
  Removal removal = InKey(Removal::Kind::kValue, path);
  removal.value = value;
  return removal;
}

// Turns a step into one line of text, so that a case can compare a whole plan with a list of
// strings. The line of a rename leaves out `what`, so it reads the same for either action.
std::string Described(const PutBackStep& step) {
  const Removal& removal = step.removal;
  std::string what = step.action == PutBackStep::Action::kFinish ? "finish " : "put back ";
  switch (removal.kind) {
    case Removal::Kind::kKey: return what + KeyName(removal.hive, removal.keyPath);
    case Removal::Kind::kValue:
      return what + KeyName(removal.hive, removal.keyPath) + " value " + ToUtf8(removal.value.name);
    case Removal::Kind::kRename:
      return "rename back " + ShownName(removal.place, removal.newPath) + " to " +
             ShownName(removal.place, removal.path);
    default: return what + ShownName(removal.place, removal.path);
  }
}

// One row of the table: a record, a machine, and the exact steps and conflicts the planner must
// give for them. The fields with defaults describe an interrupted undo or run and are left out by
// the other rows.
struct Case {
  const char* name;
  std::vector<Removal> removals;  // in the order the run made them
  Shape machine;
  Lines steps;
  Lines conflicts;
  bool resumed = false;  // an undo began and did not end
  // Also decides whether the record counts as ended: it does only when this is empty.
  std::vector<Removal> plan = {};  // of a run that did not end
};

// Rows are independent, and the steps are compared in order, since the order is part of what is
// tested. Later removals are undone first. For example, x.old is removed and x.bin is then renamed
// to x.old: the rename must go back first, because until then the name x.old is taken. Files and
// folders come before the registry, wherever they stood in the run.
TEST(PutBackPlan, RecordAndMachineGiveStepsOrConflicts) {
  // Shared so that a record and a machine can hold the very same value; a row that needs a
  // conflict uses the same name with other data.
  const RegistryValue v = Value("V");
  // `resumed` changes how a name in use is judged. With a.txt there and `resumed` false, the row
  // expects a conflict. With it true and a.txt in `copies`, the earlier undo is taken to have
  // written the file, and the row expects a finish step. With it true but other bytes there, it is
  // a conflict again.
  const std::vector<Case> cases = {
      {"a removed file comes back", {File("a.txt")}, {}, {"put back C:\\a.txt"}, {}},
      {"a file there again is in the way", {File("a.txt")}, {.files = {"a.txt"}}, {}, {"C:\\a.txt is there"}},
      {"what the run may have removed is put back only where missing",
       {File("a.txt", State::kUnderWay), File("b.txt", State::kUnderWay)},
       {.files = {"a.txt"}},
       {"put back C:\\b.txt"},
       {}},
      {"what was never removed stays", {File("a.txt", State::kFailed), File("b.txt", State::kPlanned)}, {}, {}, {}},
      {"a file whose folder is gone", {File("d/a.txt")}, {}, {}, {"C:\\d\\a.txt: the folder that held it is gone"}},
      {"a folder comes back before what it held",
       {File("d/a.txt"), Folder("d")},
       {},
       {"put back C:\\d", "put back C:\\d\\a.txt"},
       {}},
      {"a folder there again is no conflict", {Folder("d")}, {.folders = {"d"}}, {}, {}},
      {"a file where the folder was is in the way", {Folder("d")}, {.files = {"d"}}, {}, {"C:\\d is there"}},
      {"a cut-short undo finishes a file back with the copy's bytes",
       {File("a.txt"), File("b.txt")},
       {.files = {"a.txt"}, .copies = {"a.txt"}},
       {"put back C:\\b.txt", "finish C:\\a.txt"},
       {},
       true},
      {"a cut-short undo finishes a folder back",
       {Folder("d")}, {.folders = {"d"}}, {"finish C:\\d"}, {}, true},
      {"after a cut-short undo a file of other bytes is still in the way",
       {File("a.txt")}, {.files = {"a.txt"}}, {}, {"C:\\a.txt is there"}, true},
      {"a renamed file is renamed back",
       {Rename("x.bin", "x.old")}, {.files = {"x.old"}}, {"rename back C:\\x.old to C:\\x.bin"}, {}},
      {"a renamed file back under its old name",
       {Rename("x.bin", "x.old")},
       {.files = {"x.bin", "x.old"}},
       {},
       {"C:\\x.bin is back in place of C:\\x.old, which it was renamed to"}},
      {"a renamed file gone from its new name",
       {Rename("x.bin", "x.old")}, {}, {}, {"C:\\x.old, which C:\\x.bin was renamed to, is gone"}},
      {"the file a rename replaced comes back after the rename is reversed",
       {File("x.old"), Rename("x.bin", "x.old")},
       {.files = {"x.old"}},
       {"rename back C:\\x.old to C:\\x.bin", "put back C:\\x.old"},
       {}},
      {"after a cut-short undo, a rename reversed and the file it replaced back",
       {File("x.old"), Rename("x.bin", "x.old")},
       {.files = {"x.bin", "x.old"}, .copies = {"x.old"}},
       {"finish C:\\x.old"},
       {},
       true},
      {"a planned file of a run that never ended, only where missing",
       {},
       {.files = {"b.txt"}},
       {"put back C:\\a.txt"},
       {},
       false,
       {File("a.txt", State::kPlanned), File("b.txt", State::kPlanned)}},
      {"a removed key comes back", {Key(Content("S\\A"), "S\\A")}, {.keys = {{"S", Content("S")}}},
       {"put back HKEY_CURRENT_USER\\S\\A"}, {}},
      {"a key there again is in the way",
       {Key(Content("S\\A"), "S\\A")},
       {.keys = {{"S", Content("S")}, {"S\\A", Content("S\\A")}}},
       {},
       {"HKEY_CURRENT_USER\\S\\A is there"}},
      {"a key whose parent is gone",
       {Key(Content("S\\A"), "S\\A")}, {}, {}, {"HKEY_CURRENT_USER\\S\\A: the key that held it is gone"}},
      {"after a cut-short undo a key back with all it held counts as put back",
       {Key(Content("S\\A", {v}), "S\\A")},
       {.keys = {{"S", Content("S")}, {"S\\A", Content("S\\A", {v, Value("W")})}}},
       {},
       {},
       true},
      {"after a cut-short undo a key back with less is in the way",
       {Key(Content("S\\A", {v}), "S\\A")},
       {.keys = {{"S", Content("S")}, {"S\\A", Content("S\\A")}}},
       {},
       {"HKEY_CURRENT_USER\\S\\A is there"},
       true},
      {"a removed value comes back", {ValueOf("S", v)}, {.keys = {{"S", Content("S")}}},
       {"put back HKEY_CURRENT_USER\\S value V"}, {}},
      {"a value there again is in the way",
       {ValueOf("S", v)},
       {.keys = {{"S", Content("S", {Value("V", "other")})}}},
       {},
       {"HKEY_CURRENT_USER\\S value \"V\" is there"}},
      {"after a cut-short undo the same value back counts as put back",
       {ValueOf("S", v)}, {.keys = {{"S", Content("S", {v})}}}, {}, {}, true},
      {"a value whose key is gone",
       {ValueOf("S", v)}, {}, {}, {"HKEY_CURRENT_USER\\S value \"V\": the key that held it is gone"}},
      {"a key emptied value by value comes back, then its values",
       {ValueOf("S\\A", v), Key(Content("S\\A"), "S\\A")},
       {.keys = {{"S", Content("S")}}},
       {"put back HKEY_CURRENT_USER\\S\\A", "put back HKEY_CURRENT_USER\\S\\A value V"},
       {}},
      {"a key comes back with its subtree, which may then hold a value",
       {ValueOf("S\\A\\B", v), Key({u"A", false, {}, {Content("S\\A\\B")}}, "S\\A")},
       {.keys = {{"S", Content("S")}}},
       {"put back HKEY_CURRENT_USER\\S\\A", "put back HKEY_CURRENT_USER\\S\\A\\B value V"},
       {}},
      {"files before the registry, each from the last removal back",
       {Key(Content("S\\A"), "S\\A"), File("a.txt"), ValueOf("S", v), File("b.txt")},
       {.keys = {{"S", Content("S")}}},
       {"put back C:\\b.txt", "put back C:\\a.txt", "put back HKEY_CURRENT_USER\\S value V",
        "put back HKEY_CURRENT_USER\\S\\A"},
       {}},
  };
  for (const Case& each : cases) {
    // Names the failing row in the output. The checks below are EXPECTs, so one bad row does not
    // keep the others from running.
    SCOPED_TRACE(each.name);
    UndoRecord record;
    record.removals = each.removals;
    record.plan = each.plan;
    // A plan is given only in rows about a run that was cut short, so no separate flag is needed.
    record.ended = each.plan.empty();
    record.undoBegun = each.resumed;
    // The temporary machine refers to each.machine, which outlives the call.
    const PutBackPlan plan = PlanPutBack(record, ShapedMachine(each.machine));
    Lines steps;
    for (const PutBackStep& step : plan.steps) steps.push_back(Described(step));
    EXPECT_EQ(steps, each.steps);
    EXPECT_EQ(plan.conflicts, each.conflicts);
  }
}

// The one file on the machine carries the name the removed file needs, in another letter case.
// Comparing names by their bytes would miss that they are the same.
TEST(PutBackPlan, NamesCompareOnDriveCAsWindowsComparesThem) {
  // The run removed A.TXT, then renamed b.bin to a.txt: reversing the rename
  // leaves the name free for the file, whatever its letter case.
  UndoRecord record;
  record.ended = true;
  record.removals = {File("A.TXT"), Rename("b.bin", "a.txt")};
  const PutBackPlan plan = PlanPutBack(record, ShapedMachine({.files = {"a.txt"}}));
  // An ASSERT, because the next check reads steps[1], which must exist.
  ASSERT_EQ(plan.steps.size(), 2u);
  // The rename was the later removal, so its reversal is step 0 and the file follows as step 1.
  EXPECT_EQ(Described(plan.steps[1]), "put back C:\\A.TXT");
  EXPECT_EQ(plan.conflicts, Lines{});
}

}  // namespace
