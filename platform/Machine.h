// Machine is the Windows installation the engine works on: its registry and
// the ANSI code page in which the engine reads and writes text.
#ifndef QUOREL_PLATFORM_MACHINE_H_
#define QUOREL_PLATFORM_MACHINE_H_

#include "AnsiText.h"
#include "Registry.h"

struct Machine {
  Registry registry;
  CodePage codePage;
};

#endif  // QUOREL_PLATFORM_MACHINE_H_
