// ReportItems reads a cleanup report line by line, as the engine writes it,
// and keeps each thing the report names to remove as an item, for the front
// ends' JSON and trace counts.
//
// The report's headers open a section: its opening line ("Uninstalling
// Quorel"), "Checking Project N" and "Looking for Folder P"; an item belongs
// to the last one before it. Inside a group ("Keys to remove:",
// "Files to delete:", "Menu entries to remove:" and their real-run wordings)
// items are lines indented by four spaces; outside one an item line starts
// with its verb ("Key to remove: P", "Removing value: P", "Rename A to B",
// "Folder not removed: P", "Removed Folder P", ...). Any other line is not an
// item and ends a group.
#ifndef QUOREL_ENGINE_REPORT_ITEMS_H_
#define QUOREL_ENGINE_REPORT_ITEMS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Installation.h"
#include "engine/ReportSink.h"

struct ReportItem {
  std::string section;  // the header line the item belongs to
  std::string kind;     // "key", "value", "file", "folder", "rename" or "menu entry"
  std::string path;     // as the report names it; for a rename "A to B"
  bool done = false;    // a real run reported it carried out
};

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

// A report sink that keeps the items of the report of a run of
// `installation`, in UTF-8.
class ReportItemSink : public ReportSink {
 public:
  ReportItemSink(Installation& installation, bool realRun)
      : installation_(installation), items_(realRun), realRun_(realRun) {}
  void Clear() override { items_ = ReportItems(realRun_); }
  void Append(const std::string& line) override;
  const ReportItems& Items() const { return items_; }

 private:
  Installation& installation_;
  ReportItems items_;
  bool realRun_;
};

#endif  // QUOREL_ENGINE_REPORT_ITEMS_H_
