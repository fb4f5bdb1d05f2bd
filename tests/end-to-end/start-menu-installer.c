/* An "installer" for wine_menu_end_to_end.sh, as a 32-bit installer of the
 * application would install two copies, made 64-bit so that Wine runs it
 * without emulation: it asks the shell where the Start Menu is and saves
 * shortcuts there through IShellLink (Wine's shell then makes their Linux
 * menu entries), and writes the copies' records and Uninstall entries through
 * the registry API, those below HKEY_LOCAL_MACHINE\Software where a 32-bit
 * program's go. One shortcut is in the user's Start Menu, one in the
 * all-users' one, and a third, another program's, must survive the cleanup.
 * Exits with 1 when any step fails. */
#define COBJMACROS
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

static int failures;

static void Fail(const char *what, const char *where) {
  printf("cannot %s %s\n", what, where);
  failures++;
}

static void SetText(HKEY root, REGSAM view, const char *key, const char *name, const char *text) {
  HKEY handle;
  if (RegCreateKeyExA(root, key, 0, NULL, 0, KEY_ALL_ACCESS | view, NULL, &handle, NULL) != ERROR_SUCCESS) {
    Fail("create", key);
    return;
  }
  if (RegSetValueExA(handle, name, 0, REG_SZ, (const BYTE *)text, (DWORD)strlen(text) + 1) != ERROR_SUCCESS)
    Fail("set a value of", key);
  RegCloseKey(handle);
}

/* Creates `folder` and its missing parents. */
static void MakeFolder(const char *folder) {
  if (SHCreateDirectoryExA(NULL, folder, NULL) != ERROR_SUCCESS && GetLastError() != ERROR_ALREADY_EXISTS &&
      GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES)
    Fail("make the folder", folder);
}

static void WriteFileIn(const char *folder, const char *name) {
  char path[MAX_PATH];
  HANDLE file;
  DWORD written;
  MakeFolder(folder);
  snprintf(path, sizeof(path), "%s\\%s", folder, name);
  file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE || !WriteFile(file, name, (DWORD)strlen(name), &written, NULL))
    Fail("write", path);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

/* Saves `programs`\`folder`\`name`.lnk, a shortcut to `target`. */
static void SaveShortcut(const char *programs, const char *folder, const char *name, const char *target) {
  char path[MAX_PATH];
  WCHAR widePath[MAX_PATH], wideTarget[MAX_PATH];
  IShellLinkW *link = NULL;
  IPersistFile *file = NULL;
  snprintf(path, sizeof(path), "%s\\%s", programs, folder);
  MakeFolder(path);
  snprintf(path, sizeof(path), "%s\\%s\\%s.lnk", programs, folder, name);
  MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH);
  MultiByteToWideChar(CP_ACP, 0, target, -1, wideTarget, MAX_PATH);
  if (FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void **)&link)) ||
      FAILED(IShellLinkW_SetPath(link, wideTarget)) ||
      FAILED(IShellLinkW_SetDescription(link, L"Quorel Phone")) ||
      FAILED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void **)&file)) ||
      FAILED(IPersistFile_Save(file, widePath, TRUE)))
    Fail("save the shortcut", path);
  if (file != NULL) IPersistFile_Release(file);
  if (link != NULL) IShellLinkW_Release(link);
}

/* One copy: its files in `folder`, its record under HKEY_CURRENT_USER
 * Software\`record`, its Uninstall entry, and its shortcut in `programs`. */
static void InstallCopy(const char *folder, const char *exe, const char *record, const char *product,
                        const char *programs, const char *startMenu, const char *shortcut) {
  char key[MAX_PATH], target[MAX_PATH];
  WriteFileIn(folder, exe);
  snprintf(key, sizeof(key), "Software\\%s", record);
  SetText(HKEY_CURRENT_USER, 0, key, "Path", folder);
  SetText(HKEY_CURRENT_USER, 0, key, "Product Name", product);
  SetText(HKEY_CURRENT_USER, 0, key, "Start Menu Folder", startMenu);
  snprintf(key, sizeof(key), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", product);
  SetText(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, "DisplayName", product);
  snprintf(target, sizeof(target), "%s\\%s", folder, exe);
  SaveShortcut(programs, startMenu, shortcut, target);
}

int main(void) {
  char programs[MAX_PATH], common[MAX_PATH], files[MAX_PATH], windows[MAX_PATH];
  char folder[MAX_PATH], target[MAX_PATH];

  if (FAILED(CoInitialize(NULL)) ||
      FAILED(SHGetFolderPathA(NULL, CSIDL_PROGRAMS, NULL, SHGFP_TYPE_CURRENT, programs)) ||
      FAILED(SHGetFolderPathA(NULL, CSIDL_COMMON_PROGRAMS, NULL, SHGFP_TYPE_CURRENT, common)) ||
      FAILED(SHGetFolderPathA(NULL, CSIDL_PROGRAM_FILESX86, NULL, SHGFP_TYPE_CURRENT, files))) {
    printf("the shell does not answer\n");
    return 1;
  }
  GetWindowsDirectoryA(windows, sizeof(windows));
  printf("Programs %s, common Programs %s, program files %s\n", programs, common, files);

  /* A copy found through the application key, its shortcut the user's. */
  SetText(HKEY_CURRENT_USER, 0, "Software\\Quorel", "Quorel App Key", "QuorelApp1");
  snprintf(folder, sizeof(folder), "%s\\Quorel", files);
  InstallCopy(folder, "Quorel.exe", "QuorelApp1", "Quorel Phone", programs, "Quorel", "Quorel Phone");

  /* A copy found through its vendor key's marker, its shortcut everyone's. */
  SetText(HKEY_CURRENT_USER, 0, "Software\\Druma Soft", "Quorel Application", "1");
  snprintf(folder, sizeof(folder), "%s\\Druma\\Quorel Lite", files);
  InstallCopy(folder, "QLite.exe", "Druma Soft", "Quorel Phone Lite", common, "Druma\\Quorel Lite", "Quorel Lite");

  /* Another program's shortcut. */
  snprintf(target, sizeof(target), "%s\\notepad.exe", windows);
  SaveShortcut(programs, "Other", "Other", target);

  CoUninitialize();
  printf("%d steps failed\n", failures);
  return failures != 0;
}
