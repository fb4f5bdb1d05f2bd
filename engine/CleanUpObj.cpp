/*
 * Keeps the report of a cleaning run in step with its removals. Prepare resets the state and
 * starts the report; the Begin methods then open a key or file section, ReportRemoval adds items
 * to it, and EndSection closes it. At most one section is open at a time, and FFound tells whether
 * it has had an item yet.
 */
#include "engine/CleanUpObj.h"

#include "text/Utf8.h"

TRegClean::TRegClean(Machine& machine, ErrorDisplay& errors)
    : machine_(machine),
      errors_(errors),
      FProject(-1),
      FProductName("Quorel"),
      FActive(false),
      FRegistry(std::make_unique<TRegistry>(machine.registry, machine.codePage)),
      FTestOnly(true),
      FFound(false),
      FSectionOpen(false),
      FFileSection(false),
      FRemoveDataFiles(true),
      FMemo(nullptr),
      FPathBuf{} {}

// The mode and product name are set before the first lines, which depend on them, and the sink is
// cleared before it gets any. A null `memo` makes the run silent.
void TRegClean::Prepare(ReportSink* memo, RunMode mode, DataFiles dataFiles) {
  FActive = false;
  FTestOnly = mode == RunMode::kTest;
  FMatchName.clear();
  FPortName.clear();
  FInstancePath.clear();
  FEnumRoot.clear();
  FProductName = "Quorel";
  FProject = -1;
  shownScanErrors_.clear();
  FRegistry = std::make_unique<TRegistry>(machine_.registry, machine_.codePage);
  FFound = false;
  FSectionOpen = false;
  FRemoveDataFiles = dataFiles == DataFiles::kRemove;
  FMemo = memo;
  if (FMemo != nullptr) FMemo->Clear();
  ReportSection("Uninstalling " + FProductName);
  if (FTestOnly)
    Report("Test only. No registry entries or files will be deleted.");
  else if (!FRemoveDataFiles)
    Report("Data files will not be removed.");
}

void TRegClean::Report(const std::string& line) {
  if (FMemo != nullptr) FMemo->Append(line);
}

// Report sections: a header line, item lines, and "    None found" when empty.

void TRegClean::BeginKeySection() {
  // An open key section is carried on, so successive finds share one header; an open file section
  // is ended first, which may print its "None found".
  if (FSectionOpen) {
    if (!FFileSection) return;
    EndSection();
  }
  FSectionOpen = true;
  FFileSection = false;
  FFound = false;
  Report(FTestOnly ? "Keys to remove:" : "Removing keys:");
}

void TRegClean::BeginAnyFileSection(const std::string& header) {
  if (FSectionOpen) {
    if (FFileSection) return;
    EndSection();
  }
  FSectionOpen = true;
  FFileSection = true;
  FFound = false;
  Report(header);
}

void TRegClean::BeginFileSection() {
  BeginAnyFileSection(FTestOnly ? "Files to delete:" : "Deleting files:");
}

void TRegClean::BeginDataFileSection() {
  if (!FRemoveDataFiles)
    BeginAnyFileSection("Files remaning:");
  else
    BeginFileSection();
}

// Outside a section the line needs its own verb, as no header gives one. FFound is set only inside
// a section.
void TRegClean::ReportItemLine(std::string_view inSection, std::string_view testVerb,
                               std::string_view realVerb, const std::string& text) {
  std::string_view prefix = FSectionOpen ? inSection : FTestOnly ? testVerb : realVerb;
  Report(std::string(prefix) + text);
  FFound = FSectionOpen;
}

// The line is written before the removal is tried, so a failure line follows the item it concerns.
// `remove` returns an empty string on success, otherwise the reason. In a test run it is never
// called, and the item keeps its key and value pointers.
void TRegClean::ReportRemoval(ReportItem item, const ItemWords& words, const Removing& remove) {
  const bool inSection = FSectionOpen;
  ReportItemLine(words.inSection, words.testVerb, words.realVerb, item.path);
  item.section = FSection;
  if (!FTestOnly) {
    if (FMemo != nullptr) FMemo->Removing(item);
    item.failure = remove();
    item.done = item.failure.empty();
    if (!item.done)
      Report((inSection ? "    " : "") + std::string(words.failed) + item.path + " (" +
             machine_.codePage.FromUtf16(FromUtf8(item.failure)) + ")");
    // Gone, or about to be saved: what was found is no more.
    item.key = nullptr;
    item.value = nullptr;
  }
  if (FMemo != nullptr) FMemo->Item(item);
}

// The header is also kept in FSection, which ReportRemoval copies into each later item.
void TRegClean::ReportSection(const std::string& header) {
  FSection = header;
  Report(header);
}

void TRegClean::EndSection() {
  if (!FFound) Report("    None found");
  FFound = false;
  FSectionOpen = false;
}
