/*
 * Turns report lines into items, carrying the current section and group from line to line, so
 * lines must come in report order. Read tries a failure line first, then an item of the open
 * group, then headers and lines outside groups. A failure line adds no item but changes the newest
 * one.
 */
#include "support/ReportItemReader.h"

#include <algorithm>
#include <utility>


namespace {

// The lines that open a section, and the beginnings of the indented ones.
constexpr std::string_view kSectionHeaders[] = {"Uninstalling ", "Checking Project ",
                                                "Looking for Folder "};
constexpr std::string_view kIndent = "    ";

// An item line outside a group: its verb (test run and real run), and its kind.
struct Verb {
  std::string_view text;
  const char* kind;
};
// Matched at the start of the line; the rest is kept whole as the path, so a rename's path reads
// "A to B".
constexpr Verb kVerbs[] = {
    {"Key to remove: ", "key"},      {"Removing key: ", "key"},
    {"Value to remove: ", "value"},  {"Removing value: ", "value"},
    {"File to delete: ", "file"},    {"Deleting file: ", "file"},
    {"Rename ", "rename"},           {"Renaming ", "rename"},
};

// How a real run says, after an item's line, that it could not carry the
// item out: "<words><path> (<why>)", indented as the item.
constexpr std::string_view kFailures[] = {"Key not removed: ", "Value not removed: ",
                                          "File not deleted: ", "File not renamed: ",
                                          "Menu entry not removed: "};

bool StartsWith(std::string_view line, std::string_view start) {
  return line.substr(0, start.size()) == start;
}

}  // namespace

void ReportItems::Add(std::string kind, std::string_view path, bool done) {
  items_.push_back({.section = section_, .kind = std::move(kind), .path = std::string(path), .done = done});
}

void ReportItems::Read(std::string_view line) {
  const std::string_view unindented = StartsWith(line, kIndent) ? line.substr(kIndent.size()) : line;
  // Tested before the group's items: a failure inside a group is indented like them and would
  // otherwise be added as a key or file of its own.
  for (std::string_view words : kFailures) {
    // The last " (" opens the reason, since a path may hold one too: "File not deleted: C:\Program
    // Files (x86)\a.dll (Access denied)" yields "Access denied".
    const size_t why = unindented.rfind(" (");
    if (StartsWith(unindented, words) && !items_.empty() && why != std::string_view::npos &&
        unindented.ends_with(')')) {
      items_.back().done = false;
      // Skips " (" and drops the closing bracket: with 30 characters and `why` at 20, it takes 7
      // from 22 on, stopping before the bracket at 29.
      items_.back().failure = std::string(unindented.substr(why + 2, unindented.size() - why - 3));
      return;
    }
  }
  if (StartsWith(line, kIndent) && group_ != Group::kNone) {
    const std::string_view item = line.substr(kIndent.size());
    // The line of an empty group adds no item and leaves the group open.
    if (item == "None found") return;
    switch (group_) {
      case Group::kKeys:
        // Values share the keys' group and are told apart by this word alone.
        if (StartsWith(item, "value ")) return Add("value", item.substr(6), realRun_);
        return Add("key", item, realRun_);
      case Group::kFiles:
        if (StartsWith(item, "Rename ")) return Add("rename", item.substr(7), realRun_);
        if (StartsWith(item, "Renaming ")) return Add("rename", item.substr(9), realRun_);
        return Add("file", item, realRun_);
      case Group::kMenuEntries:
        return Add("menu entry", item, realRun_);
      case Group::kNone:
        return;
    }
  }
  // Any line that gets here ends the group, even one that then opens another.
  group_ = Group::kNone;
  if (line == "Keys to remove:" || line == "Removing keys:") {
    group_ = Group::kKeys;
  } else if (line == "Files to delete:" || line == "Deleting files:") {
    group_ = Group::kFiles;
  } else if (line == "Menu entries to remove:" || line == "Removing menu entries:") {
    group_ = Group::kMenuEntries;
  } else if (StartsWith(line, "Folder not removed: ")) {
    // For folders the wording itself tells the outcome, so realRun_ is not consulted.
    Add("folder", line.substr(20), false);
  } else if (StartsWith(line, "Removed Folder ")) {
    Add("folder", line.substr(15), true);
  } else if (std::any_of(std::begin(kSectionHeaders), std::end(kSectionHeaders),
                         [&](std::string_view header) { return StartsWith(line, header); })) {
    section_ = std::string(line);
  } else {
    for (const Verb& verb : kVerbs)
      if (StartsWith(line, verb.text))
        return Add(verb.kind, line.substr(verb.text.size()), realRun_);
  }
}

size_t ReportItems::TraceCount() const {
  // Items that failed count as well; only the kind is looked at.
  return std::count_if(items_.begin(), items_.end(),
                       [](const ReportItem& item) { return item.kind != "folder"; });
}
