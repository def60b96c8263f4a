#!/usr/bin/env bash
# The framework (src/ outside platform/) reaches the engine only through src/platform/:
# it may include project headers and standard C++ headers, nothing else.
set -euo pipefail
SRC="${1:-src}"
bad=0
while IFS= read -r -d '' file; do
  while IFS= read -r line; do
    header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
    case "$line" in
      *'"'*) # project header: must exist under src/
        [ -f "$SRC/$header" ] || { echo "$file: unknown project header $header"; bad=1; } ;;
      *) # angle include: only standard headers (no path, no extension)
        if [[ "$header" == */* || "$header" == *.* ]]; then
          echo "$file: reaches past the engine layer with <$header>"; bad=1
        fi ;;
    esac
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$SRC" -path "$SRC/platform" -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0)
if [ $bad -ne 0 ]; then exit 1; fi
echo "layering: framework includes only project and standard headers"
