// Prints the test-run report of the settings pass on a small in-memory machine.
#include <iostream>

#include "CleanUpObj.h"

int main() {
  Machine machine;
  RegistryKey& software = machine.registry.CurrentUser().AddSubKey(u"Software");
  software.AddSubKey(u"Ostrel Blue Pike").AddSubKey(u"Wavecrest");
  software.AddSubKey(u"Wine");

  ReportLines memo;
  TRegClean engine(machine);
  engine.Prepare(&memo, true, true);
  engine.RemoveKeyPath("Software\\Ostrel Blue Pike\\Wavecrest\\");
  for (const std::string& line : memo.Lines()) std::cout << line << '\n';
}
