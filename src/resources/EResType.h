// The kind of asset a load request is for. The manager only stores it and hands it back.
#pragma once

namespace Framework {

enum class EResType : int {
    None = 0,
    UI = 1,
    Font = 2,
    SceneObject = 3,
    Atlas = 4,
    Texture = 5,
    Sprite = 6,
    Scene = 7,
};

}  // namespace Framework
