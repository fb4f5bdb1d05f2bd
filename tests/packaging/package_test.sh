#!/usr/bin/env bash
# Makes the Debian package from the build in BUILD-DIR (packaging/make-deb,
# which also runs lintian), unpacks it into a scratch root, so that the
# machine stays as it is, and tries what it installs: its dependencies, the
# menu entry, the manual pages, and both programs, among them a test run of
# the installed quorel-clean on the demo prefix.
#
# Usage: package_test.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
mounting=$source/packaging/mounting.txt
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

deb=$("$source"/packaging/make-deb "$build" "$scratch/package" | tail -n 1)
root=$scratch/root
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)

# Depends names exactly the packages that hold the libraries the programs
# link to directly (of this machine's architecture), each alternative group
# through one of them.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
needed=$(for program in "$root"/usr/bin/*; do
           objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'
         done | sort -u | while read -r library; do
           dpkg -S "*/$multiarch/$library" | sed 's/[:,].*//'
         done | sort -u)
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/([^)]*)//g; s/ //g' | sort -u)
matched=""
for group in $depends; do
  member=$(grep -Fx -f <(tr '|' '\n' <<<"$group") <<<"$needed") \
    || fail "Depends names $group, which no linked library needs"
  matched+="$member"$'\n'
done
unmatched=$(comm -23 <(echo "$needed") <(sort -u <<<"$matched") | xargs)
[[ -z "$unmatched" ]] || fail "Depends lacks packages of linked libraries: $unmatched"

desktop=$root/usr/share/applications/quorel-cleanup.desktop
desktop-file-validate "$desktop" || fail "the menu entry is not valid"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ "$exec_line" == quorel-cleanup ]] || fail "the menu entry runs '$exec_line', not the wizard on the default prefix"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in scalable/apps/"$icon".svg 48x48/apps/"$icon".png 256x256/apps/"$icon".png; do
  [[ -s "$root/usr/share/icons/hicolor/$size" ]] || fail "icon $size is missing"
done

for page in quorel-clean quorel-cleanup; do
  file=$root/usr/share/man/man1/$page.1.gz
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) \
    || fail "man cannot show $page(1)"
  [[ -z "$warnings" ]] || fail "man warns about $page(1): $warnings"
  zcat "$file" | grep -q "^\.TH .*\"quorel\\\\-cleanup $version\"" \
    || fail "$page(1) does not name version $version"
  # The text on disk images, as --help prints it.
  MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null \
    | sed -n '/^DISK IMAGES$/,/^[A-Z]/{s/^  //p}' | cmp -s - "$mounting" \
    || fail "$page(1) does not show packaging/mounting.txt as it is"
done

# The installed programs answer without a display; the wizard as well.
for program in quorel-clean quorel-cleanup; do
  installed=$root/usr/bin/$program
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$installed" --version) \
    || fail "$program --version failed"
  [[ "$answer" == "$program $version" ]] || fail "$program --version says '$answer', the package is $version"
  usage=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$installed" --help) \
    || fail "$program --help failed"
  [[ "$usage" == "Usage: $program "*"--prefix DIR"* ]] || fail "$program --help says: $usage"
  [[ "$usage" == *$'\n\n'"$(cat "$mounting")" ]] \
    || fail "$program --help does not end with packaging/mounting.txt"
done

# A test run of the installed quorel-clean reports what the built one does,
# and changes nothing. The demo's menu entries are in a home of its own,
# which the report names where the expected one says /home/demo.
demo_home=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$scratch/home")
"${demo_home[@]}" "$source"/scripts/make-demo-prefix "$scratch/demo" >/dev/null
cp -a "$scratch/demo" "$scratch/demo-before"
"${demo_home[@]}" "$root"/usr/bin/quorel-clean --prefix "$scratch/demo" >"$scratch/report.txt" \
  || fail "the test run of the installed quorel-clean failed"
windows_home=${scratch//\//\\}
sed -e "s|/home/demo|$scratch/home|g" -e "s|\\\\home\\\\demo|${windows_home//\\/\\\\}\\\\home|g" \
  "$source"/tests/data/demo-test-run.txt >"$scratch/expected.txt"
diff -u "$scratch/expected.txt" "$scratch/report.txt" \
  || fail "the installed quorel-clean reports another test run"
diff -r "$scratch/demo-before" "$scratch/demo" || fail "the test run changed the demo prefix"

if ((failures)); then exit 1; fi
echo "$deb: lintian, dependencies, menu entry, manual pages and installed programs all right"
