// Writes a large Wine-style prefix for the benchmark of the whole run: hives
// whose bulk is what GenerateHive writes (programs' classes, Uninstall
// entries, vendor settings, services), holding besides the traces a real run
// removes: device instances under the three enumerator roots with their
// driver keys (one in four names a project), installed copies found through
// the application key and through the marker value, with their Uninstall
// entries, folders and Start Menu folders, the projects' driver files and the
// INF index files.
#ifndef QUOREL_BENCH_PREFIX_GENERATOR_H_
#define QUOREL_BENCH_PREFIX_GENERATOR_H_

#include <cstddef>
#include <string>

struct PrefixSize {
  size_t keys;           // of the bulk, two thirds in system.reg
  size_t devices;        // instances, spread over the three roots
  size_t installations;  // half found each way
};

// Makes the prefix in `folder`, which must not exist.
void GeneratePrefix(const std::string& folder, const PrefixSize& size);

// Makes in `folder` a prefix whose system.reg is the test fixtures' Wine 8
// system.reg (wine-prefix-traces) with `keys` keys of GenerateHive among its
// keys, all in the order Wine writes them; its user.reg is the fixtures', its
// drive_c empty. Its removals are all in the registry.
void GenerateWine8Prefix(const std::string& folder, size_t keys);

#endif  // QUOREL_BENCH_PREFIX_GENERATOR_H_
