#!/usr/bin/env bash
# The desktop entry and the MIME package pass the system's own validators, and once merged
# into a MIME database with the system's types every print file maps to a type the entry opens.
set -euo pipefail
root="$1"
resources="$root/resources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$resources/com.orvalent.stratavue.desktop"
xmllint --noout "$resources/com.orvalent.stratavue.xml"

mkdir -p "$work/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$resources/com.orvalent.stratavue.xml" "$work/mime/packages/"
XDG_DATA_HOME="$work" update-mime-database "$work/mime" >/dev/null

# The glob table without its weights, written once: grep -q in a pipe would end the writer early.
cut -d: -f2- "$work/mime/globs2" > "$work/globs"
opened="$(sed -n 's/^MimeType=//p' "$resources/com.orvalent.stratavue.desktop" | tr ';' '\n' | sed '/^$/d')"
while read -r glob type; do
  grep -qxF "$type:$glob" "$work/globs" || fail "$glob does not map to $type"
  grep -qxF "$type" <<<"$opened" || fail "the desktop entry does not open $type"
done <<'CASES'
*.gcode text/x.gcode
*.gco text/x.gcode
*.g text/x.gcode
*.stl model/stl
*.3mf model/3mf
CASES

# Every type the entry opens is one the system really defines, not a second name for it.
while read -r type; do
  grep -qxF "$type" "$work/mime/types" || fail "$type is not a type of the system's database"
done <<<"$opened"
echo "desktop integration: ok"
