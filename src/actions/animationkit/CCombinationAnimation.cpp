/*
 * Turns animation settings into trees of pooled actions, runs them through the action manager and
 * reports the end of a sequence to the page script. The Build methods and Group call each other to
 * follow nested items, while Leaf makes the single tweens. The last action of a sequence marks a
 * shared run record, which OnUpdate polls before it calls the listener. A forever tree has no such
 * record and reports no end.
 */
#include "actions/animationkit/CCombinationAnimation.h"

#include "actions/CActionMgr.h"
#include "actions/CAlphaAction.h"
#include "actions/CDelayAction.h"
#include "actions/CEventAction.h"
#include "actions/CMoveAction.h"
#include "actions/CRepeatContainer.h"
#include "actions/CRotateAction.h"
#include "actions/CScaleAction.h"
#include "platform/loop/Log.h"

namespace Framework::AnimationKit {
void RegisterAnimationKitComponents() {
    Platform::ComponentRegistry::Register<CCombinationAnimation>("CCombinationAnimation",
                                                                 &CCombinationAnimation::ReadSettings);
}

namespace {

bool IsLeaf(EAnimType t) {
    return t == EAnimType::Move || t == EAnimType::Scale || t == EAnimType::Rotate || t == EAnimType::Alpha;
}

// Leaf, Group and a repeat's Allocate can give an empty pointer; appended, it would count as a
// finished child, so it is dropped here.
template <class Container>
void Add(Container& c, const IActionPtr& action) {
    if (action) c.Append(action);
}

}  // namespace

// Running trees, the script table and the listener stay empty in the copy, so destroying a clone
// cannot stop the original's animation.
CCombinationAnimation::CCombinationAnimation(const CCombinationAnimation& other)
    : Platform::Component(other), isAuto(other.isAuto), enterConfig(other.enterConfig), exitConfig(other.exitConfig) {}

std::unique_ptr<Platform::Component> CCombinationAnimation::Clone() const {
    return std::make_unique<CCombinationAnimation>(*this);
}

void CCombinationAnimation::RemapReferences(const Platform::CloneMap& map) {
    if (enterConfig) RemapAnimation(*enterConfig, map);
    if (exitConfig) RemapAnimation(*exitConfig, map);
}

void CCombinationAnimation::ReadSettings(CCombinationAnimation& c, const Platform::ComponentSettings& s) {
    c.isAuto = s.Bool("isAuto", true);
    c.enterConfig = ReadAnimation(s, "enterConfig");
    c.exitConfig = ReadAnimation(s, "exitConfig");
}

void CCombinationAnimation::OnStart() {
    if (isAuto) ExecuteAnimation(true);
}

void CCombinationAnimation::SetLuaTable(const Platform::ScriptTable& luaTable) {
    m_LuaTable = luaTable;
    m_ILuaCombinationAnimation = Listener(luaTable);
}

std::shared_ptr<ILuaCombinationAnimation> CCombinationAnimation::Listener(const Platform::ScriptTable& luaTable) {
    Platform::ScriptTable listener = luaTable.Table("this");
    return listener ? std::make_shared<CCombinationAnimationListenerTable>(std::move(listener)) : nullptr;
}

void CCombinationAnimation::ExecuteAnimation(bool animTag) {
    const std::optional<CAnimation>& config = animTag ? enterConfig : exitConfig;
    if (!config) {
        Platform::Log::Info("CCombinationAnimation : scene object (" + Name() +
                            (animTag ? ") enterConfig is null" : ") exitConfig is null"));
        return;
    }
    if (config->listType != EListType::Sequence) {
        StartForever(*config);
        return;
    }
    m_OpenPage = animTag;
    m_Sequence = CSequenceContainer::Allocate();
    BuildSequence(*m_Sequence, config->cAnimationItems);
    // The end is marked by the tree itself, whatever its pool does with the root afterwards.
    auto run = std::make_shared<Run>();
    // The component's m_Run is the lasting owner: once it is reset or replaced by a newer run, a
    // late event of the old tree marks nothing.
    std::weak_ptr<Run> weak = run;
    // Appended after the configured items, so it fires last; with no items it is the only child
    // and the end is still reported.
    m_Sequence->Append(CEventAction::Allocate([weak] {
        if (auto r = weak.lock()) r->ended = true;
    }));
    m_Run = std::move(run);
    CActionMgr::Instance().RunAction(m_Sequence);
    m_IsRunAction = true;
}

Platform::Handle<Platform::SceneObject> CCombinationAnimation::TargetOf(const CAnimationItem& item) const {
    return item.target ? item.target : ObjectHandle();
}

IActionPtr CCombinationAnimation::Leaf(const CAnimationItem& item) const {
    switch (item.itemType) {
        case EAnimType::Move: return CMoveAction::Allocate(TargetOf(item), item.targetPoint, item.time);
        case EAnimType::Scale: return CScaleAction::Allocate(TargetOf(item), item.targetPoint, item.time);
        case EAnimType::Rotate: return CRotateAction::Allocate(TargetOf(item), item.targetPoint, item.time);
        case EAnimType::Alpha: return CAlphaAction::Allocate(TargetOf(item), item.targetAlpha, item.time);
        default: return nullptr;
    }
}

void CCombinationAnimation::Delay(CSequenceContainer& seq, const CAnimationItem& item) const {
    if (item.delayTime > 0.0f) seq.Append(CDelayAction::Allocate(item.delayTime));
}

// Recurses through BuildSequence and BuildSpawn, as deep as the settings nest. The group's own
// delayTime is not read: a pause before it takes a None item in the enclosing sequence.
IActionPtr CCombinationAnimation::Group(const CAnimationItem& item) const {
    if (item.itemType == EAnimType::Sequence) {
        auto seq = CSequenceContainer::Allocate();
        BuildSequence(*seq, item.cAnimationItems);
        return seq;
    }
    if (item.itemType == EAnimType::Spawn) {
        auto spawn = CSpawnContainer::Allocate();
        BuildSpawn(*spawn, item.cAnimationItems);
        return spawn;
    }
    return nullptr;
}

// A leaf with delayTime 0.1 and time 0.3 becomes two children, a delay and then the tween. A
// Repeat item's own repeatNum is not read; its children are wrapped one by one.
void CCombinationAnimation::BuildSequence(CSequenceContainer& seq, const std::vector<CAnimationItem>& items) const {
    for (const CAnimationItem& item : items) {
        switch (item.itemType) {
            case EAnimType::None: Delay(seq, item); break;
            case EAnimType::Sequence:
            case EAnimType::Spawn: Add(seq, Group(item)); break;
            case EAnimType::Repeat: BuildRepeatInSequence(seq, item.cAnimationItems); break;
            default:
                if (IsLeaf(item.itemType)) {
                    Delay(seq, item);
                    Add(seq, Leaf(item));
                }
        }
    }
}

// Children of a spawn start together, so None items and a leaf's delayTime have no effect here; to
// delay one, wrap it in a Sequence item.
void CCombinationAnimation::BuildSpawn(CSpawnContainer& spawn, const std::vector<CAnimationItem>& items) const {
    for (const CAnimationItem& item : items) {
        switch (item.itemType) {
            case EAnimType::Sequence:
            case EAnimType::Spawn: Add(spawn, Group(item)); break;
            case EAnimType::Repeat: BuildRepeatInSpawn(spawn, item.cAnimationItems); break;
            default:
                if (IsLeaf(item.itemType)) Add(spawn, Leaf(item));
        }
    }
}

// Each child repeats by its own repeatNum before the next begins. A Move with delayTime 0.5 and
// repeatNum 3, then a Scale with repeatNum 2, gives one wait, three moves and two scales: the
// delay stands outside the repeat. With the default repeatNum of 0 the child does not run.
void CCombinationAnimation::BuildRepeatInSequence(CSequenceContainer& seq, const std::vector<CAnimationItem>& items) const {
    for (const CAnimationItem& item : items) {
        switch (item.itemType) {
            case EAnimType::None:
            case EAnimType::Repeat: Delay(seq, item); break;
            case EAnimType::Sequence:
            case EAnimType::Spawn: Add(seq, CRepeatContainer::Allocate(Group(item), item.repeatNum)); break;
            default:
                if (IsLeaf(item.itemType)) {
                    Delay(seq, item);
                    Add(seq, CRepeatContainer::Allocate(Leaf(item), item.repeatNum));
                }
        }
    }
}

// The repeats run side by side, each with its own count; None and nested Repeat items add nothing.
void CCombinationAnimation::BuildRepeatInSpawn(CSpawnContainer& spawn, const std::vector<CAnimationItem>& items) const {
    for (const CAnimationItem& item : items) {
        if (item.itemType == EAnimType::Sequence || item.itemType == EAnimType::Spawn)
            Add(spawn, CRepeatContainer::Allocate(Group(item), item.repeatNum));
        else if (IsLeaf(item.itemType))
            Add(spawn, CRepeatContainer::Allocate(Leaf(item), item.repeatNum));
    }
}

void CCombinationAnimation::StartForever(const CAnimation& config) {
    std::shared_ptr<CRepeatForeverContainer> root;
    for (const CAnimationItem& item : config.cAnimationItems) {
        // Group gives nothing for None and Repeat items, so the search moves on: for None, Repeat,
        // Move the Move is played, without its delayTime.
        IActionPtr action = IsLeaf(item.itemType) ? Leaf(item) : Group(item);
        if (action) {
            root = CRepeatForeverContainer::Allocate(action);
            break;  // only the first item that yields an action plays
        }
    }
    m_RepeatForever = root;
    if (root) CActionMgr::Instance().RunAction(root);
}

void CCombinationAnimation::OnUpdate() {
    if (!m_IsRunAction || !m_LuaTable || !m_Sequence || !m_Run || !m_Run->ended) return;
    // Cleared before the script runs, so that the flag survives if the listener calls
    // ExecuteAnimation. With no table set the line above returns first, and the end is reported
    // after a later SetLuaTable.
    m_IsRunAction = false;
    if (!m_ILuaCombinationAnimation) m_ILuaCombinationAnimation = Listener(m_LuaTable);
    if (!m_ILuaCombinationAnimation) return;
    // Keeps the listener alive through the call even if the script replaces the member with
    // SetLuaTable.
    std::shared_ptr<ILuaCombinationAnimation> listener = m_ILuaCombinationAnimation;
    Platform::LuaResult r = m_OpenPage ? listener->enterCall() : listener->exitCall();
    if (!r) Platform::Log::Error(r.Describe());
}

void CCombinationAnimation::OnDestroy() {
    CActionMgr& mgr = CActionMgr::Instance();
    auto stop = [&mgr](const IActionContainerPtr& tree) {
        mgr.StopAction(tree);
        if (!mgr.IsLocked()) tree->Dispose();  // inside a pass the manager disposes it after the pass
    };
    // The ended check matters: after the end the manager disposes the tree by itself, and the
    // pooled record may already serve another owner, for which IsRunning would also be true.
    if (m_Sequence && m_Run && !m_Run->ended && mgr.IsRunning(m_Sequence)) stop(m_Sequence);
    if (m_RepeatForever && !m_RepeatForever->isRecycle && mgr.IsRunning(m_RepeatForever)) stop(m_RepeatForever);
    m_Sequence.reset();
    m_RepeatForever.reset();
    m_Run.reset();
}

}  // namespace Framework::AnimationKit
