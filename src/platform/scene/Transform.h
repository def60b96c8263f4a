// A scene object's transform as a value of its own, for the calls that take "a transform"
// (a sound that follows its target, scripts' obj.transform). It names the object and reads and
// writes that object's placement; it holds the object by handle, so once the object is
// destroyed the transform is missing too and using it is an error.
#pragma once

#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

struct Transform {
    Handle<SceneObject> object;

    SceneObject& Object() const { return *object; }  // throws MissingObjectError once destroyed
    bool operator==(const Transform&) const = default;
};

}  // namespace Platform
