// UserFolders are the folders of the user who runs the utility, on the host:
// the home folder, and the XDG base folders where a desktop keeps the user's
// data and settings, among them the menu entries Wine makes (see
// WineMenuEntries).
#ifndef QUOREL_PLATFORM_WINE_USER_FOLDERS_H_
#define QUOREL_PLATFORM_WINE_USER_FOLDERS_H_

#include <string>

struct UserFolders {
  std::string dataHome;    // $XDG_DATA_HOME, else HOME/.local/share
  std::string configHome;  // $XDG_CONFIG_HOME, else HOME/.config

  // $HOME, else the home folder the password database gives the user.
  static std::string Home();
  // From the environment; an XDG variable that is unset, empty or not an
  // absolute path counts as unset, as the XDG base directory rules say.
  static UserFolders OfCurrentUser();
};

#endif  // QUOREL_PLATFORM_WINE_USER_FOLDERS_H_
