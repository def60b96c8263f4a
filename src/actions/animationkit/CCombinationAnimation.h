// Plays a page's configured enter and exit animations: turns a configuration into an action
// tree, hands it to the action manager and, when a sequence tree has finished, calls the page
// script's listener (field "this" of its table): enterCall or exitCall.
//
// The end of a sequence is learned from a run record that a final callback action in the tree
// marks, so it is seen even when the sequence pool is full and refuses the root. Teardown stops
// and disposes only trees this component still owns: a sequence whose end has not been reached,
// and the current forever tree (a replaced forever tree is no longer ours).
#pragma once

#include <memory>
#include <optional>

#include "actions/CRepeatForeverContainer.h"
#include "actions/CSequenceContainer.h"
#include "actions/CSpawnContainer.h"
#include "actions/animationkit/CAnimation.h"
#include "platform/lua/ScriptRef.h"
#include "platform/scene/Component.h"
#include "script/CLuaContracts.h"

namespace Framework::AnimationKit {

class CCombinationAnimation : public Platform::Component {
public:
    CCombinationAnimation() = default;
    CCombinationAnimation(const CCombinationAnimation& other);  // settings only

    bool isAuto = true;
    std::optional<CAnimation> enterConfig;
    std::optional<CAnimation> exitConfig;

    bool m_OpenPage = false;
    std::shared_ptr<CSequenceContainer> m_Sequence;
    std::shared_ptr<CRepeatForeverContainer> m_RepeatForever;
    Platform::ScriptTable m_LuaTable;
    std::shared_ptr<ILuaCombinationAnimation> m_ILuaCombinationAnimation;  // the listener: field "this"
    bool m_IsRunAction = false;

    void SetLuaTable(const Platform::ScriptTable& luaTable);
    void ExecuteAnimation(bool animTag);

    // Reads isAuto, enterConfig and exitConfig from scene data.
    static void ReadSettings(CCombinationAnimation& c, const Platform::ComponentSettings& s);

    std::unique_ptr<Platform::Component> Clone() const override;
    void RemapReferences(const Platform::CloneMap& map) override;
    std::string TypeName() const override { return "CCombinationAnimation"; }

protected:
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    static std::shared_ptr<ILuaCombinationAnimation> Listener(const Platform::ScriptTable& luaTable);
    struct Run {
        bool ended = false;
    };

    Platform::Handle<Platform::SceneObject> TargetOf(const CAnimationItem& item) const;
    IActionPtr Leaf(const CAnimationItem& item) const;
    void Delay(CSequenceContainer& seq, const CAnimationItem& item) const;
    void BuildSequence(CSequenceContainer& seq, const std::vector<CAnimationItem>& items) const;
    void BuildSpawn(CSpawnContainer& spawn, const std::vector<CAnimationItem>& items) const;
    void BuildRepeatInSequence(CSequenceContainer& seq, const std::vector<CAnimationItem>& items) const;
    void BuildRepeatInSpawn(CSpawnContainer& spawn, const std::vector<CAnimationItem>& items) const;
    // A Sequence or Spawn item's container, filled; nullptr for other kinds.
    IActionPtr Group(const CAnimationItem& item) const;
    void StartForever(const CAnimation& config);

    std::shared_ptr<Run> m_Run;  // the last sequence animation started
};

// Registers the animation kit's component types (CCombinationAnimation) for scene data.
void RegisterAnimationKitComponents();

}  // namespace Framework::AnimationKit
