// Running quorel-clean under strace to kill it at chosen system calls: the
// points a kill test takes are the program's own calls, not moments in time,
// so that no load on the machine moves them.
#ifndef QUOREL_TESTS_SUPPORT_KILL_POINTS_H_
#define QUOREL_TESTS_SUPPORT_KILL_POINTS_H_

#include <filesystem>
#include <string>
#include <vector>

// Which of the program's calls of `syscall`, counted from 1, it makes with
// `arguments` on something whose path holds `pathPart` (strace -y names the
// open files; "" for every call). `log` is strace's output.
std::vector<int> CallsOf(const std::string& syscall, const std::vector<std::string>& arguments,
                         const std::filesystem::path& log, const std::string& pathPart = "");

// The program with `arguments`, killed (SIGKILL) as it makes its `when`th
// call of `syscall`.
void RunKilledAt(const std::string& syscall, int when, const std::vector<std::string>& arguments);

#endif  // QUOREL_TESTS_SUPPORT_KILL_POINTS_H_
