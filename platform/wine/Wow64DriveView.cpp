/*
 * Rewrites the component list of a path, where index 0 is the first folder below the drive and
 * index 1 the name that may be redirected. Paths outside the windows folder come back as they are.
 */
#include "wine/Wow64DriveView.h"

#include "text/CaseFolding.h"

namespace {

// Whether the folders of `components` from `index` on start with `folders`.
bool StartsWith(const std::vector<std::u16string>& components, size_t index,
                std::initializer_list<std::u16string_view> folders) {
  if (components.size() < index + folders.size()) return false;
  for (std::u16string_view folder : folders)
    if (!SameName(components[index++], folder)) return false;
  return true;
}

// The folders of system32 that 32-bit programs share with 64-bit ones.
bool StaysInSystem32(const std::vector<std::u16string>& components) {
  for (std::u16string_view folder : {u"catroot", u"catroot2", u"driversstore", u"logfiles", u"spool"})
    if (StartsWith(components, 2, {folder})) return true;
  return StartsWith(components, 2, {u"drivers", u"etc"});
}

}  // namespace

std::vector<std::u16string> Wow64DriveView::Components(const WindowsPath& path) const {
  std::vector<std::u16string> components = path.Components();
  if (!StartsWith(components, 0, {u"windows"})) return components;
  // The branches exclude each other, so the system32 that sysnative becomes is not turned into
  // syswow64 in turn.
  if (StartsWith(components, 1, {u"sysnative"})) {
    components[1] = u"system32";
  } else if (StartsWith(components, 1, {u"system32"})) {
    // system32\drivers\etc\hosts stays, while system32\drivers\a.sys becomes
    // syswow64\drivers\a.sys.
    if (!StaysInSystem32(components)) components[1] = u"syswow64";
  } else if (StartsWith(components, 1, {u"regedit.exe"})) {
    components.insert(components.begin() + 1, u"syswow64");
  }
  return components;
}
