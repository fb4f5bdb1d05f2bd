// ReportItem is one thing the engine removes, renames or (for a folder)
// leaves, handed to the report sink as a value beside the report's line for
// it, so that no one reads the line back to learn what it names.
#ifndef QUOREL_ENGINE_REPORT_ITEM_H_
#define QUOREL_ENGINE_REPORT_ITEM_H_

#include <string>

class RegistryKey;
struct RegistryValue;

struct ReportItem {
  // The header line of the section the item belongs to: the run's opening
  // line, "Checking Project N" or "Looking for Folder P".
  std::string section{};
  std::string kind{};  // "key", "value", "file", "folder", "rename" or "menu entry"
  // As the report names it (for a rename "A to B"); from the engine, in the
  // machine's code page.
  std::string path{};
  // Carried out by a real run; a test run only plans. A real run hands on
  // the item once it tried: a removal that failed is not done, and says why.
  // (A registry removal is done in the machine's registry; it reaches the
  // disk only when the run saves it; a folder left in place has no failure.)
  bool done = false;
  std::string failure{};  // UTF-8

  // Where, as the engine found it just before the removal; a test run only
  // (a real run has removed it). Valid only while the sink is being called.
  const RegistryKey* key = nullptr;        // a key: the key; a value: its key
  const RegistryValue* value = nullptr;    // a value
  std::string windowsPath{};                 // a file, a folder or a rename's source, on the drive
  std::string newWindowsPath{};              // a rename's target
  std::string hostPath{};                    // a menu entry: its host path, UTF-8
};

#endif  // QUOREL_ENGINE_REPORT_ITEM_H_
