#!/usr/bin/env bash
# Runs the layering check on fixture trees: an engine layer of three folders (loop below scene
# below ui) and one framework folder, then each tree with one wrong include added.
set -euo pipefail
CHECK="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A sound tree in $1.
make_tree() {
  local root="$1"
  mkdir -p "$root/src/platform/loop" "$root/src/platform/scene" "$root/src/platform/ui" "$root/src/core"
  echo 'set(QUON_PLATFORM_FOLDERS loop scene ui)' >"$root/CMakeLists.txt"
  printf '#pragma once\n#include <vector>\n' >"$root/src/platform/loop/Engine.h"
  printf '#pragma once\n#include "platform/loop/Engine.h"\n' >"$root/src/platform/scene/Scene.h"
  printf '#include "platform/scene/Scene.h"\n#include "platform/loop/Engine.h"\n#include <GLES3/gl3.h>\n' >"$root/src/platform/ui/Canvas.cpp"
  printf '#include "platform/ui/Canvas.h"\n#include <string>\n' >"$root/src/core/Game.cpp"
  printf '#pragma once\n' >"$root/src/platform/ui/Canvas.h"
}

# expect NAME STATUS PATTERN: the check's exit status and a line of its output.
expect() {
  local name="$1" status="$2" pattern="$3" out rc=0
  out=$(bash "$CHECK" "$work/$name/src" 2>&1) || rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qE "$pattern" <<<"$out"; then
    echo "case '$name': wanted status $status and /$pattern/, got status $rc:"
    echo "$out"
    failed=1
  fi
}

make_tree "$work/sound"
expect sound 0 '^layering: '

make_tree "$work/upward"
printf '#include "platform/ui/Canvas.h"\n' >>"$work/upward/src/platform/scene/Scene.h"
expect upward 1 'platform/scene/Scene.h: platform/scene includes platform/ui, which is not below it'

make_tree "$work/unlisted"
mkdir -p "$work/unlisted/src/platform/audio"
printf '#pragma once\n#include "platform/loop/Engine.h"\n' >"$work/unlisted/src/platform/audio/Mixer.h"
expect unlisted 1 '^src/platform/audio: not in QUON_PLATFORM_FOLDERS'

make_tree "$work/unknown"
printf '  #  include "platform/net/Http.h"\n' >>"$work/unknown/src/platform/loop/Engine.h"
expect unknown 1 'platform/loop includes platform/net, which is not below it'

make_tree "$work/framework"
printf '#include <GLES3/gl3.h>\n' >>"$work/framework/src/core/Game.cpp"
expect framework 1 'core/Game.cpp: reaches past the engine layer with <GLES3/gl3.h>'

exit $failed
