// Machine is the Windows installation the engine works on: its registry, the
// ANSI code page in which the engine reads and writes text, its drive C:,
// where its shell keeps the Start Menu, and the desktop menu outside it that
// its shell fills, if any. The kind of installation that makes a machine
// sets the shell's defaults and the desktop menu.
#ifndef QUOREL_PLATFORM_MACHINE_H_
#define QUOREL_PLATFORM_MACHINE_H_

#include <memory>
#include <string>
#include <utility>

#include "DesktopMenu.h"
#include "ShellFolders.h"
#include "text/CodePage.h"
#include "drive/Drive.h"
#include "registry/Registry.h"

class Machine {
 public:
  // `driveC` is the host folder that is drive C:; empty: a machine without a
  // drive. `folders`: where Windows keeps itself on it.
  Machine(std::string driveC, WindowsFolders folders)
      : drive(std::move(driveC), codePage, std::move(folders)),
        shellFolders(registry, codePage, drive) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Registry registry;
  CodePage codePage;
  Drive drive;  // reads `codePage` at each call
  ShellFolders shellFolders;
  std::unique_ptr<DesktopMenu> desktopMenu;  // null: none
};

#endif  // QUOREL_PLATFORM_MACHINE_H_
