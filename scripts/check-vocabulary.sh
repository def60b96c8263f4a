#!/usr/bin/env bash
# Fails when a retired name comes back. NAMES lists each retired name with the one that replaced
# it, and the given names that merely contain one ("kept NAME"). A retired name is found with
# either case of its first letter, inside longer words too (m_ActiveSelf, GetComponents), in
# every file under src/, app/, bench/, docs/, examples/ and tests/ of ROOT and in its README.md,
# binary files included (a zip entry's name is plain text). The folder of NAMES is not searched: it holds the list and the
# check's own fixtures.
# Usage: check-vocabulary.sh ROOT NAMES
set -euo pipefail
ROOT="$1"
NAMES="$2"

retired=() kept=()
while read -r first second _; do
  case "$first" in
    ''|'#'*) ;;
    kept) kept+=("$second") ;;
    *) retired+=("$first") ;;
  esac
done <"$NAMES"

pattern=""
for name in "${retired[@]}"; do
  pattern+="${pattern:+|}[${name:0:1}${name:0:1}]${name:1}"
done
pattern=$(sed -E 's/\[(.)(.)\]/[\L\1\E\U\2\E]/g' <<<"$pattern")

folders=()
for folder in src app bench docs examples tests README.md; do [ -e "$ROOT/$folder" ] && folders+=("$ROOT/$folder"); done
names_folder=$(realpath "$(dirname "$NAMES")")
found=$(cd "$ROOT" && grep -r -a -n -o -E "[A-Za-z0-9_]*($pattern)[A-Za-z0-9_]*" "${folders[@]#"$ROOT/"}" \
  | while IFS= read -r hit; do
      [ "$(realpath "$(dirname "${hit%%:*}")")" = "$names_folder" ] && continue
      word="${hit##*:}" keep=0
      for k in "${kept[@]}"; do [ "$word" = "$k" ] && keep=1; done
      [ "$keep" = 1 ] || echo "$hit"
    done || true)
if [ -n "$found" ]; then
  echo "retired names are back (see $(basename "$NAMES") for what replaced them):"
  echo "$found"
  exit 1
fi
echo "vocabulary: none of the ${#retired[@]} retired names is used"
