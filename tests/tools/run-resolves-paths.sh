#!/usr/bin/env bash
# tools/run hands the application absolute paths, resolved from the folder the user typed them in.
set -euo pipefail
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A stand-in application that records the arguments it receives, one per line.
cat > "$work/app" <<'APP'
#!/usr/bin/env bash
printf '%s\n' "$@" > "$RECORD"
APP
chmod +x "$work/app"
mkdir -p "$work/prints/sub"
touch "$work/prints/part.gcode" "$work/prints/sub/other part.stl"

fail() { echo "FAIL: $*" >&2; exit 1; }

check() { # name, expected lines, arguments…
  local name="$1" expected="$2"; shift 2
  (cd "$work/prints" && RECORD="$work/record" STRATAVUE_APP="$work/app" "$root/tools/run" "$@")
  [[ "$(cat "$work/record")" == "$expected" ]] || fail "$name: got '$(cat "$work/record")', expected '$expected'"
}

check "relative file" "$work/prints/part.gcode" part.gcode
check "relative file with a space in a subfolder" "$work/prints/sub/other part.stl" "sub/other part.stl"
check "absolute file" "/tmp/x.gcode" /tmp/x.gcode
check "option passes unchanged" $'--open' --open
check "no file opens the bundled example" "$root/resources/examples/cube.gcode"
echo "tools/run resolves paths: ok"
