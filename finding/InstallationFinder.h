// FindInstallations lists the Windows installations a user can clean, in
// this order: the Wine prefix of $WINEPREFIX and of ~/.wine; the prefixes of
// the prefix managers, in each place they install to and in the lists they
// keep, read from their own files (Bottles, also as a Flatpak and as Bottles
// 1.x; Lutris, also as a Flatpak; Steam's Proton, in every Steam library of
// Steam, its Flatpak and its Snap; Heroic, also as a Flatpak; PlayOnLinux;
// winetricks; CrossOver and CrossOver Games); the Windows 95/98/Me drives C:
// mounted as vfat or msdos file systems, one for each user profile where the
// drive has profiles; and the disk images of virtual machines whose MBR names
// a FAT partition, in the folders where emulators keep them. A Wine prefix is
// a folder holding system.reg, user.reg and drive_c; a Windows 9x drive one
// whose Windows folder (see MsdosSys.h) holds SYSTEM.DAT and USER.DAT. A
// prefix kept inside another (Heroic's shared prefix held each game's own) is
// one of its own, and so is a Proton prefix in a folder's `pfx`, named by
// that folder. An installation reached by two ways (a link, a manager's list
// and its folder) is listed once, the first time: the same folder is the same
// device and inode.
//
// It only looks: it opens no installation (of a disk image it reads the first
// sector) and changes nothing. A manager's file that cannot be read or
// understood is passed over and named, with why, in `problems`. What it reads
// comes from FinderInputs, so that a test can give it a home of its own.
#ifndef QUOREL_FINDING_INSTALLATION_FINDER_H_
#define QUOREL_FINDING_INSTALLATION_FINDER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Environment.h"
#include "MachineAddress.h"

// Where the finder looks.
struct FinderInputs {
  // The home folder, and the variables WINEPREFIX, WINE_PREFIXES
  // (winetricks'), XDG_DATA_HOME and XDG_CONFIG_HOME.
  Environment environment;
  // A file in the form of /proc/self/mounts.
  std::string mountTable = "/proc/self/mounts";
};

struct FoundInstallation {
  // What keeps it: the prefix manager, "wine" ($WINEPREFIX, ~/.wine, a
  // folder the user chose), "bottles", "lutris", "steam", "heroic",
  // "playonlinux", "winetricks" or "crossover"; for a machine that no
  // manager keeps, its kind's MachineKind::jsonName ("win9x-drive"...).
  std::string kind;
  std::string name;     // as a person knows it: the bottle's, the game's...
  std::string folder;   // as found
  MachineAddress request;  // the machine, for the run that opens it
  // Filled in by CountTraces: the items a test run would remove, or why the
  // installation cannot be cleaned.
  std::optional<size_t> traces;
  std::string problem;
};

// `problems`, when given, receives "<file>: <why>" for each manager's file
// passed over.
std::vector<FoundInstallation> FindInstallations(const FinderInputs& inputs,
                                                 std::vector<std::string>* problems = nullptr);

// The installation at a path the user named: a folder that is a Wine prefix
// or a Windows 9x drive (one entry a user profile), or a disk image file
// with a FAT partition; nothing when it is none of them.
std::vector<FoundInstallation> InstallationsIn(const std::string& folder);

// A FoundInstallation's kind in words: "Bottles", "Steam (Proton)", "Windows
// 9x drive"...
std::string KindLabel(std::string_view kind);

// Where FindInstallations looks, for --help: lines of text, each ending in '\n'.
extern const char kWhereInstallationsAreFound[];

#endif  // QUOREL_FINDING_INSTALLATION_FINDER_H_
