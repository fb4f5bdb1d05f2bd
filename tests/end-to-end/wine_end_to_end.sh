#!/usr/bin/env bash
# Wine itself checks what quorel-clean did: a prefix made by wineboot gets the
# traces imported with `wine reg import`, quorel-clean refuses while a Wine
# server runs, then cleans the prefix, and `wine reg query` shows the traces
# gone (those below HKLM\Software for 32-bit programs, where the 64-bit keys
# of the same names stay) and every hive still readable. Then the command the
# run printed puts everything back: `wine reg export` of both hives and
# drive_c are as before the run, and a second undo is refused.
#
# Usage: wine_end_to_end.sh QUOREL_CLEAN TRACES_REG
set -uo pipefail
quorel_clean=$1
traces=$2

# The 64-bit loader itself: with wine32 installed, the `wine` wrapper takes the
# 32-bit one, which runs nothing on a machine without 32-bit x86 support.
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || true)
if [[ -z $wine ]] || ! command -v wineserver >/dev/null; then
  echo "SKIPPED: Wine is not installed here"
  exit 77
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export XDG_STATE_HOME=$work/state
# The server ends before its prefix goes: a server left for a removed prefix
# would answer for a new folder that reuses its inode (another test's).
trap 'wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; rm -rf "$work"' EXIT

fail() { echo "FAILED: $*"; exit 1; }
query() { "$wine" reg query "$@" >/dev/null 2>>"$work/wine.err"; }

"$wine" wineboot -i >/dev/null 2>&1 && wineserver -w || fail "wineboot could not make a prefix"
"$wine" reg import "$traces" >/dev/null 2>&1 && wineserver -w || fail "wine reg import failed"
query 'HKLM\Enum\Root\Modem\0000' || fail "the traces were not imported"
# The prefix is 64-bit: what a 32-bit installer writes below HKLM\Software lands
# in Software\Wow6432Node (where reg /reg:32 puts it too), and 64-bit keys of
# the same names must stay.
cat >"$work/software.reg" <<'END'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\QuorelApp1]
"Installed"=dword:00000001

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorel Phone]
"DisplayName"="Quorel Phone SMS Message and Phone Book"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help]
"Quorel.hlp"="C:\\Program Files\\Quorel\\"
END
for view in 32 64; do
  "$wine" reg import "$work/software.reg" /reg:$view >/dev/null 2>&1 && wineserver -w ||
    fail "wine reg import /reg:$view failed"
done
query 'HKLM\Software\QuorelApp1' /reg:32 || fail "the 32-bit traces were not imported"
# Keys of Wine's own that the run must keep. Which of them wineboot makes
# varies between machines, so only those there before the run are checked.
wine_keys=()
for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion' 'HKLM\Software\Wow6432Node\Wine\Ports' \
    'HKCU\Software\Wine' 'HKEY_USERS\.Default\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'; do
  query "$key" && wine_keys+=("$key")
done
(( ${#wine_keys[@]} > 0 )) || fail "wineboot made none of Wine's usual keys"
wineserver -w

# A running Wine server holds the registry: a real run must refuse.
wineserver -p
"$quorel_clean" --real --prefix "$WINEPREFIX" >/dev/null 2>"$work/refusal.err"
status=$?
wineserver -k
wineserver -w
[[ $status == 2 ]] || fail "a real run with Wine running ended with status $status"
grep -q "Wine" "$work/refusal.err" || fail "the refusal does not say why: $(cat "$work/refusal.err")"

# What the undo must give back: both hives as Wine exports them, and drive_c.
export_hives() {  # export_hives SUFFIX
  for hive in HKLM HKCU; do
    "$wine" reg export "$hive" "$work/$hive.$1.reg" /y >/dev/null 2>&1 || fail "wine reg export $hive failed"
  done
  wineserver -w
}
drive_state() { (cd "$WINEPREFIX/drive_c" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
export_hives before
drive_before=$(drive_state)

userdef_before=$(sha256sum <"$WINEPREFIX/userdef.reg")
"$quorel_clean" --real --prefix "$WINEPREFIX" >"$work/report.txt" 2>"$work/errors.txt"
status=$?
[[ $status == 0 ]] || fail "the real run ended with status $status: $(cat "$work/errors.txt")"
[[ $(sha256sum <"$WINEPREFIX/userdef.reg") == "$userdef_before" ]] || fail "the real run changed userdef.reg"

: >"$work/wine.err"
for gone in 'HKLM\Enum\Root\Modem\0000' 'HKLM\Enum\SERENUM\OSW0001' \
    'HKLM\System\CurrentControlSet\Services\Class\Modem\0000' \
    'HKCU\Software\Ostrel Blue Pike\Wavecrest' 'HKCU\Software\Quorel' 'HKCU\Software\QuorelApp1'; do
  query "$gone" && fail "$gone is still there"
done
software=('HKLM\Software\QuorelApp1' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorel Phone')
for key in "${software[@]}"; do
  query "$key" /reg:32 && fail "$key is still there for 32-bit programs"
  query "$key" /reg:64 || fail "the 64-bit $key is missing"
done
help='HKLM\Software\Microsoft\Windows\Help'
query "$help" /v Quorel.hlp /reg:32 && fail "the help registration is still there for 32-bit programs"
query "$help" /v Quorel.hlp /reg:64 || fail "the 64-bit help registration is missing"
# Not the project's (a number for a description), or not empty: kept.
for kept in 'HKLM\Enum\Root\Modem\0001' 'HKLM\System\CurrentControlSet\Services\Class\Modem\0001' \
    'HKCU\Software\Ostrel Blue Pike\Empty Leaf' "${wine_keys[@]}"; do
  query "$kept" || fail "$kept is missing: $(cat "$work/wine.err")"
done
wineserver -w
if grep -Eq 'Malformed|Unrecognized|not a valid registry file|Mismatched' "$work/wine.err"; then
  fail "Wine complained about the saved hives: $(cat "$work/wine.err")"
fi
# The command the run printed last puts it all back.
undo=$(tail -n 1 "$work/report.txt")
[[ $undo == "To put back what this run removed: quorel-clean --undo "* ]] || fail "the run did not print how to undo it: $undo"
record=$(tail -n 2 "$work/report.txt" | head -n 1)
record=${record#Undo record: }
"$quorel_clean" --undo "$record" >"$work/undo.txt" 2>&1 || fail "the undo failed: $(cat "$work/undo.txt")"
[[ $(drive_state) == "$drive_before" ]] || fail "drive_c is not as it was before the run"
export_hives after
# Less what Wine itself writes anew at each start: the display's Video keys
# (a new GUID each time) and the drivers' DriverDateData.
stable() {
  iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' |
    awk '/^\[/ { skip = ($0 ~ /\\Control\\Video\\\{/) } !skip && !/^"DriverDateData"=/'
}
for hive in HKLM HKCU; do
  changed=$(diff <(stable "$work/$hive.before.reg") <(stable "$work/$hive.after.reg") | head -20)
  [[ -z $changed ]] || fail "$hive is not as it was before the run: $changed"
done
"$quorel_clean" --undo "$record" >/dev/null 2>&1
status=$?
[[ $status == 2 ]] || fail "a second undo of the same record ended with status $status"
echo "Wine reads the cleaned prefix; $(wc -l <"$work/report.txt") report lines; the undo gave it all back"
