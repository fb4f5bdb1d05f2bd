// Reading and writing whole files in tests.
#ifndef QUOREL_TESTS_SUPPORT_TEST_FILES_H_
#define QUOREL_TESTS_SUPPORT_TEST_FILES_H_

#include <filesystem>
#include <string>
#include <vector>

// The file's bytes; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void AppendToFile(const std::filesystem::path& path, const std::string& text);
// The file's lines, without their line ends; none for a missing file.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

#endif  // QUOREL_TESTS_SUPPORT_TEST_FILES_H_
