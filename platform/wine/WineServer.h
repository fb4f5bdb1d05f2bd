// WineServer tells whether a Wine server serves a prefix. While one runs it
// holds the prefix's registry in memory and writes it back over any change made
// to the files, so a real run must not start.
//
// A server for prefix P works in a folder named server-<dev>-<inode> of P (both
// in lower-case hex), below ${TMPDIR:-/tmp}/<name kept in P/wineserver> on
// Debian, or /tmp/.wine-<uid> upstream; it holds a write lock on the file
// "lock" there while it runs. A server started with another TMPDIR is found by
// its working directory instead.
#ifndef QUOREL_PLATFORM_WINE_WINE_SERVER_H_
#define QUOREL_PLATFORM_WINE_WINE_SERVER_H_

#include <string>

class WineServer {
 public:
  static bool Serves(const std::string& prefixFolder);
};

#endif  // QUOREL_PLATFORM_WINE_WINE_SERVER_H_
