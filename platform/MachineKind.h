// MachineKind describes each kind of machine the utility cleans, once: what
// undo records, JSON and people call it, the command-line option that names
// one, how one is opened (its Installation subclass), and how its registry
// keeps strings, for the REGEDIT file of an undo record. Everything above the
// platform reads this table instead of telling the kinds apart itself: a new
// kind is one row here and its Installation and RegistryFile subclasses.
#ifndef QUOREL_PLATFORM_MACHINE_KIND_H_
#define QUOREL_PLATFORM_MACHINE_KIND_H_

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class Installation;
struct Environment;
struct MachineAddress;

struct MachineKind {
  const char* recordName;  // in undo records: "wine", "win9x", "image"
  const char* jsonName;    // in JSON and the finder's list: "wine-prefix", "win9x-drive"...
  const char* label;       // for people: "Wine prefix", "Windows 9x drive"...
  const char* option;      // the command-line option that names one: "--prefix"...
  bool oneFile;            // kept in one file (a disk image), not in a folder
  bool takesUser;          // has user profiles, one of which --user names
  bool takesPartition;     // lies on a partition of a disk, which --partition names
  // The registry keeps strings in the machine's code page, not in UTF-16
  // (see RegeditFile).
  bool ansiRegistry;
  // What a person who wants another machine of the kind tells the wizard.
  const char* howToNameAnother;
  // Loads the installation an address of the kind names, for the user
  // `environment` describes; throws PlatformError.
  std::unique_ptr<Installation> (*open)(const MachineAddress& address,
                                        const Environment& environment);
  // Whether an installation is of the kind.
  bool (*holds)(const Installation& installation);
};

extern const MachineKind kWinePrefixKind;
extern const MachineKind kWin9xDriveKind;
extern const MachineKind kDiskImageKind;

// Every kind, in the order above.
std::span<const MachineKind* const> MachineKinds();

// The kind of an opened installation.
const MachineKind& KindOf(const Installation& installation);

// What an undo record calls the machine: its kind's record name, and for a
// partition the user named, "image-partition-N", so that an undo opens the
// partition the run cleaned.
std::string RecordKind(const Installation& installation);

// The kind and partition a record's kind names; none when it names no kind.
struct RecordedKind {
  const MachineKind* kind;
  std::optional<int> partition;
};
std::optional<RecordedKind> ReadRecordKind(std::string_view recordKind);

#endif  // QUOREL_PLATFORM_MACHINE_KIND_H_
