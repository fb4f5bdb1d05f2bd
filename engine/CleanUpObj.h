// TRegClean performs one cleanup run on a machine and writes its progress
// report, one line per action. A front end creates one per run, calls Prepare
// and then CleanUp, and destroys it. In a test run every removal reports what
// it would do and changes nothing.
//
// The report is divided into sections: a header line, then item lines indented
// by four spaces; a section in which nothing was found closes with
// "    None found". Outside a section item lines start with their verb.
#ifndef QUOREL_ENGINE_CLEAN_UP_OBJ_H_
#define QUOREL_ENGINE_CLEAN_UP_OBJ_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/ErrorDisplay.h"
#include "Machine.h"
#include "engine/ReportSink.h"
#include "engine/RunMode.h"
#include "registry/TRegistry.h"

class TRegClean {
 public:
  // The engine works on `machine` and shows the errors of the device scan on
  // `errors`; both must outlive it. It starts in test-only mode with no report
  // sink.
  TRegClean(Machine& machine, ErrorDisplay& errors);
  TRegClean(const TRegClean&) = delete;
  TRegClean& operator=(const TRegClean&) = delete;

  // Starts a run: resets the state, takes a fresh registry accessor, clears
  // `memo` (which may be null) and writes the opening lines.
  void Prepare(ReportSink* memo, RunMode mode, DataFiles dataFiles);
  // The whole cleanup: the settings key, every project's devices and driver
  // files, each installed copy, and the application's own keys. An error
  // outside the device scan ends the run and propagates; what was removed
  // before stays removed.
  void CleanUp();

  // Appends one line to the report, when there is a sink.
  void Report(const std::string& line);

  void BeginKeySection();
  void BeginFileSection();
  void BeginDataFileSection();
  void EndSection();

  // Reports the key `name` (a path as OpenKey takes it) and deletes it with its
  // subtree. Nothing at all for an empty, missing or absolute name.
  void RemoveKey(const std::string& name);
  // Reports the value `name` of the current key and deletes it.
  void RemoveValue(const std::string& name);
  // Removes the key at `path`, then each parent named in `path` that the
  // removal left without subkeys and values.
  void RemoveKeyPath(std::string path);

  // Walks the enumerator root that is open (the device keys are its children,
  // or its grandchildren when `twoLevel`) and removes the current project's
  // devices. An error is shown and ends the walk of this root only.
  void ScanEnumRoot(bool twoLevel);
  // Removes the open device instance, with its driver key, when its
  // description or friendly name contains one of the project's two names.
  void CheckDeviceInstance();

  // Cleans the devices and driver files of project FProject. Leaves a file
  // section open.
  void CleanProject();
  void CleanProjectFiles();
  // Report and delete, or rename, one file of the working directory.
  void DeleteDriverFile(const std::string& name);
  void RenameDriverFile(const std::string& from, const std::string& to);

  // Removes an installed copy: its folder (FAppPath), its Start Menu folder in
  // each Programs folder of the Start Menu with the desktop menu entries made
  // for its shortcuts, and its Uninstall entry.
  void RemoveInstallation(const std::string& productName,
                          const std::string& startMenuFolder);
  // Deletes the files of a folder that holds no source files, then removes the
  // folder and each parent it leaves empty, but never the folder `top` (a
  // path that leads to it on disk). Returns the paths of the files it deleted,
  // or in a test run would delete. A folder that is gone may have left
  // parents (see RemoveLeftParents).
  TStringList RemoveFolder(std::string path, const std::string& top = {});
  // Whether the file was deleted, or in a test run would be.
  bool RemoveFolderFile(const std::string& name);

 private:
  // Tests set the root and current key of the accessor the removal
  // operations work through, where they act; nothing else looks at it.
  friend class EngineCursor;

  // The passes of CleanUp, in their order.
  void RemoveSettingsKey();
  void CleanProjects();
  void RemoveAppKeyInstallations();
  void RemoveMarkedInstallations();
  void RemoveApplicationKeys();

  // Opens a file section whose header is `header`, unless one is open.
  void BeginAnyFileSection(const std::string& header);
  // Reports the line of one item: inside a section after `inSection`,
  // outside one after the verb of a test run or of a real run. Inside a
  // section this marks it as having found something.
  void ReportItemLine(std::string_view inSection, std::string_view testVerb,
                      std::string_view realVerb, const std::string& text);
  // The words of an item's lines: the prefix of its line inside a section,
  // the verb outside one in a test run and in a real run, and the words
  // before its path when a real run could not carry it out.
  struct ItemWords {
    std::string_view inSection, testVerb, realVerb, failed;
  };
  // Why a removal failed; empty when it was done.
  using Removing = std::function<std::string()>;
  // Reports the line of `item` (its path); in a real run carries it out with
  // `remove` and, when that failed, says so and why on a line of its own.
  // Then hands on the item itself in its section, with its outcome.
  void ReportRemoval(ReportItem item, const ItemWords& words, const Removing& remove);
  // Reports a line that opens a section of items.
  void ReportSection(const std::string& header);
  // The report name of the current root, such as "HKEY_CURRENT_USER\".
  std::string RootName() const;
  // Reads an installation record from the open key and removes the copy.
  void RemoveRecordedInstallation();
  // The folder of an installed copy that a "Path" value names; empty when it
  // names none of its own.
  std::string AppFolder(const std::string& path);
  // The Programs folders of the Start Menu that exist, each once, ending in
  // "\": the user's, the all-users', the Windows folder's.
  TStringList ProgramsFolders();
  // Removes the Start Menu folder `name` in each Programs folder, with the
  // desktop menu entries of the shortcuts it held, and of those that the
  // desktop menu's records name in it and that are gone: a real run killed
  // before it saved the registry leaves them (then also of a folder gone).
  void RemoveStartMenuFolder(const std::string& name);
  // The shortcuts in `folder` that the desktop menu's records name and that
  // are no longer there.
  TStringList ShortcutsGone(const std::string& folder);
  // For a folder `path` that is gone: when its parent is an empty folder
  // (below `top` when given, else never the Windows folder or in it), as a
  // real run killed after it removed the folder and before the parents that
  // emptied leaves it, reports the folder's section and removes the parent
  // and each one above it that this leaves empty. Whether it did.
  bool RemoveLeftParents(std::string path, const std::string& top);
  // Removes the empty folder `path` (ending in "\"), then each parent it
  // leaves empty, never `top`; reports each.
  void RemoveFolderAndParents(std::string path, const std::string& top);
  // Reports, and in a real run removes, the desktop menu entries made for
  // `shortcuts`, and their records.
  void RemoveMenuEntries(const TStringList& shortcuts);

  // Paths from Windows are held with at most this many characters.
  static constexpr unsigned kPathLimit = 260;

  Machine& machine_;
  ErrorDisplay& errors_;
  std::set<std::string> shownScanErrors_;  // where and what, this run

  int16_t FProject;
  std::string FProductName;
  bool FActive;
  std::unique_ptr<TRegistry> FRegistry;
  bool FTestOnly;
  std::string FAppPath;
  std::string FMatchName;
  std::string FPortName;
  std::string FInstancePath;
  std::string FEnumRoot;
  bool FFound;
  bool FSectionOpen;
  bool FFileSection;
  bool FRemoveDataFiles;
  ReportSink* FMemo;
  std::string FSection;  // the header of the items' section
  char FPathBuf[264];
};

#endif  // QUOREL_ENGINE_CLEAN_UP_OBJ_H_
