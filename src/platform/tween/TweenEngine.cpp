#include "platform/tween/TweenEngine.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/loop/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/tween/TextTyping.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace Platform {
namespace {

TweenEngine* g_Current = nullptr;
// Process-wide, so a handle from before an engine reset never names a tween of the next engine.
uint64_t g_NextId = 0;

enum class State : uint8_t { Waiting, Running, Done, Dead };

constexpr size_t kInitialSlots = 256;

Vec4 FromQuat(const Quat& q) { return Vec4(q.x, q.y, q.z, q.w); }
Quat ToQuat(const Vec4& v) { return Quat(v.w, v.x, v.y, v.z); }
Vec4 FromColor(const Color& c) { return Vec4(c.r, c.g, c.b, c.a); }

}  // namespace

struct TweenEngine::Typing {
    TextTyping typing;
    std::string shown;  // reused between steps
};

// What a step does not touch unless the tween uses it: kept apart, so the step reads less memory.
struct TweenEngine::Cold {
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
    std::function<float()> getter;
    std::function<void(float)> setter;
    std::unique_ptr<Typing> typing;
};

struct TweenEngine::Slot {
    uint64_t id = 0;  // 0: free
    Cold* cold = nullptr;
    HandleId target;
    TweenProperty property = TweenProperty::Float;
    Ease ease = kDefaultEase;
    LoopType loopType = LoopType::Restart;
    State state = State::Waiting;
    bool from = false;  // start value fixed by From()
    bool autoKill = true;
    bool snapping = false;
    bool backwards = false;  // ping-pong's return leg
    bool hasUpdate = false;
    int loops = 1;
    int loopsDone = 0;
    float duration = 0.0f;
    float delay = 0.0f;
    float elapsed = 0.0f;
    Vec4 start{0.0f};
    Vec4 end{0.0f};
};

struct TweenEngine::Chunk {
    Chunk() {
        for (uint32_t i = 0; i < kChunkSize; ++i) slots[i].cold = &cold[i];
    }
    Slot slots[kChunkSize];
    Cold cold[kChunkSize];
};

inline TweenEngine::Slot& TweenEngine::At(uint32_t index) {
    return m_Chunks[index >> kChunkBits]->slots[index & (kChunkSize - 1)];
}
inline const TweenEngine::Slot& TweenEngine::At(uint32_t index) const {
    return m_Chunks[index >> kChunkBits]->slots[index & (kChunkSize - 1)];
}

// The value at eased fraction e; the end exactly at 1.
inline Vec4 TweenEngine::Lerp(const Slot& s, float e) {
    Vec4 v = e == 1.0f ? s.end : s.start + (s.end - s.start) * e;
    if (s.snapping) v = glm::round(v);
    return v;
}

inline Vec4 TweenEngine::Eased(const Slot& s, float progress) { return Lerp(s, EaseValue(s.ease, progress)); }

// ---- handle ----

bool TweenHandle::IsActive() const {
    TweenEngine* engine = TweenEngine::Find();
    return engine && engine->Live(*this);
}

void TweenHandle::Kill() const {
    if (TweenEngine* engine = TweenEngine::Find())
        if (auto* slot = engine->Live(*this)) engine->Kill(*slot);
}

namespace {
template <class F>
TweenHandle& Configure(TweenHandle& handle, F&& f) {
    if (TweenEngine* engine = TweenEngine::Find()) f(*engine);
    return handle;
}
}  // namespace

TweenHandle& TweenHandle::SetEase(Ease ease) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) s->ease = ease == Ease::Unset ? kDefaultEase : ease;
    });
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this); s && s->state == State::Waiting) s->delay = std::max(0.0f, seconds);
    });
}

TweenHandle& TweenHandle::SetLoops(int count, LoopType type) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) {
            s->loops = count < 0 ? -1 : std::max(1, count);
            s->loopType = type;
        }
    });
}

TweenHandle& TweenHandle::From() {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this); s && s->state == State::Waiting && !s->from) e.MakeFrom(*s);
    });
}

TweenHandle& TweenHandle::SetAutoKill(bool autoKill) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) s->autoKill = autoKill;
    });
}

TweenHandle& TweenHandle::SetSnapping(bool snapping) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) s->snapping = snapping;
    });
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) s->cold->onComplete = std::move(callback);
    });
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> callback) {
    return Configure(*this, [&](TweenEngine& e) {
        if (auto* s = e.Live(*this)) {
            s->hasUpdate = static_cast<bool>(callback);
            s->cold->onUpdate = std::move(callback);
        }
    });
}

// ---- engine ----

TweenEngine::TweenEngine(Engine& engine) : m_Engine(engine) {
    Reserve(kInitialSlots);
    m_Hook = engine.AddPhaseHook(FramePhase::Tweens, [this] { Step(m_Engine.Time().deltaTime); });
    g_Current = this;
}

TweenEngine::~TweenEngine() {
    m_Engine.RemovePhaseHook(m_Hook);
    if (g_Current == this) g_Current = nullptr;
}

TweenEngine& TweenEngine::Current() { return Engine::Current().Service<TweenEngine>(); }

TweenEngine* TweenEngine::Find() { return g_Current; }

void TweenEngine::Reserve(size_t n) {
    while (m_Chunks.size() * kChunkSize < n) m_Chunks.push_back(std::make_unique<Chunk>());
    m_Active.reserve(n);
    m_Free.reserve(n);
}

size_t TweenEngine::ActiveCount() const {
    return static_cast<size_t>(std::count_if(m_Active.begin(), m_Active.end(),
                                             [this](uint32_t i) { return At(i).state != State::Dead; }));
}

TweenEngine::Slot* TweenEngine::Live(const TweenHandle& handle) {
    if (handle.m_Id == 0 || handle.m_Slot >= m_SlotCount) return nullptr;
    Slot& slot = At(handle.m_Slot);
    return slot.id == handle.m_Id && slot.state != State::Dead ? &slot : nullptr;
}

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
    slot.id = ++g_NextId;
    slot.target = target;
    slot.property = property;
    slot.duration = std::max(0.0f, duration);
    m_Active.push_back(index);
    return TweenHandle(index, slot.id);
}

TweenHandle TweenEngine::Create(TweenProperty property, HandleId target, const Vec4& end, float duration) {
    if (!HandleTable::Lookup(target)) return {};
    TweenHandle handle = NewSlot(property, target, duration);
    Slot& slot = At(handle.m_Slot);
    slot.end = property == TweenProperty::Rotation ? FromQuat(QuatFromEuler(Vec3(end))) : end;
    return handle;
}

TweenHandle TweenEngine::CreateTyping(Text& text, std::string to, float duration, bool richText, ScrambleMode mode,
                                      std::string scrambleChars) {
    TweenHandle handle = NewSlot(TweenProperty::TextTyping, text.GetHandleId(), duration);
    auto typing = std::make_unique<Typing>();
    typing->typing = TextTyping(std::move(to), richText, mode, scrambleChars, static_cast<uint32_t>(handle.m_Id));
    At(handle.m_Slot).cold->typing = std::move(typing);
    return handle;
}

TweenHandle TweenEngine::CreateFloat(std::function<float()> getter, std::function<void(float)> setter, float end,
                                     float duration) {
    TweenHandle handle = NewSlot(TweenProperty::Float, HandleId{}, duration);
    Slot& slot = At(handle.m_Slot);
    slot.cold->getter = std::move(getter);
    slot.cold->setter = std::move(setter);
    slot.end = Vec4(end, 0.0f, 0.0f, 0.0f);
    return handle;
}

void TweenEngine::KillAll() {
    for (uint32_t index : m_Active) Kill(At(index));
}

void TweenEngine::Kill(Slot& slot) {
    if (slot.state == State::Dead) return;
    slot.state = State::Dead;
    m_HasDead = true;
    // Outside a step no callback is running, so what the tween holds can go at once.
    if (m_StepDepth == 0) {
        slot.cold->onComplete = nullptr;
        slot.cold->onUpdate = nullptr;
        slot.hasUpdate = false;
    }
}

void TweenEngine::Free(uint32_t index) {
    Slot& slot = At(index);
    Cold* cold = slot.cold;
    slot = Slot{};
    slot.cold = cold;
    *cold = Cold{};
    m_Free.push_back(index);
}

void TweenEngine::Compact() {
    if (!m_HasDead) return;
    m_HasDead = false;
    auto dead = [this](uint32_t index) {
        if (At(index).state != State::Dead) return false;
        Free(index);
        return true;
    };
    m_Active.erase(std::remove_if(m_Active.begin(), m_Active.end(), dead), m_Active.end());
}

void TweenEngine::Step(float deltaTime) {
    ++m_StepDepth;
    // Bounds taken once: tweens created by callbacks join the next step.
    const size_t count = m_Active.size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = m_Active[i];
        Slot& s = At(index);
        // Most tweens, most frames: running inside a loop, no per-update callback.
        if (s.state == State::Running && !s.hasUpdate && s.elapsed + deltaTime < s.duration) {
            if (EngineObject* target = HandleTable::Lookup(s.target)) {
                s.elapsed += deltaTime;
                const float progress = s.elapsed / s.duration;
                // The commonest kinds inline; the rest through Write.
                if (s.property == TweenProperty::LocalPosition && !s.backwards)
                    static_cast<SceneObject*>(target)->SetLocalPosition(Vec3(Eased(s, progress)));
                else if (s.property == TweenProperty::LocalScale && !s.backwards)
                    static_cast<SceneObject*>(target)->SetLocalScale(Vec3(Eased(s, progress)));
                else
                    Write(s, target, progress);
                continue;
            }
        }
        Advance(index, deltaTime);
    }
    --m_StepDepth;
    if (m_StepDepth == 0) Compact();
}

// Runs a callback with the loop's error rule; false when the callback ended this tween.
template <class F>
bool TweenEngine::Invoke(Slot& slot, uint64_t id, F& callback) {
    try {
        callback();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    } catch (...) {
        Log::Error("unknown exception in a tween callback");
    }
    return slot.id == id && slot.state != State::Dead;
}

void TweenEngine::Advance(uint32_t index, float dt) {
    Slot* s = &At(index);
    if (s->state == State::Dead || s->state == State::Done) return;
    EngineObject* target = nullptr;
    if (s->target) {
        target = HandleTable::Lookup(s->target);
        if (!target) {
            Kill(*s);
            return;
        }
    }
    if (s->state == State::Waiting) {
        if (s->delay > 0.0f) {
            s->delay -= dt;
            if (s->delay > 0.0f) return;
            dt = -s->delay;  // the rest of this frame moves the tween
            s->delay = 0.0f;
        }
        s->state = State::Running;
        if (!s->from) s->start = Read(*s, target);
    }

    s->elapsed += dt;
    bool finished = false;
    while (s->elapsed >= s->duration) {
        ++s->loopsDone;
        if (s->loops >= 0 && s->loopsDone >= s->loops) {
            finished = true;
            break;
        }
        s->elapsed = s->duration > 0.0f ? s->elapsed - s->duration : 0.0f;
        NextLoop(*s);
        if (s->duration <= 0.0f) break;  // zero-length loops: one per step
    }
    const float progress = finished ? 1.0f : (s->duration > 0.0f ? s->elapsed / s->duration : 0.0f);
    Write(*s, target, progress);

    const uint64_t id = s->id;
    if (s->hasUpdate && !Invoke(*s, id, s->cold->onUpdate)) return;
    if (!finished) return;
    s->state = State::Done;
    if (s->cold->onComplete) {
        auto callback = std::move(s->cold->onComplete);
        s->cold->onComplete = nullptr;
        if (!Invoke(*s, id, callback)) return;
    }
    if (s->autoKill) Kill(*s);
}

void TweenEngine::NextLoop(Slot& s) {
    switch (s.loopType) {
        case LoopType::Restart: break;
        case LoopType::PingPong: s.backwards = !s.backwards; break;
        case LoopType::Incremental:
            if (s.property == TweenProperty::Rotation) {
                const Quat a = ToQuat(s.start), b = ToQuat(s.end);
                s.start = s.end;
                s.end = FromQuat(glm::normalize((b * glm::inverse(a)) * b));
            } else {
                const Vec4 change = s.end - s.start;
                s.start = s.end;
                s.end += change;
            }
            break;
    }
}

void TweenEngine::MakeFrom(Slot& s) {
    EngineObject* target = s.target ? HandleTable::Lookup(s.target) : nullptr;
    if (s.target && !target) return;
    s.start = s.end;
    s.end = Read(s, target);
    s.from = true;
    Write(s, target, 0.0f);
}

Vec4 TweenEngine::Read(const Slot& s, EngineObject* target) const {
    switch (s.property) {
        case TweenProperty::Position: return Vec4(static_cast<SceneObject*>(target)->Position(), 0.0f);
        case TweenProperty::LocalPosition: return Vec4(static_cast<SceneObject*>(target)->LocalPosition(), 0.0f);
        case TweenProperty::Rotation: return FromQuat(static_cast<SceneObject*>(target)->Rotation());
        case TweenProperty::LocalScale: return Vec4(static_cast<SceneObject*>(target)->LocalScale(), 0.0f);
        case TweenProperty::AnchoredPosition:
        case TweenProperty::AnchoredPositionX:
        case TweenProperty::AnchoredPositionY: {
            const Vec2 p = static_cast<UiRect*>(target)->AnchoredPosition();
            return s.property == TweenProperty::AnchoredPositionY ? Vec4(p.y, 0.0f, 0.0f, 0.0f) : Vec4(p, 0.0f, 0.0f);
        }
        case TweenProperty::SizeDelta: return Vec4(static_cast<UiRect*>(target)->SizeDelta(), 0.0f, 0.0f);
        case TweenProperty::GraphicColor: return FromColor(static_cast<Graphic*>(target)->GetColor());
        case TweenProperty::GraphicAlpha: return Vec4(static_cast<Graphic*>(target)->Alpha(), 0.0f, 0.0f, 0.0f);
        case TweenProperty::CanvasGroupAlpha:
            return Vec4(static_cast<CanvasGroup*>(target)->Alpha(), 0.0f, 0.0f, 0.0f);
        case TweenProperty::SliderValue: return Vec4(static_cast<Slider*>(target)->Value(), 0.0f, 0.0f, 0.0f);
        case TweenProperty::TextTyping: return Vec4(0.0f);
        case TweenProperty::Float: return Vec4(s.cold->getter ? s.cold->getter() : 0.0f, 0.0f, 0.0f, 0.0f);
    }
    return Vec4(0.0f);
}

inline void TweenEngine::Write(Slot& s, EngineObject* target, float progress) {
    const float e = EaseValue(s.ease, s.backwards ? 1.0f - progress : progress);
    if (s.property == TweenProperty::Rotation) {
        // glm's slerp takes the short way round.
        static_cast<SceneObject*>(target)->SetRotation(glm::slerp(ToQuat(s.start), ToQuat(s.end), e));
        return;
    }
    if (s.property == TweenProperty::TextTyping) {
        Typing& t = *s.cold->typing;
        t.typing.Render(e, t.shown);
        static_cast<Text*>(target)->SetText(t.shown);
        return;
    }
    const Vec4 v = Lerp(s, e);
    switch (s.property) {
        case TweenProperty::Position: static_cast<SceneObject*>(target)->SetPosition(Vec3(v)); break;
        case TweenProperty::LocalPosition: static_cast<SceneObject*>(target)->SetLocalPosition(Vec3(v)); break;
        case TweenProperty::LocalScale: static_cast<SceneObject*>(target)->SetLocalScale(Vec3(v)); break;
        case TweenProperty::AnchoredPosition: static_cast<UiRect*>(target)->SetAnchoredPosition(Vec2(v)); break;
        case TweenProperty::AnchoredPositionX: {
            auto* rect = static_cast<UiRect*>(target);
            rect->SetAnchoredPosition(Vec2(v.x, rect->AnchoredPosition().y));
            break;
        }
        case TweenProperty::AnchoredPositionY: {
            auto* rect = static_cast<UiRect*>(target);
            rect->SetAnchoredPosition(Vec2(rect->AnchoredPosition().x, v.x));
            break;
        }
        case TweenProperty::SizeDelta: static_cast<UiRect*>(target)->SetSizeDelta(Vec2(v)); break;
        case TweenProperty::GraphicColor: static_cast<Graphic*>(target)->SetColor({v.x, v.y, v.z, v.w}); break;
        case TweenProperty::GraphicAlpha: static_cast<Graphic*>(target)->SetAlpha(v.x); break;
        case TweenProperty::CanvasGroupAlpha: static_cast<CanvasGroup*>(target)->SetAlpha(v.x); break;
        case TweenProperty::SliderValue: static_cast<Slider*>(target)->SetValue(v.x); break;
        case TweenProperty::Float:
            if (s.cold->setter) s.cold->setter(v.x);
            break;
        case TweenProperty::Rotation:
        case TweenProperty::TextTyping: break;
    }
}

}  // namespace Platform
