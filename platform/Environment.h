// Environment is what a program takes from the world it runs in: the user's
// home folder, the variables that say where the user keeps things, and the
// clock. Each program reads its own once, at its entry
// (ThisProcessEnvironment), and hands it down as it hands down FileSystem,
// so that a test gives the code it runs an environment of its own instead of
// changing its process's.
#ifndef QUOREL_PLATFORM_ENVIRONMENT_H_
#define QUOREL_PLATFORM_ENVIRONMENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct Environment {
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The variables read: where Wine and winetricks keep prefixes, the XDG base
  // folders, and where a Wine server keeps its socket.
  static constexpr const char* kVariables[] = {"WINEPREFIX",      "WINE_PREFIXES",  "XDG_DATA_HOME",
                                               "XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR"};

  std::string home;
  std::map<std::string, std::string> variables;  // those of kVariables that are set
  Clock clock = std::chrono::system_clock::now;

  // The variable's value; empty when it is unset.
  std::string Variable(const std::string& name) const;
  // An XDG base folder: the variable when it is an absolute path (unset,
  // empty or relative counts as unset, as the XDG rules say), else
  // `belowHome` in the home folder.
  std::string XdgFolder(const std::string& variable, const std::string& belowHome) const;
  // The clock's time, in seconds since 1970.
  int64_t Now() const { return SecondsSince1970(clock()); }

  static int64_t SecondsSince1970(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  }
};

// This process's: $HOME (else the user's home from the password database),
// its variables and the system clock.
Environment ThisProcessEnvironment();

#endif  // QUOREL_PLATFORM_ENVIRONMENT_H_
