/*
 * Fills both folders by position, so the two lookups must keep the members' order.
 */
#include "wine/UserFolders.h"

UserFolders UserFolders::Of(const Environment& environment) {
  return {environment.XdgFolder("XDG_DATA_HOME", ".local/share"),
          environment.XdgFolder("XDG_CONFIG_HOME", ".config")};
}
