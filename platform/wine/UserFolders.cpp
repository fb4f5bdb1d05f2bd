#include "wine/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string XdgFolder(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? value : fallback;
}

}  // namespace

std::string UserFolders::Home() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr ? user->pw_dir : "";
}

UserFolders UserFolders::OfCurrentUser() {
  const std::string home = Home();
  return {XdgFolder("XDG_DATA_HOME", home + "/.local/share"),
          XdgFolder("XDG_CONFIG_HOME", home + "/.config")};
}
