// Small registry fixtures for tests: keys and values written by path.
#ifndef QUOREL_TESTS_SUPPORT_TEST_MACHINE_H_
#define QUOREL_TESTS_SUPPORT_TEST_MACHINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "Machine.h"
#include "wine/WinePrefix.h"

// A machine for tests, with Windows where Wine keeps it; `driveC` as Machine
// takes it (empty: no drive).
class TestMachine : public Machine {
 public:
  explicit TestMachine(std::string driveC = {}) : Machine(std::move(driveC), WinePrefix::Folders()) {}
};

// Creates the key at `path` (with its parents) below `root` and returns it.
RegistryKey& AddKey(Machine& machine, HKEY root, std::string_view path);
void SetString(Machine& machine, HKEY root, std::string_view path,
               std::string_view name, std::string_view text);
void SetDword(Machine& machine, HKEY root, std::string_view path,
              std::string_view name, uint32_t number);
bool HasKey(Machine& machine, HKEY root, std::string_view path);

#endif  // QUOREL_TESTS_SUPPORT_TEST_MACHINE_H_
