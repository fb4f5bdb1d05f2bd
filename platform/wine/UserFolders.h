// UserFolders are the folders of the user who runs the utility, on the host:
// the home folder, and the XDG base folders where a desktop keeps the user's
// data and settings, among them the menu entries Wine makes (see
// WineMenuEntries).
#ifndef QUOREL_PLATFORM_WINE_USER_FOLDERS_H_
#define QUOREL_PLATFORM_WINE_USER_FOLDERS_H_

#include <string>

#include "Environment.h"

struct UserFolders {
  std::string dataHome;    // $XDG_DATA_HOME, else HOME/.local/share
  std::string configHome;  // $XDG_CONFIG_HOME, else HOME/.config

  // The user's whom `environment` describes (see Environment::XdgFolder).
  static UserFolders Of(const Environment& environment);
  // This process's user's.
  static UserFolders OfCurrentUser() { return Of(ThisProcessEnvironment()); }
};

#endif  // QUOREL_PLATFORM_WINE_USER_FOLDERS_H_
