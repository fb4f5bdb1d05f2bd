// The engine's texts are ANSI text in the code page of the machine it works
// on. Refreshing the prefix may replace that machine, so the code page is
// looked up at each conversion.
#ifndef QUOREL_WIZARD_MACHINE_TEXT_H_
#define QUOREL_WIZARD_MACHINE_TEXT_H_

#include <QString>
#include <string>

#include "Installation.h"

inline QString MachineText(Installation& prefix, const std::string& ansi) {
  return QString::fromStdU16String(prefix.machine().codePage.ToUtf16(ansi));
}

#endif  // QUOREL_WIZARD_MACHINE_TEXT_H_
