// Writes large Wine-style hive files (system.reg) for the benchmark. The
// content imitates what installed programs leave in a real prefix: COM class
// registrations, Uninstall entries, vendor settings and services, with quoted
// and escaped strings, non-ASCII names, dwords, REG_EXPAND_SZ and
// REG_MULTI_SZ strings, and binary data long enough to wrap onto
// continuation lines. Keys come in the order Wine writes them.
#ifndef QUOREL_BENCH_HIVE_GENERATOR_H_
#define QUOREL_BENCH_HIVE_GENERATOR_H_

#include <cstddef>
#include <string>

// Writes a hive of about `keys` keys to `path`; returns the number of keys.
size_t GenerateHive(const std::string& path, size_t keys);

#endif  // QUOREL_BENCH_HIVE_GENERATOR_H_
