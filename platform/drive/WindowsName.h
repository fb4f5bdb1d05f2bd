// The Windows rules for a single file or folder name: which names a Windows
// program can spell, and how a wildcard pattern matches a name. Letter case
// never matters; it is folded as registry names fold it (see text/CaseFolding.h).
#ifndef QUOREL_PLATFORM_DRIVE_WINDOWS_NAME_H_
#define QUOREL_PLATFORM_DRIVE_WINDOWS_NAME_H_

#include <string_view>

// Whether `name` can name an entry on a Windows drive: it is not empty, not
// "." or "..", and holds none of \ / : * ? " < > | and no control character.
// An entry on the host disk with any other name is invisible to Windows
// programs.
bool IsWindowsName(std::u16string_view name);

// Whether `name` matches `pattern`: "*" matches any run of characters, "?"
// exactly one, anything else itself without regard to letter case; a final
// ".*" also matches the end of the name, so "*.*" matches every name, also
// one without a dot.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

#endif  // QUOREL_PLATFORM_DRIVE_WINDOWS_NAME_H_
