#!/usr/bin/env bash
# dalvane-cli's man page as the package installs it: every command of the
# usage text has its entry, and every option of every command (COMMAND --help)
# is listed under the command, so the page never lags the tool.
set -eu
src=$1
cli=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sh "$src/packaging/make-docs.sh" "$cli" 0.0 "$src/packaging/dalvane.1" \
  "$src/packaging/changelog.in" "$out"
page=$(zcat "$out/dalvane-cli.1.gz" | sed 's/\\-/-/g; s/\\f[BIR]//g')
fail=0
for cmd in $("$cli" --help | awk 'NR > 1 && /^  [^ ]/ { print $1 }'); do
  if ! printf '%s\n' "$page" | grep -qx "$cmd.*"; then
    echo "no entry for $cmd" >&2
    fail=1
  fi
  # The options of the command, then the page's list under ".SS cmd".
  want=$("$cli" "$cmd" --help | awk '/^options:/ { on = 1; next } on && /^  -/ { print $1 }')
  have=$(printf '%s\n' "$page" | awk -v c="$cmd" '
    /^\.SS / { on = ($2 == c); next }
    /^\.S[HS] / { on = 0 }
    on && /^--/ { print $1 }')
  if [ "$want" != "$have" ]; then
    printf 'options of %s: the tool has\n%s\nthe man page\n%s\n' "$cmd" "$want" "$have" >&2
    fail=1
  fi
done
exit $fail
