#!/usr/bin/env bash
# Runs the layering check on fixture trees: an engine layer of four folders (loop below scene
# below render below ui), one framework folder and the program's folder, then each tree with one
# wrong include or call added.
set -euo pipefail
CHECK="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A sound tree in $1.
make_tree() {
  local root="$1"
  mkdir -p "$root/src/platform/loop" "$root/src/platform/scene" "$root/src/platform/render" "$root/src/platform/ui" \
           "$root/src/core" "$root/app"
  echo 'set(QUON_PLATFORM_FOLDERS loop scene render ui)' >"$root/CMakeLists.txt"
  printf '#pragma once\n#include <vector>\n' >"$root/src/platform/loop/Engine.h"
  printf '#pragma once\n#include "platform/loop/Engine.h"\n' >"$root/src/platform/scene/Scene.h"
  printf '#pragma once\nnamespace Gpu { void Clear(); }\n' >"$root/src/platform/render/Gpu.h"
  printf '#include "platform/render/Gpu.h"\n#include <EGL/egl.h>\n#include <GLES3/gl3.h>\nvoid Gpu::Clear() { glClear(GL_COLOR_BUFFER_BIT); }\n' \
    >"$root/src/platform/render/Gpu.cpp"
  printf '#include "platform/scene/Scene.h"\n#include "platform/render/Gpu.h"\n#include <SDL.h>\n' >"$root/src/platform/ui/Canvas.cpp"
  printf 'void Draw() { Gpu::Clear(); SDL_GL_SwapWindow(w); }\n' >>"$root/src/platform/ui/Canvas.cpp"
  printf '#include "platform/ui/Canvas.h"\n#include <string>\n' >"$root/src/core/Game.cpp"
  printf '#pragma once\n' >"$root/src/platform/ui/Canvas.h"
  printf '#include "platform/render/Gpu.h"\nint main() { Gpu::Clear(); }\n' >"$root/app/Main.cpp"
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

make_tree "$work/gl-include"
printf '#include <GLES3/gl3.h>\n' >>"$work/gl-include/src/platform/ui/Canvas.cpp"
expect gl-include 1 'ui/Canvas.cpp:5: speaks GL or EGL outside platform/render/Gpu.cpp'

make_tree "$work/gl-call"
printf 'void Blank() {\n    glDisable(GL_SCISSOR_TEST);\n}\n' >>"$work/gl-call/src/platform/render/Gpu.h"
expect gl-call 1 'render/Gpu.h:4: speaks GL or EGL outside platform/render/Gpu.cpp'

make_tree "$work/app-egl"
printf 'void Show() { eglSwapBuffers (display, surface); }\n' >>"$work/app-egl/app/Main.cpp"
expect app-egl 1 'app/Main.cpp:3: speaks GL or EGL outside platform/render/Gpu.cpp'

exit $failed
