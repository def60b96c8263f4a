// Configuration records of the combination animation, read from a page's scene data:
//   "enterConfig": {"listType": 0, "cAnimationItems": [
//       {"itemType": 4, "target": {"ref": "title"}, "targetPoint": [0, 100, 0], "time": 0.3,
//        "delayTime": 0.1, "repeatNum": 0, "targetAlpha": 0, "cAnimationItems": []}, ...]}
// Absent fields take the defaults below; an item without "itemType" is a Move.
#pragma once

#include <optional>
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace Framework::AnimationKit {

enum class EListType : int { Sequence = 0, RepeatForever = 1 };

enum class EAnimType : int { None = 0, Sequence = 1, Spawn = 2, Repeat = 3, Move = 4, Scale = 5, Rotate = 6, Alpha = 7 };

struct CAnimationItem {
    EAnimType itemType = EAnimType::Move;
    Platform::Handle<Platform::SceneObject> target;  // empty or destroyed: the component's own object
    Platform::Vec3 targetPoint{0.0f};
    float time = 0.0f;
    float delayTime = 0.0f;
    int repeatNum = 0;
    float targetAlpha = 0.0f;
    std::vector<CAnimationItem> cAnimationItems;
};

struct CAnimation {
    EListType listType = EListType::Sequence;
    std::vector<CAnimationItem> cAnimationItems;
};

// nullopt when the key is absent or null (an absent configuration).
std::optional<CAnimation> ReadAnimation(const Platform::ComponentSettings& settings, const std::string& key);
// Points targets inside a cloned subtree at the clones.
void RemapAnimation(CAnimation& animation, const Platform::CloneMap& map);

}  // namespace Framework::AnimationKit
