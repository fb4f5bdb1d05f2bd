/*
 * Lays out canaries beside a replaceable drive_c and finds changes to them by comparing snapshots.
 * The constructor records the canaries once, and CheckOutside compares a new snapshot with that
 * record. Rebuild touches only drive folders, so damage elsewhere is not repaired between inputs
 * and stays to be found.
 */
#include "FuzzPrefix.h"
#include "Require.h"

namespace fs = std::filesystem;

namespace {

// Judges by the first path component alone: "drive_c/windows" counts, "outside/x_c" does not.
bool IsDriveFolder(const std::string& name) {
  size_t end = name.find('/');
  return std::string_view(name).substr(0, end).ends_with("_c");
}

}  // namespace

FuzzPrefix::FuzzPrefix() {
  prefix_.AddFile("system.reg", "WINE REGISTRY Version 2\n");
  prefix_.AddFile("outside/canary.txt", "must survive");
  prefix_.AddFile("outside/Quorel/main.cpp", "must survive");
  prefix_.AddFile("outside/Quorel/Quorel.exe", "must survive");
  prefix_.AddFolder("outside/Empty");
  // Must follow the last canary: one added later would be reported as having appeared.
  outside_ = Outside();
}

void FuzzPrefix::Rebuild() {
  for (const fs::directory_entry& entry : fs::directory_iterator(prefix_.Folder()))
    if (IsDriveFolder(entry.path().filename().string())) fs::remove_all(entry.path());
  for (const char* file :
       {"drive_c/windows/system32/kernel32.dll", "drive_c/windows/INF/machine.inf",
        "drive_c/windows/INF/OTHER/other.inf", "drive_c/Program Files/Quorel/a.exe",
        "drive_c/Program Files/Quorel/Sub/b.txt", "drive_c/CaSe/x", "drive_c/case/y",
        "drive_c/\xc3\x89t\xc3\xa9/f.txt", "drive_c/bad\xff/z", "drive_c/odd:name"})
    prefix_.AddFile(file);
  prefix_.AddFolder("drive_c/windows/Start Menu/Programs/Empty");
  const fs::path& p = prefix_.Folder();
  prefix_.AddLink("drive_c/users/me/Documents", p / "outside");
  prefix_.AddLink("drive_c/windows/Start Menu/Programs/Outside", p / "outside/Quorel");
  prefix_.AddLink("drive_c/rel-out", "../outside");
  prefix_.AddLink("drive_c/file-out", p / "outside/canary.txt");
  // A relative target counts from the link's own folder, so this one leads to the prefix and
  // INF/up to drive_c; both make loops.
  prefix_.AddLink("drive_c/prefix", "..");
  prefix_.AddLink("drive_c/in-link", "windows");
  prefix_.AddLink("drive_c/windows/INF/up", "../..");
}

fs::path FuzzPrefix::CopyOfDriveC(const std::string& name) {
  fs::path copy = prefix_.Folder() / (name + "_c");
  // Links must be copied as links, since following them would lead out of the drive and round its
  // loops.
  fs::copy(DriveC(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return copy;
}

void FuzzPrefix::CheckOutside() const {
  FolderSnapshot now = Outside();
  for (const auto& [path, state] : outside_)
    Require(now.contains(path) && now.at(path) == state, path + " outside the drive changed");
  for (const auto& [path, state] : now)
    Require(outside_.contains(path), path + " appeared outside the drive");
}

FolderSnapshot FuzzPrefix::Outside() const {
  FolderSnapshot all = Snapshot(prefix_.Folder());
  std::erase_if(all, [](const auto& entry) { return IsDriveFolder(entry.first); });
  return all;
}
