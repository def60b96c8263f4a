#!/usr/bin/env bash
# Checks the include rules of src/:
# - The framework (src/ outside platform/) reaches the engine only through src/platform/:
#   it may include project headers and standard C++ headers, nothing else.
# - An engine-layer folder includes only itself and the folders below it, in the order of
#   QUON_PLATFORM_FOLDERS in the top CMakeLists.txt (bottom to top); every folder is listed there.
# - OpenGL ES and EGL are spoken in src/platform/render/Gpu.cpp only: no other file of src/ or
#   app/ includes their headers or calls a gl*/egl* function.
set -euo pipefail
SRC="${1:-src}"
ROOT="$(dirname "$SRC")"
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

# The engine layer's order: each folder's rank, from the bottom.
read -r -a order < <(sed -nE 's/^[[:space:]]*set\(QUON_PLATFORM_FOLDERS[[:space:]]+([^)]*)\).*/\1/p' "$ROOT/CMakeLists.txt")
if [ ${#order[@]} -eq 0 ]; then
  echo "$ROOT/CMakeLists.txt: no set(QUON_PLATFORM_FOLDERS ...) line to read the engine layer's order from"
  exit 1
fi
declare -A rank=()
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
if [ -d "$SRC/platform" ]; then
  for dir in "$SRC"/platform/*/; do
    folder=$(basename "$dir")
    [ -n "${rank[$folder]+set}" ] || { echo "src/platform/$folder: not in QUON_PLATFORM_FOLDERS"; bad=1; }
  done
  # Lines "FILE:#include "platform/FOLDER/...": one grep over the whole layer.
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${file#"$SRC"/platform/}
    from=${rest%%/*}
    to=$(sed -E 's/.*"platform\/([^/"]+)\/.*/\1/' <<<"${hit#*:}")
    [ "$from" = "$to" ] && continue
    [ -n "${rank[$from]+set}" ] || continue  # reported above
    if [ -z "${rank[$to]+set}" ] || [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
      echo "$file: platform/$from includes platform/$to, which is not below it"; bad=1
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/[^/"]+/' \
             --include='*.h' --include='*.cpp' "$SRC/platform" || true)
fi
# One file speaks to the GPU.
gpu_dirs=("$SRC")
[ -d "$ROOT/app" ] && gpu_dirs+=("$ROOT/app")
gl_call='\b(gl|egl)[A-Z][A-Za-z0-9_]*[[:space:]]*\('
gl_header='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((GL|GLES[0-9]*|EGL|KHR)/|SDL_opengl)'
while IFS= read -r hit; do
  file=${hit%%:*}
  [ "$file" = "$SRC/platform/render/Gpu.cpp" ] && continue
  rest=${hit#*:}
  echo "$file:${rest%%:*}: speaks GL or EGL outside platform/render/Gpu.cpp"; bad=1
done < <(grep -rnE "$gl_call|$gl_header" --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' \
           --include='*.cpp' "${gpu_dirs[@]}" || true)
if [ $bad -ne 0 ]; then exit 1; fi
echo "layering: framework includes only project and standard headers; engine folders only lower ones;" \
  "GL in Gpu.cpp only"
