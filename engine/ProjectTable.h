// The six projects: variants of the application, each with its own modem and
// port drivers. A project's devices are recognised by its two names; its driver
// files are the virtual device driver in the system folder and two INF files.
#ifndef QUOREL_ENGINE_PROJECT_TABLE_H_
#define QUOREL_ENGINE_PROJECT_TABLE_H_

inline constexpr int ProjectCount = 6;

inline constexpr char ProjectNames[ProjectCount][30] = {
    "Ostrel Wavecrest",  "PROJECT Wavecrest", "Druma Pocketline",
    "Corvana DataVoice", "VELLOR LinkTalk",   "Pendra Quorel Modem",
};

inline constexpr char PortNames[ProjectCount][20] = {
    "Wavecrest Port", "Wavecrest Port", "Pocketline Port",
    "DataVoice Port", "LinkTalk Port",  "Virtual Quorel Port",
};

// Per project: the driver (system folder), the modem INF and the software INF.
inline constexpr char DriverFiles[ProjectCount][3][13] = {
    {"OSWALINK.VXD", "OSWALINE.INF", "OSWAPPS.INF"},
    {"KSTRLINK.VXD", "KSTLINE.INF", "KSTRAPPS.INF"},
    {"DRUMLINK.VXD", "DRULINE.INF", "DRUMAPPS.INF"},
    {"CRVALINK.VXD", "CRVLINE.INF", "CRVAAPPS.INF"},
    {"VLRXLINK.VXD", "VLRXLINE.INF", "VLRXAPPS.INF"},
    {"PNDLINK.VXD", "PNDXLINE.INF", "PNDAPPS.INF"},
};

// The INF folder's driver index files, renamed out of the way so that Windows
// rebuilds them without the removed drivers.
struct IndexFile {
  const char* name;
  const char* renamedTo;
};
inline constexpr IndexFile IndexFiles[] = {
    {"DRVIDX.BIN", "DRVIDX.OLD"},
    {"DRVDATA.BIN", "DRVDATA.OLD"},
};

#endif  // QUOREL_ENGINE_PROJECT_TABLE_H_
