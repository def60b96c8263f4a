/*
 * Moves values of scene objects, UI parts, texts or getter/setter pairs from a start to an end
 * along an easing curve. A tween lives in a slot, named by a handle of slot index and serial; a
 * handle acts only while that serial matches. Creation appends the slot to the active list, which
 * the Tweens phase hook walks: plain running tweens take a short path, while delays, loop ends and
 * callbacks go through Advance. Killing marks a slot dead, and the outermost step frees dead slots
 * at its end, so slot pointers hold while callbacks run.
 */
#include "platform/tween/TweenEngine.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/loop/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/EaseCurves.h"
#include "platform/tween/TextTyping.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace Platform {
namespace {

// The engine that handles act on. While it is null, handle calls do nothing.
TweenEngine* g_Current = nullptr;
// Process-wide, so a handle from before an engine reset never names a tween of the next engine.
uint64_t g_NextId = 0;

// A tween starts Waiting, even with no delay, and turns Running in its first Advance past the
// delay. Done is a finished tween: with autoKill off it keeps its slot and its handle stays live,
// but steps skip it. Dead waits for Compact.
enum class State : uint8_t { Waiting, Running, Done, Dead };

// Per-step work most tweens skip, as bits of Slot::extras, so the step tests them at once.
enum Extra : uint8_t {
    kHasUpdate = 1,
    kBackwards = 2,  // ping-pong's return leg
    kSnapping = 4,
};

constexpr size_t kInitialSlots = 256;

// Quaternions are stored as x, y, z, w in a Vec4, while the Quat constructor takes w first; the
// two conversions must stay a matching pair.
Vec4 FromQuat(const Quat& q) { return Vec4(q.x, q.y, q.z, q.w); }
Quat ToQuat(const Vec4& v) { return Quat(v.w, v.x, v.y, v.z); }
Vec4 FromColor(const Color& c) { return Vec4(c.r, c.g, c.b, c.a); }

// The value at eased fraction e, in as many components as the property has; the end exactly at 1.
template <class V>
V Lerp(const Vec4& start, const Vec4& end, float e) {
    // In floats, start + (end - start) can miss end by a rounding error, so a fraction of 1
    // returns the end itself.
    return e == 1.0f ? V(end) : V(start) + (V(end) - V(start)) * e;
}

}  // namespace

struct TweenEngine::Typing {
    TextTyping typing;
    std::string shown;  // reused between steps
};

// What a step reads for a running tween, packed together, so the step streams through little
// memory; everything else is in Cold.
struct TweenEngine::Slot {
    uint64_t id = 0;  // the tween's serial, 0 once free: here, so a handle's check reads one line
    HandleId target;
    float elapsed = 0.0f;
    float duration = 0.0f;
    Vec4 start{0.0f};
    Vec4 end{0.0f};
    TweenProperty property = TweenProperty::Float;
    Ease ease = kDefaultEase;
    State state = State::Waiting;
    uint8_t extras = 0;  // Extra bits: 0 for most tweens, which take the step's short path
    uint32_t index = 0;  // of this slot, for its Cold part

    bool Has(uint8_t extra) const { return (extras & extra) != 0; }
    void Set(uint8_t extra, bool on) { extras = on ? extras | extra : extras & ~extra; }
};

// Identity, the settings read only at start and at loop ends, and the callbacks.
struct TweenEngine::Cold {
    float delay = 0.0f;
    // -1 repeats forever; otherwise at least 1, as SetLoops clamps it.
    int loops = 1;
    int loopsDone = 0;
    LoopMode loopType = LoopMode::Restart;
    bool from = false;  // start value fixed by From()
    bool autoKill = true;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
    std::function<float()> getter;
    std::function<void(float)> setter;
    std::unique_ptr<Typing> typing;
};

// Chunks are allocated one by one and held by pointer, so growing m_Chunks leaves the slots where
// they are. The raw Slot pointers in m_Active depend on that.
struct TweenEngine::Chunk {
    static_assert(sizeof(Slot) <= 64, "the step's record grew past a cache line: keep rare fields in Cold");
    Slot slots[kChunkSize];
    Cold cold[kChunkSize];
};

// The high bits of the index pick the chunk and the low kChunkBits bits the place in it, which
// needs kChunkSize to be a power of two.
inline TweenEngine::Slot& TweenEngine::At(uint32_t index) {
    return m_Chunks[index >> kChunkBits]->slots[index & (kChunkSize - 1)];
}
inline TweenEngine::Cold& TweenEngine::ColdAt(uint32_t index) {
    return m_Chunks[index >> kChunkBits]->cold[index & (kChunkSize - 1)];
}

// ---- handle ----

bool TweenHandle::IsActive() const {
    TweenEngine* engine = TweenEngine::Find();
    return engine && engine->Live(*this);
}

void TweenHandle::Kill() const {
    if (TweenEngine* engine = TweenEngine::Find())
        if (engine->Live(*this)) engine->Kill(m_Slot);
}

namespace {
// Runs f on the current engine, if there is one, and returns the handle for chaining. It does not
// look at the tween, so each f must check Live itself.
template <class F>
TweenHandle& Configure(TweenHandle& handle, F&& f) {
    if (TweenEngine* engine = TweenEngine::Find()) f(*engine);
    return handle;
}
}  // namespace

// Works in any live state: a change in mid-run applies from the next write, at the fraction
// already reached.
TweenHandle& TweenHandle::SetEase(Ease ease) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) s->ease = ease == Ease::Unset ? kDefaultEase : ease;
    });
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
    return Configure(*this, [&](TweenEngine& e) {
        // Once the tween runs, its delay is spent and a new one is ignored. While it waits, the
        // new value replaces what is left of the old delay.
        if (auto* s = e.Live(*this); s && s->state == State::Waiting) e.ColdAt(m_Slot).delay = std::max(0.0f, seconds);
    });
}

TweenHandle& TweenHandle::SetLoops(int count, LoopMode type) {
    return Configure(*this, [&](TweenEngine& e) {
        if (e.Live(*this)) {
            TweenEngine::Cold& c = e.ColdAt(m_Slot);
            // Any negative count becomes -1 and 0 becomes 1, so Advance only has to tell "forever"
            // from a real count.
            c.loops = count < 0 ? -1 : std::max(1, count);
            c.loopType = type;
        }
    });
}

TweenHandle& TweenHandle::From() {
    return Configure(*this, [&](TweenEngine& e) {
        // The from flag makes a second call a no-op; without it the start and end would be swapped
        // back.
        if (auto* s = e.Live(*this); s && s->state == State::Waiting && !e.ColdAt(m_Slot).from) e.MakeFrom(m_Slot);
    });
}

TweenHandle& TweenHandle::SetAutoKill(bool autoKill) {
    return Configure(*this, [&](TweenEngine& e) {
        if (e.Live(*this)) e.ColdAt(m_Slot).autoKill = autoKill;
    });
}

TweenHandle& TweenHandle::SetSnapping(bool snapping) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) s->Set(kSnapping, snapping);
    });
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    return Configure(*this, [&](TweenEngine& e) {
        if (e.Live(*this)) e.ColdAt(m_Slot).onComplete = std::move(callback);
    });
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> callback) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) {
            // The bit must follow the callback. Step's short path looks only at extras, so a
            // callback stored without its bit would be passed over, and an empty callback clears
            // the bit again.
            s->Set(kHasUpdate, static_cast<bool>(callback));
            e.ColdAt(m_Slot).onUpdate = std::move(callback);
        }
    });
}

// ---- engine ----

TweenEngine::TweenEngine(Engine& engine) : m_Engine(engine) {
    Reserve(kInitialSlots);
    // The hook captures this, so the destructor has to remove it before the engine goes.
    m_Hook = engine.AddPhaseHook(FramePhase::Tweens, [this] { Step(m_Engine.Time().deltaTime); });
    g_Current = this;
}

TweenEngine::~TweenEngine() {
    m_Engine.RemovePhaseHook(m_Hook);
    // If a newer engine has already taken over as current, destroying the older one leaves it in
    // place.
    if (g_Current == this) g_Current = nullptr;
}

TweenEngine& TweenEngine::Current() { return Engine::Current().Service<TweenEngine>(); }

TweenEngine* TweenEngine::Find() { return g_Current; }

// Makes whole chunks until at least n slots exist, and gives both lists room for n entries, so
// creating tweens up to that number needs no growth here.
void TweenEngine::Reserve(size_t n) {
    while (m_Chunks.size() * kChunkSize < n) m_Chunks.push_back(std::make_unique<Chunk>());
    m_Active.reserve(n);
    m_Free.reserve(n);
}

// Counts waiting, running and kept finished tweens. Dead ones stay in m_Active until the next
// Compact, so they have to be filtered out.
size_t TweenEngine::ActiveCount() const {
    return static_cast<size_t>(std::count_if(m_Active.begin(), m_Active.end(),
                                             [](const Slot* s) { return s->state != State::Dead; }));
}

TweenEngine::Slot* TweenEngine::Live(const TweenHandle& handle) {
    // The bound comes first because At would index a chunk that may not exist for a slot never
    // handed out.
    if (handle.m_Id == 0 || handle.m_Slot >= m_SlotCount) return nullptr;
    Slot& slot = At(handle.m_Slot);
    // A reused slot has a new serial, so a handle to its former tween gets null here.
    return slot.id == handle.m_Id && slot.state != State::Dead ? &slot : nullptr;
}

// Takes the most recently freed slot, or the next unused one. Either way the slot holds default
// values, so only the fields that differ are set. A negative duration becomes 0.
TweenHandle TweenEngine::NewSlot(TweenProperty property, HandleId target, float duration) {
    uint32_t index;
    if (!m_Free.empty()) {
        index = m_Free.back();
        m_Free.pop_back();
    } else {
        if (m_SlotCount == m_Chunks.size() * kChunkSize) m_Chunks.push_back(std::make_unique<Chunk>());
        index = m_SlotCount++;
    }
    Slot& slot = At(index);
    slot.target = target;
    slot.property = property;
    slot.duration = std::max(0.0f, duration);
    slot.index = index;
    const uint64_t id = slot.id = ++g_NextId;
    m_Active.push_back(&slot);
    return TweenHandle(index, id);
}

TweenHandle TweenEngine::Create(TweenProperty property, HandleId target, const Vec4& end, float duration) {
    if (!HandleTable::Lookup(target)) return {};
    TweenHandle handle = NewSlot(property, target, duration);
    // A rotation's end arrives as Euler angles and is kept as a quaternion, the form Read and
    // WriteEased use.
    At(handle.m_Slot).end = property == TweenProperty::Rotation ? FromQuat(QuatFromEuler(Vec3(end))) : end;
    return handle;
}

TweenHandle TweenEngine::CreateTyping(Text& text, std::string to, float duration, bool richText, ScrambleMode mode,
                                      std::string scrambleChars) {
    TweenHandle handle = NewSlot(TweenProperty::TextTyping, text.GetHandleId(), duration);
    auto typing = std::make_unique<Typing>();
    // The tween's serial seeds the scramble characters, so tweens made one after another get
    // different seeds.
    typing->typing = TextTyping(std::move(to), richText, mode, scrambleChars, static_cast<uint32_t>(handle.m_Id));
    ColdAt(handle.m_Slot).typing = std::move(typing);
    return handle;
}

TweenHandle TweenEngine::CreateFloat(std::function<float()> getter, std::function<void(float)> setter, float end,
                                     float duration) {
    // The empty target handle tells Advance that there is no object whose loss should end this
    // tween.
    TweenHandle handle = NewSlot(TweenProperty::Float, HandleId{}, duration);
    Cold& cold = ColdAt(handle.m_Slot);
    cold.getter = std::move(getter);
    cold.setter = std::move(setter);
    At(handle.m_Slot).end = Vec4(end, 0.0f, 0.0f, 0.0f);
    return handle;
}

void TweenEngine::KillAll() {
    for (Slot* slot : m_Active) Kill(slot->index);
}

// Marks the tween dead at once, so its handle stops matching, but leaves the slot in m_Active for
// Compact. During a step the callbacks are kept, since the one being run may belong to this very
// tween and destroying it would pull the function from under itself.
void TweenEngine::Kill(uint32_t index) {
    Slot& slot = At(index);
    if (slot.state == State::Dead) return;
    slot.state = State::Dead;
    m_HasDead = true;
    // Outside a step no callback is running, so what the tween holds can go at once.
    if (m_StepDepth == 0) {
        Cold& cold = ColdAt(index);
        cold.onComplete = nullptr;
        cold.onUpdate = nullptr;
        slot.Set(kHasUpdate, false);
    }
}

void TweenEngine::Free(uint32_t index) {
    // Resetting the slot sets its serial to 0, which no live handle carries, and clears its index,
    // which NewSlot writes again.
    At(index) = Slot{};
    ColdAt(index) = Cold{};
    m_Free.push_back(index);
}

void TweenEngine::Compact() {
    if (!m_HasDead) return;
    m_HasDead = false;
    // This predicate frees as it tests. That works because remove_if tests each entry exactly
    // once; a second test would see a reset slot that no longer looks dead.
    auto dead = [this](const Slot* slot) {
        if (slot->state != State::Dead) return false;
        Free(slot->index);
        return true;
    };
    // The remaining entries keep their order, so tweens go on being stepped in the order they were
    // created.
    m_Active.erase(std::remove_if(m_Active.begin(), m_Active.end(), dead), m_Active.end());
}

void TweenEngine::Step(float deltaTime) {
    // A callback may cause a nested step. Only the outermost one compacts, because an outer loop
    // still counts on its positions in m_Active.
    ++m_StepDepth;
    // Bounds taken once: tweens created by callbacks join the next step.
    const size_t count = m_Active.size();
    // Walks by index, since a callback that creates a tween can make m_Active reallocate.
    for (size_t i = 0; i < count; ++i) {
        Slot& s = *m_Active[i];
        // Most tweens, most frames: running inside a loop, no per-update callback, nothing
        // reversed or snapped. This path reads only the slot and the target.
        if (s.state == State::Running && s.extras == 0 && s.elapsed + deltaTime < s.duration) {
            // Time is added only after the target is found. Otherwise control falls through to
            // Advance with elapsed untouched, so the frame is not counted twice, and Advance kills
            // the tween if its target is gone.
            if (EngineObject* target = HandleTable::Lookup(s.target)) {
                s.elapsed += deltaTime;
                const float e = EvaluateEase(s.ease, s.elapsed / s.duration);
                // The transform kinds inline; the rest as any write.
                switch (s.property) {
                    case TweenProperty::LocalPosition:
                        static_cast<SceneObject*>(target)->SetLocalPosition(Lerp<Vec3>(s.start, s.end, e));
                        break;
                    case TweenProperty::Position:
                        static_cast<SceneObject*>(target)->SetPosition(Lerp<Vec3>(s.start, s.end, e));
                        break;
                    case TweenProperty::LocalScale:
                        static_cast<SceneObject*>(target)->SetLocalScale(Lerp<Vec3>(s.start, s.end, e));
                        break;
                    default: WriteEased(s, target, e); break;
                }
                continue;
            }
        }
        Advance(s.index, deltaTime);
    }
    --m_StepDepth;
    if (m_StepDepth == 0) Compact();
}

// Runs a callback with the loop's error rule; false when the callback ended this tween.
template <class F>
bool TweenEngine::Invoke(uint32_t index, uint64_t id, F& callback) {
    try {
        callback();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    } catch (...) {
        Log::Error("unknown exception in a tween callback");
    }
    // A callback that throws is logged and does not end its tween; only a kill or a changed serial
    // does.
    return At(index).id == id && At(index).state != State::Dead;
}

void TweenEngine::Advance(uint32_t index, float dt) {
    Slot& s = At(index);
    if (s.state == State::Dead || s.state == State::Done) return;
    EngineObject* target = nullptr;
    if (s.target) {
        target = HandleTable::Lookup(s.target);
        if (!target) {
            Kill(index);
            return;
        }
    }
    Cold& c = ColdAt(index);
    if (s.state == State::Waiting) {
        if (c.delay > 0.0f) {
            c.delay -= dt;
            if (c.delay > 0.0f) return;
            // With 0.05 s of delay left and a frame of 0.08 s, the delay falls to -0.03 and the
            // tween moves by 0.03 s in this same frame.
            dt = -c.delay;  // the rest of this frame moves the tween
            c.delay = 0.0f;
        }
        s.state = State::Running;
        // The start is read when the delay ends, not at creation, so the tween sets out from
        // wherever the target is by then.
        if (!c.from) s.start = Read(index, target);
    }

    s.elapsed += dt;
    bool finished = false;
    // One long frame can pass several loop ends. With duration 1, three loops and elapsed 2.5, two
    // loops are counted and elapsed ends at 0.5. The last loop breaks out before NextLoop, so the
    // final value belongs to the leg just played.
    while (s.elapsed >= s.duration) {
        ++c.loopsDone;
        if (c.loops >= 0 && c.loopsDone >= c.loops) {
            finished = true;
            break;
        }
        s.elapsed = s.duration > 0.0f ? s.elapsed - s.duration : 0.0f;
        NextLoop(s, c.loopType);
        if (s.duration <= 0.0f) break;  // zero-length loops: one per step
    }
    const float progress = finished ? 1.0f : (s.duration > 0.0f ? s.elapsed / s.duration : 0.0f);
    Write(s, target, progress);

    // Chunks never move, so s and c stay valid across callbacks that create tweens.
    const uint64_t id = s.id;
    if (s.Has(kHasUpdate) && !Invoke(index, id, c.onUpdate)) return;
    if (!finished) return;
    // Set before the callback, so a nested step started from it skips this tween.
    s.state = State::Done;
    if (c.onComplete) {
        // Moved out so that it runs once, and so that a callback setting a new OnComplete on its
        // own tween does not overwrite the function being run.
        auto callback = std::move(c.onComplete);
        c.onComplete = nullptr;
        if (!Invoke(index, id, callback)) return;
    }
    if (c.autoKill) Kill(index);
}

void TweenEngine::NextLoop(Slot& s, LoopMode type) {
    switch (type) {
        case LoopMode::Restart: break;
        case LoopMode::PingPong: s.Set(kBackwards, !s.Has(kBackwards)); break;
        case LoopMode::Incremental:
            if (s.property == TweenProperty::Rotation) {
                // Applies the turn from a to b once more on top of b: a loop from 0 to 90 degrees
                // about an axis is followed by one from 90 to 180.
                const Quat a = ToQuat(s.start), b = ToQuat(s.end);
                s.start = s.end;
                s.end = FromQuat(glm::normalize((b * glm::inverse(a)) * b));
            } else {
                // A loop from 2 to 5 is followed by one from 5 to 8.
                const Vec4 change = s.end - s.start;
                s.start = s.end;
                s.end += change;
            }
            break;
    }
}

// Turns the tween round: the end given at creation becomes the start, and the target's present
// value becomes the end. The start is written at once, so the target already shows it during a
// delay. If the target is gone, nothing changes.
void TweenEngine::MakeFrom(uint32_t index) {
    Slot& s = At(index);
    EngineObject* target = s.target ? HandleTable::Lookup(s.target) : nullptr;
    if (s.target && !target) return;
    s.start = s.end;
    s.end = Read(index, target);
    ColdAt(index).from = true;
    Write(s, target, 0.0f);
}

Vec4 TweenEngine::Read(uint32_t index, EngineObject* target) {
    const Slot& s = At(index);
    // The property alone decides the cast, here and in WriteEased, so a tween must be created with
    // a target of the class its property belongs to.
    switch (s.property) {
        case TweenProperty::Position: return Vec4(static_cast<SceneObject*>(target)->Position(), 0.0f);
        case TweenProperty::LocalPosition: return Vec4(static_cast<SceneObject*>(target)->LocalPosition(), 0.0f);
        case TweenProperty::Rotation: return FromQuat(static_cast<SceneObject*>(target)->Rotation());
        case TweenProperty::LocalScale: return Vec4(static_cast<SceneObject*>(target)->LocalScale(), 0.0f);
        case TweenProperty::AnchorOffset:
        case TweenProperty::AnchorOffsetX:
        case TweenProperty::AnchorOffsetY: {
            const Vec2 p = static_cast<UiRect*>(target)->AnchorOffset();
            // Single values travel in x, so the Y offset is moved there; WriteEased puts it back
            // into y.
            return s.property == TweenProperty::AnchorOffsetY ? Vec4(p.y, 0.0f, 0.0f, 0.0f) : Vec4(p, 0.0f, 0.0f);
        }
        case TweenProperty::SizeOffset: return Vec4(static_cast<UiRect*>(target)->SizeOffset(), 0.0f, 0.0f);
        case TweenProperty::GraphicColor: return FromColor(static_cast<Graphic*>(target)->GetColor());
        case TweenProperty::GraphicAlpha: return Vec4(static_cast<Graphic*>(target)->Alpha(), 0.0f, 0.0f, 0.0f);
        case TweenProperty::CanvasGroupAlpha:
            return Vec4(static_cast<CanvasGroup*>(target)->Alpha(), 0.0f, 0.0f, 0.0f);
        case TweenProperty::SliderValue: return Vec4(static_cast<Slider*>(target)->Value(), 0.0f, 0.0f, 0.0f);
        case TweenProperty::TextTyping: return Vec4(0.0f);
        case TweenProperty::Float: {
            const Cold& c = ColdAt(index);
            return Vec4(c.getter ? c.getter() : 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    return Vec4(0.0f);
}

void TweenEngine::Write(const Slot& s, EngineObject* target, float progress) {
    // The return leg reverses progress before easing, so it retraces the outward curve: InQuad at
    // progress 0.25 gives 0.75 squared, 0.5625. At progress 1 it gives 0, so two ping-pong loops
    // end exactly on the start.
    WriteEased(s, target, EaseValue(s.ease, s.Has(kBackwards) ? 1.0f - progress : progress));
}

void TweenEngine::WriteEased(const Slot& s, EngineObject* target, float e) {
    // Rotation and typing return before the component-wise blend, so snapping has no effect on
    // them.
    if (s.property == TweenProperty::Rotation) {
        // glm's slerp takes the short way round.
        static_cast<SceneObject*>(target)->SetRotation(glm::slerp(ToQuat(s.start), ToQuat(s.end), e));
        return;
    }
    if (s.property == TweenProperty::TextTyping) {
        Typing& t = *ColdAt(s.index).typing;
        t.typing.Render(e, t.shown);
        static_cast<Text*>(target)->SetText(t.shown);
        return;
    }
    Vec4 v = Lerp<Vec4>(s.start, s.end, e);
    // Rounds every component to a whole number, whatever the property: an alpha of 0.4 is written
    // as 0.
    if (s.Has(kSnapping)) v = glm::round(v);
    switch (s.property) {
        case TweenProperty::Position: static_cast<SceneObject*>(target)->SetPosition(Vec3(v)); break;
        case TweenProperty::LocalPosition: static_cast<SceneObject*>(target)->SetLocalPosition(Vec3(v)); break;
        case TweenProperty::LocalScale: static_cast<SceneObject*>(target)->SetLocalScale(Vec3(v)); break;
        case TweenProperty::AnchorOffset: static_cast<UiRect*>(target)->SetAnchorOffset(Vec2(v)); break;
        case TweenProperty::AnchorOffsetX: {
            auto* rect = static_cast<UiRect*>(target);
            // The other axis is read afresh at each write, so separate X and Y tweens can run on
            // one rect without undoing each other.
            rect->SetAnchorOffset(Vec2(v.x, rect->AnchorOffset().y));
            break;
        }
        case TweenProperty::AnchorOffsetY: {
            auto* rect = static_cast<UiRect*>(target);
            rect->SetAnchorOffset(Vec2(rect->AnchorOffset().x, v.x));
            break;
        }
        case TweenProperty::SizeOffset: static_cast<UiRect*>(target)->SetSizeOffset(Vec2(v)); break;
        case TweenProperty::GraphicColor: static_cast<Graphic*>(target)->SetColor({v.x, v.y, v.z, v.w}); break;
        case TweenProperty::GraphicAlpha: static_cast<Graphic*>(target)->SetAlpha(v.x); break;
        case TweenProperty::CanvasGroupAlpha: static_cast<CanvasGroup*>(target)->SetAlpha(v.x); break;
        case TweenProperty::SliderValue: static_cast<Slider*>(target)->SetValue(v.x); break;
        case TweenProperty::Float:
            if (const Cold& c = ColdAt(s.index); c.setter) c.setter(v.x);
            break;
        case TweenProperty::Rotation:
        case TweenProperty::TextTyping: break;
    }
}

}  // namespace Platform
