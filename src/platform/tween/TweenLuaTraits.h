// Tween handles in scripts: plain values, copied into a box (a copy names the same tween).
// Include this before binding a function that takes or returns a TweenHandle.
#pragma once

#include "platform/lua/LuaBind.h"
#include "platform/tween/TweenHandle.h"

namespace Platform::Lua {
template <>
struct IsValueType<TweenHandle> : std::true_type {};
}  // namespace Platform::Lua
