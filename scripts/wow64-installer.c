/* A 32-bit "installer" for scripts/check-wow64-real: writes traces of two
 * projects through the Win32 API, where a 32-bit program's writes land in a
 * 64-bit Wine prefix. Exits with 1 when any write fails. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Shared by SetText and WriteFileAt, which count a failure and return, so one failed write does
   not stop the rest; main turns the total into the exit status. */
static int failures;

/* Creates the key with any missing parents, or opens it if it exists. No registry view is asked
   for, so a 32-bit build gets the 32-bit one, where HKEY_LOCAL_MACHINE\Software is redirected to
   Wow6432Node. */
static void SetText(HKEY root, const char *key, const char *name, const char *text) {
  HKEY handle;
  if (RegCreateKeyExA(root, key, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &handle, NULL) != ERROR_SUCCESS ||
      RegSetValueExA(handle, name, 0, REG_SZ, (const BYTE *)text, strlen(text) + 1) != ERROR_SUCCESS) {
    printf("cannot write %s\\%s\n", key, name);
    failures++;
    return;
  }
  RegCloseKey(handle);
}

/* Creates the file and the folders above it, with its own name as content. `name` may itself
   contain subfolders, and `folder` must start with a drive such as "C:\". */
static void WriteFileAt(const char *folder, const char *name) {
  char path[MAX_PATH];
  char *slash;
  HANDLE file;
  DWORD written;
  snprintf(path, sizeof(path), "%s\\%s", folder, name);
  /* Cuts the path at each backslash after the drive root, because CreateDirectoryA makes one level
     at a time. "C:\windows\INF\OTHER\DRUMAPPS.INF" makes C:\windows, then INF, then OTHER; the
     file name has no backslash after it and so never becomes a folder. */
  for (slash = strchr(path + 3, '\\'); slash != NULL; slash = strchr(slash + 1, '\\')) {
    *slash = '\0';
    CreateDirectoryA(path, NULL);  /* fails harmlessly when it exists */
    *slash = '\\';
  }
  file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE || !WriteFile(file, name, strlen(name), &written, NULL)) {
    printf("cannot write %s\n", path);
    failures++;
  }
  /* A failed write leaves the handle open, so this tests the handle and not the outcome. */
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

int main(void) {
  char system[MAX_PATH], windows[MAX_PATH], programs[MAX_PATH], text[MAX_PATH];
  const char *uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  char key[MAX_PATH];
  /* A 32-bit program on a 64-bit system is told system32 here, but its file accesses there are
     redirected to syswow64; its ProgramFiles likewise names the 32-bit programs folder. */
  GetSystemDirectoryA(system, sizeof(system));
  GetWindowsDirectoryA(windows, sizeof(windows));
  GetEnvironmentVariableA("ProgramFiles", programs, sizeof(programs));
  printf("system folder %s, Windows folder %s, programs %s\n", system, windows, programs);

  /* Project 0 and project 2: devices, driver keys, driver files. */
  SetText(HKEY_LOCAL_MACHINE, "Enum\\Root\\Modem\\0000", "DeviceDesc", "Ostrel Wavecrest Modem");
  /* This value is the tail of the Class key written next, which ties the device to its driver key;
     the port below is paired the same way through "Ports\0000". */
  SetText(HKEY_LOCAL_MACHINE, "Enum\\Root\\Modem\\0000", "Driver", "Modem\\0000");
  SetText(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Class\\Modem\\0000", "DriverDesc", "Ostrel Wavecrest Modem");
  SetText(HKEY_LOCAL_MACHINE, "Enum\\SERENUM\\DRU0001\\1&ABC&0", "DeviceDesc", "Pocketline Port (COM4)");
  SetText(HKEY_LOCAL_MACHINE, "Enum\\SERENUM\\DRU0001\\1&ABC&0", "Driver", "Ports\\0000");
  SetText(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Class\\Ports\\0000", "DriverDesc", "Pocketline Port");
  WriteFileAt(system, "OSWALINK.VXD");
  WriteFileAt(system, "DRUMLINK.VXD");
  snprintf(text, sizeof(text), "%s\\INF", windows);
  WriteFileAt(text, "OSWALINE.INF");
  WriteFileAt(text, "OTHER\\DRUMAPPS.INF");

  /* An installed copy found through the application key, with its help file. */
  SetText(HKEY_CURRENT_USER, "Software\\Ostrel Blue Pike\\Wavecrest", "Version", "2.1");
  /* The data names the key below Software that holds the copy's details, so it must match the
     QuorelApp1 keys that follow. */
  SetText(HKEY_CURRENT_USER, "Software\\Quorel", "Quorel App Key", "QuorelApp1");
  /* `text` stays the installation folder until the Start Menu path replaces it; the Path value,
     the Help value and both files rely on that. */
  snprintf(text, sizeof(text), "%s\\Quorel", programs);
  SetText(HKEY_CURRENT_USER, "Software\\QuorelApp1", "Path", text);
  SetText(HKEY_CURRENT_USER, "Software\\QuorelApp1", "Product Name", "Quorel Phone");
  SetText(HKEY_CURRENT_USER, "Software\\QuorelApp1", "Start Menu Folder", "Quorel");
  SetText(HKEY_LOCAL_MACHINE, "Software\\QuorelApp1", "Installed", "1");
  SetText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\Help", "Quorel.hlp", text);
  WriteFileAt(text, "Quorel.exe");
  WriteFileAt(text, "Quorel.hlp");
  /* `uninstall` already ends in a backslash, so the format adds none. */
  snprintf(key, sizeof(key), "%sQuorel Phone", uninstall);
  SetText(HKEY_LOCAL_MACHINE, key, "DisplayName", "Quorel Phone SMS Message and Phone Book");
  snprintf(text, sizeof(text), "%s\\Start Menu\\Programs\\Quorel", windows);
  WriteFileAt(text, "Quorel Phone.lnk");

  /* An installed copy found through the marker value of its vendor key. */
  snprintf(text, sizeof(text), "%s\\Druma\\Quorel Lite", programs);
  SetText(HKEY_CURRENT_USER, "Software\\Druma Soft", "Quorel Application", "1");
  SetText(HKEY_CURRENT_USER, "Software\\Druma Soft", "Path", text);
  SetText(HKEY_CURRENT_USER, "Software\\Druma Soft", "Product Name", "Quorel Phone Lite");
  /* Relative to Start Menu\Programs, and must match the folder the shortcut is written to below. */
  SetText(HKEY_CURRENT_USER, "Software\\Druma Soft", "Start Menu Folder", "Druma\\Quorel Lite");
  WriteFileAt(text, "QLite.exe");
  snprintf(key, sizeof(key), "%sQuorel Phone Lite", uninstall);
  SetText(HKEY_LOCAL_MACHINE, key, "DisplayName", "Quorel Phone Lite");
  snprintf(text, sizeof(text), "%s\\Start Menu\\Programs\\Druma\\Quorel Lite", windows);
  WriteFileAt(text, "Quorel Lite.lnk");

  printf("%d writes failed\n", failures);
  return failures != 0;
}
