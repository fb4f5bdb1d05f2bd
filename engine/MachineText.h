// The engine's texts (report lines) are ANSI text in the code page of the
// machine it works on. Refreshing the installation may replace that machine,
// so the code page is looked up at each conversion.
#ifndef QUOREL_ENGINE_MACHINE_TEXT_H_
#define QUOREL_ENGINE_MACHINE_TEXT_H_

#include <string>
#include <string_view>

#include "Installation.h"

inline std::u16string MachineText(Installation& installation, std::string_view ansi) {
  return installation.machine().codePage.ToUtf16(ansi);
}

#endif  // QUOREL_ENGINE_MACHINE_TEXT_H_
