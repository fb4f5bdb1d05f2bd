# What scripts/make-demo-prefix and scripts/make-demo-drive share: the one list
# of the demo machines' traces, tests/data/demo-traces (registry blocks of
# HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, files of drive C:), and the check
# of the folder they make the machine in. Sourced, not run.

demo_traces="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/data/demo-traces"

# demo_folder SCRIPT DIR: ends SCRIPT unless DIR is missing or empty.
demo_folder() {
  if [[ -e "$2" && -n "$(ls -A "$2")" ]]; then
    echo "$1: $2 is not empty" >&2
    exit 2
  fi
}

# demo_files DRIVE-C [SED-SCRIPT]: makes each file of the list in DRIVE-C,
# holding its own path, after SED-SCRIPT has renamed it for the machine.
demo_files() {
  grep -v '^#' "$demo_traces/files.txt" | sed "${2:-}" | while IFS= read -r file; do
    mkdir -p "$(dirname "$1/$file")"
    echo "$file" >"$1/$file"
  done
}
