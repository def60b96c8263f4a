#!/usr/bin/env bash
# Runs the vocabulary check on fixture trees: one that uses only kept names, then trees that
# bring a retired name back in code, in a lower-case content key and in a zip entry's name.
set -euo pipefail
CHECK="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
printf 'SetActive SetSwitchedOn\nsizeDelta sizeOffset\nprefab template\nkept DOSizeDelta\nkept soundObjectPrefab\n' >"$work/names.txt"

# expect NAME STATUS PATTERN: the check's exit status and a line of its output.
expect() {
  local name="$1" status="$2" pattern="$3" out rc=0
  out=$(bash "$CHECK" "$work/$name" "$work/names.txt" 2>&1) || rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qE "$pattern" <<<"$out"; then
    echo "case '$name': wanted status $status and /$pattern/, got status $rc:"
    echo "$out"
    failed=1
  fi
}

tree() { mkdir -p "$work/$1/src" "$work/$1/docs"; echo 'DOSizeDelta(go, v); Find("soundObjectPrefab")' >"$work/$1/src/kept.cpp"; }

tree kept
expect kept 0 '^vocabulary: none of the 3 retired names is used'

tree code
echo 'object->SetActive(false);' >"$work/code/src/page.cpp"
expect code 1 '^src/page.cpp:1:SetActive$'

tree key
echo '{"SizeDelta": [1, 2]}' >"$work/key/docs/page.json"
expect key 1 '^docs/page.json:1:SizeDelta$'

tree archive
mkdir -p "$work/archive/tests"
(cd "$work/archive" && printf '{}' >page.prefab && python3 -c 'import zipfile; zipfile.ZipFile("tests/bundle", "w", zipfile.ZIP_DEFLATED).write("page.prefab")' && rm page.prefab)
expect archive 1 '^tests/bundle:[0-9]+:prefab'

exit "$failed"
