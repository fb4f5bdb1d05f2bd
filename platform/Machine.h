// Machine is the Windows installation the engine works on: its registry, the
// ANSI code page in which the engine reads and writes text, and its drive C:.
#ifndef QUOREL_PLATFORM_MACHINE_H_
#define QUOREL_PLATFORM_MACHINE_H_

#include <string>
#include <utility>

#include "text/CodePage.h"
#include "drive/Drive.h"
#include "registry/Registry.h"

class Machine {
 public:
  // `driveC` is the host folder that is drive C:; empty: a machine without a
  // drive. `folders`: where Windows keeps itself on it.
  Machine(std::string driveC, WindowsFolders folders)
      : drive(std::move(driveC), codePage, std::move(folders)) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Registry registry;
  CodePage codePage;
  Drive drive;  // reads `codePage` at each call
};

#endif  // QUOREL_PLATFORM_MACHINE_H_
