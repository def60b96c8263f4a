/*
 * Turns scene settings into a tree of animation items, and later redirects the targets in that
 * tree when its owner is cloned. Reading and remapping both recurse through nested items, so
 * groups may hold groups to whatever depth the data has. Numbers are cast to the enums without a
 * range check; the code that builds actions decides what an unlisted value does.
 */
#include "actions/animationkit/CAnimation.h"

namespace Framework::AnimationKit {
namespace {

CAnimationItem ReadItem(const Platform::ComponentSettings& s) {
    CAnimationItem item;
    item.itemType = static_cast<EAnimType>(s.Int("itemType", static_cast<int>(EAnimType::Move)));
    // A missing or null target leaves the handle empty, which later selects the component's own
    // object.
    if (s.Has("target") && !s.Child("target").IsNull()) item.target = s.ObjectRef("target");
    item.targetPoint = s.Vector3("targetPoint");
    item.time = s.Float("time");
    item.delayTime = s.Float("delayTime");
    item.repeatNum = s.Int("repeatNum");
    item.targetAlpha = s.Float("targetAlpha");
    if (s.Has("cAnimationItems")) {
        Platform::ComponentSettings children = s.Child("cAnimationItems");
        for (size_t i = 0; i < children.Size(); ++i) item.cAnimationItems.push_back(ReadItem(children.At(i)));
    }
    return item;
}

void RemapItems(std::vector<CAnimationItem>& items, const Platform::CloneMap& map) {
    for (CAnimationItem& item : items) {
        if (!item.target.IsNull()) item.target = map.Map(item.target);
        RemapItems(item.cAnimationItems, map);
    }
}

}  // namespace

std::optional<CAnimation> ReadAnimation(const Platform::ComponentSettings& settings, const std::string& key) {
    if (!settings.Has(key)) return std::nullopt;
    Platform::ComponentSettings s = settings.Child(key);
    // An empty object is not null: it yields an animation with no items.
    if (s.IsNull()) return std::nullopt;
    CAnimation animation;
    animation.listType = static_cast<EListType>(s.Int("listType", 0));
    if (s.Has("cAnimationItems")) {
        Platform::ComponentSettings items = s.Child("cAnimationItems");
        for (size_t i = 0; i < items.Size(); ++i) animation.cAnimationItems.push_back(ReadItem(items.At(i)));
    }
    return animation;
}

void RemapAnimation(CAnimation& animation, const Platform::CloneMap& map) { RemapItems(animation.cAnimationItems, map); }

}  // namespace Framework::AnimationKit
