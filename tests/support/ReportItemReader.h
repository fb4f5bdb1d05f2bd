// ReportItems reads a cleanup report line by line, as the engine writes it,
// and keeps each thing the report names to remove as an item: a reader of
// its own, so that tests check the items the engine hands on against the
// lines it prints.
//
// The report's headers open a section: its opening line ("Uninstalling
// Quorel"), "Checking Project N" and "Looking for Folder P"; an item belongs
// to the last one before it. Inside a group ("Keys to remove:",
// "Files to delete:", "Menu entries to remove:" and their real-run wordings)
// items are lines indented by four spaces; outside one an item line starts
// with its verb ("Key to remove: P", "Removing value: P", "Rename A to B",
// "Folder not removed: P", "Removed Folder P", ...). A real run's line that
// it could not carry out the item before ("File not deleted: P (why)", ...)
// marks that item failed. Any other line is not an item and ends a group.
#ifndef QUOREL_TESTS_SUPPORT_REPORT_ITEM_READER_H_
#define QUOREL_TESTS_SUPPORT_REPORT_ITEM_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ReportItem.h"

class ReportItems {
 public:
  // `realRun`: whether the report is that of a real run.
  explicit ReportItems(bool realRun) : realRun_(realRun) {}

  // Takes the next line of the report.
  void Read(std::string_view line);

  const std::vector<ReportItem>& Items() const { return items_; }
  // What a real run removes or renames: every item but folders, which a test
  // run always reports as not removed.
  size_t TraceCount() const;

 private:
  enum class Group { kNone, kKeys, kFiles, kMenuEntries };

  void Add(std::string kind, std::string_view path, bool done);

  bool realRun_;
  std::string section_;
  Group group_ = Group::kNone;
  std::vector<ReportItem> items_;
};

#endif  // QUOREL_TESTS_SUPPORT_REPORT_ITEM_READER_H_
