// The tween engine: an engine service stepped once per frame in the Tweens phase, on scaled
// frame time. Callbacks run there, on the main thread; they may start and kill tweens.
//
// Timing, fixed:
//  - a tween never moves or completes in the call that creates it;
//  - a tween created during the step first advances in the next step;
//  - a tween reads its start value when it starts moving (after its delay);
//  - a duration of 0 completes at its first step (after its delay);
//  - a tween whose target is destroyed stops at its next step, without callbacks.
//
// Storage: slots in fixed-size chunks (a new chunk never moves the others, so a callback that
// creates tweens cannot move the callback running it), each slot split in a packed hot part (what
// a step of a running tween reads) and a cold part (settings, callbacks), reused through a free
// list; the active list keeps creation order, so of two tweens on one property the newer writes
// last. A step allocates nothing. Slots are freed only between steps, so a callback never sees
// its own slot reused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/Handle.h"
#include "platform/scene/Math.h"
#include "platform/tween/TextTyping.h"
#include "platform/tween/TweenHandle.h"

namespace Platform {

// What a tween writes. The target of each is a scene object (transform kinds) or a component.
enum class TweenProperty : uint8_t {
    Position,           // world position of a scene object
    LocalPosition,
    Rotation,           // world rotation, the shortest way
    LocalScale,
    AnchorOffset,   // of a UiRect
    AnchorOffsetX,
    AnchorOffsetY,
    SizeOffset,
    GraphicColor,       // of a Graphic (image, text)
    GraphicAlpha,
    CanvasGroupAlpha,
    SliderValue,
    TextTyping,         // of a Text
    Float,              // through a getter and a setter, no target
};

class Text;

class TweenEngine : public EngineService {
public:
    explicit TweenEngine(Engine& engine);
    ~TweenEngine() override;

    // The current engine's tween engine, created on first use.
    static TweenEngine& Current();
    // The current tween engine, or nullptr when none exists (handles use this).
    static TweenEngine* Find();

    // One step of every running tween; the engine loop calls it with the scaled frame delta.
    void Step(float deltaTime);
    // Kills every tween without completing any.
    void KillAll();
    size_t ActiveCount() const;
    // Makes room for n tweens, so creating them allocates no slot storage.
    void Reserve(size_t n);

    // A tween of a target property to end (components unused by the property are ignored; a
    // rotation's end is Euler angles in degrees). A missing target gives a null handle.
    TweenHandle Create(TweenProperty property, HandleId target, const Vec4& end, float duration);
    TweenHandle CreateTyping(Text& text, std::string to, float duration, bool richText, ScrambleMode mode,
                             std::string scrambleChars);
    TweenHandle CreateFloat(std::function<float()> getter, std::function<void(float)> setter, float end,
                            float duration);

private:
    friend class TweenHandle;
    struct Slot;
    struct Cold;
    struct Chunk;
    struct Typing;

    static constexpr uint32_t kChunkBits = 8;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    Slot& At(uint32_t index);
    Cold& ColdAt(uint32_t index);
    Slot* Live(const TweenHandle& handle);
    TweenHandle NewSlot(TweenProperty property, HandleId target, float duration);
    void Advance(uint32_t index, float deltaTime);
    static void NextLoop(Slot& slot, LoopMode type);
    Vec4 Read(uint32_t index, EngineObject* target);
    void Write(const Slot& slot, EngineObject* target, float progress);
    void WriteEased(const Slot& slot, EngineObject* target, float eased);
    void MakeFrom(uint32_t index);
    void Kill(uint32_t index);
    void Free(uint32_t index);
    void Compact();
    template <class F>
    bool Invoke(uint32_t index, uint64_t id, F& callback);

    Engine& m_Engine;
    HookId m_Hook = 0;
    std::vector<std::unique_ptr<Chunk>> m_Chunks;
    uint32_t m_SlotCount = 0;
    std::vector<Slot*> m_Active;  // creation order
    std::vector<uint32_t> m_Free;
    int m_StepDepth = 0;
    bool m_HasDead = false;
};

}  // namespace Platform
