#!/usr/bin/env bash
# The desktop entry and the MIME package pass the system's own validators, and once merged
# into a MIME database with the system's types every print file maps to a type the entry opens.
# The thumbnailer entry (no validator exists for it) runs the installed program in the form
# file managers use, for the G-code, STL and 3MF types the application opens.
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
thumbnailer="$resources/com.orvalent.stratavue.thumbnailer"
[[ "$(head -n 1 "$thumbnailer")" == "[Thumbnailer Entry]" ]] || fail "the thumbnailer's first group is not [Thumbnailer Entry]"
[[ "$(grep -c '^\[' "$thumbnailer")" == 1 ]] || fail "the thumbnailer has more than one group"
grep -qxF "TryExec=stratavue-thumbnailer" "$thumbnailer" || fail "the thumbnailer's TryExec is not the program"
grep -qxF "Exec=stratavue-thumbnailer -s %s %i %o" "$thumbnailer" || fail "the thumbnailer's Exec is not its command line"
grep -qF "add_executable(stratavue-thumbnailer " "$root/StratavueQuickLook/CMakeLists.txt" ||
  fail "no program stratavue-thumbnailer is built"
previewed="$(sed -n 's/^MimeType=//p' "$thumbnailer" | tr ';' '\n' | sed '/^$/d')"

while read -r glob type preview; do
  grep -qxF "$type:$glob" "$work/globs" || fail "$glob does not map to $type"
  grep -qxF "$type" <<<"$opened" || fail "the desktop entry does not open $type"
  if [[ "$preview" == previewed ]]; then
    grep -qxF "$type" <<<"$previewed" || fail "the thumbnailer does not preview $type"
  fi
done <<'CASES'
*.gcode text/x.gcode previewed
*.gco text/x.gcode previewed
*.g text/x.gcode previewed
*.stl model/stl previewed
*.3mf model/3mf previewed
CASES

# The thumbnailer previews only types the application opens.
while read -r type; do
  grep -qxF "$type" <<<"$opened" || fail "the thumbnailer previews $type, which the application does not open"
done <<<"$previewed"

# Every type the entry opens is one the system really defines, not a second name for it.
while read -r type; do
  grep -qxF "$type" "$work/mime/types" || fail "$type is not a type of the system's database"
done <<<"$opened"
echo "desktop integration: ok"
