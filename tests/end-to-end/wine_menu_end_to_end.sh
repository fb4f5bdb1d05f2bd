#!/usr/bin/env bash
# Wine itself makes the Start Menu shortcuts and the Linux menu entries that
# quorel-clean must remove: in a fresh prefix, with the user's home in a
# temporary folder, start-menu-installer.exe (ours, mingw-w64) installs two
# copies of the application through the shell and registry APIs, one with a
# shortcut in the user's Start Menu and one in the all-users' one, and another
# program's shortcut. Wine's shell makes the shortcuts' .desktop, .menu and
# .directory files and records them in HKCU\Software\Wine\MenuFiles. After a
# real run no shortcut, menu file or record of the two copies may be left,
# and all of the other program's must be, as the disk and Wine's `reg` show;
# then the command the run printed puts back every menu file and record as
# it was, bytes and times, and the emptied menu folders.
# Once with the XDG folders set (Wine records its files as \\?\unix\...) and
# once without (as \\?\Z:\...).
#
# Usage: wine_menu_end_to_end.sh QUOREL_CLEAN INSTALLER
set -uo pipefail
quorel_clean=$1
installer=$2

wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || true)
if [[ -z $wine ]] || ! command -v wineserver >/dev/null; then
  echo "SKIPPED: Wine is not installed here"
  exit 77
fi
if [[ ! -f $installer ]]; then
  echo "SKIPPED: the installer was not built (no mingw-w64 here)"
  exit 77
fi

variant=setup
work=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The server ends before its prefix goes: a server left for a removed prefix
# would answer for a new folder that reuses its inode (another test's).
trap 'wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; rm -rf "$work"' EXIT

fail() { echo "FAILED ($variant): $*"; exit 1; }
records() { "$wine" reg query 'HKCU\Software\Wine\MenuFiles' 2>/dev/null | grep -c 'REG_SZ'; }
# The menu folders' entries with their times.
menu_folders() {
  (cd "$work/$variant" && find "$apps" "$menus" "$directories" -printf '%p %y %m %T@\n' | sort)
}
# The menu files and shortcuts, with their content, as one listing (the
# copies in the undo records left out).
listing() {
  (cd "$work/$variant" && find prefix home \( -name '*.lnk' -o -name '*.desktop' -o -name '*.menu' -o -name '*.directory' \) \
    -exec sha256sum {} + | sort -k2)
}
user_programs="prefix/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
common_programs='prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs'
apps=home/.local/share/applications/wine/Programs
menus=home/.config/menus/applications-merged
directories=home/.local/share/desktop-directories

for variant in xdg-set xdg-unset; do
  mkdir -p "$work/$variant/home"
  # The undo records go beside the home, whose every file is checked.
  export HOME=$work/$variant/home WINEPREFIX=$work/$variant/prefix XDG_STATE_HOME=$work/state-$variant
  if [[ $variant == xdg-set ]]; then
    export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config
  else
    unset XDG_DATA_HOME XDG_CONFIG_HOME
  fi
  cd "$work/$variant" || fail "no folder"

  "$wine" wineboot -i >/dev/null 2>&1 && wineserver -w || fail "wineboot could not make a prefix"
  "$wine" "$installer" >"$work/install.txt" 2>&1 && wineserver -w || fail "the installer failed: $(cat "$work/install.txt")"
  for file in "$user_programs/Quorel/Quorel Phone.lnk" "$common_programs/Druma/Quorel Lite/Quorel Lite.lnk" \
      "$user_programs/Other/Other.lnk" "$apps/Quorel/Quorel Phone.desktop" "$apps/Druma/Quorel Lite/Quorel Lite.desktop" \
      "$apps/Other/Other.desktop" "$menus/wine-Programs-Quorel-Quorel Phone.menu" "$menus/wine-Programs-Other-Other.menu" \
      "$directories/wine-Programs-Druma.directory"; do
    [[ -f $file ]] || fail "Wine made no $file"
  done
  [[ $(records) == 6 ]] || fail "Wine recorded $(records) menu files instead of 6"
  wineserver -w

  # A test run names the shortcuts and menu entries and changes nothing.
  before=$(listing)
  folders_before=$(menu_folders)
  "$quorel_clean" --prefix "$WINEPREFIX" >"$work/test.txt" 2>&1 || fail "the test run failed: $(cat "$work/test.txt")"
  [[ $(listing) == "$before" ]] || fail "the test run changed files"
  for line in 'Menu entries to remove:' "    $HOME/.local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop" \
      "    $HOME/.config/menus/applications-merged/wine-Programs-Druma-Quorel Lite-Quorel Lite.menu"; do
    grep -qxF "$line" "$work/test.txt" || fail "the test run does not say: $line"
  done

  other_before=$(listing | grep -E 'Other|wine-Programs.directory|wine-wine.directory')
  "$quorel_clean" --real --prefix "$WINEPREFIX" >"$work/real.txt" 2>&1 || fail "the real run failed: $(cat "$work/real.txt")"
  left=$(listing | grep -E 'Quorel|Druma')
  [[ -z $left ]] || fail "left behind: $left"
  [[ -d $apps && -d $user_programs && -d $common_programs ]] || fail "a Programs folder went"
  [[ ! -e $apps/Quorel && ! -e $apps/Druma ]] || fail "an emptied menu folder is left"
  [[ $(listing | grep -E 'Other|wine-Programs.directory|wine-wine.directory') == "$other_before" ]] ||
    fail "the other program's shortcut or menu entries changed"

  kept=$("$wine" reg query 'HKCU\Software\Wine\MenuFiles' 2>/dev/null | grep 'REG_SZ')
  [[ $(grep -c 'Other\.lnk' <<<"$kept") == 2 && $(grep -c . <<<"$kept") == 2 ]] ||
    fail "the MenuFiles records left are not the other program's two: $kept"
  for gone in 'HKCU\Software\Quorel' 'HKCU\Software\QuorelApp1' 'HKCU\Software\Druma Soft'; do
    "$wine" reg query "$gone" >/dev/null 2>&1 && fail "$gone is still there"
  done
  wineserver -w

  record=$(sed -n 's/^To put back what this run removed: quorel-clean --undo //p' "$work/real.txt")
  [[ -n $record ]] || fail "the real run names no command that puts it back"
  "$quorel_clean" --undo "$record" >"$work/undo.txt" 2>&1 || fail "the undo failed: $(cat "$work/undo.txt")"
  [[ $(listing) == "$before" ]] || fail "the undo did not put back the shortcuts and menu files as they were"
  [[ $(menu_folders) == "$folders_before" ]] ||
    fail "the menu folders differ after the undo: $(diff <(echo "$folders_before") <(menu_folders))"
  [[ $(records) == 6 ]] || fail "after the undo Wine has $(records) menu file records instead of 6"
  wineserver -w
  echo "$variant: $(grep -c . "$work/real.txt") report lines, the other program's entries kept, all put back"
done
