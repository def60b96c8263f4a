/*
 * Owns the single engine instance and drives its frames. Step advances the clock, then runs the
 * phases in a fixed order through RunPhase, which calls the hooks registered for a phase and logs
 * what they throw; FixedStep alone can run several times in a frame or not at all. Reset takes
 * down the services, then the engine, then runs the reset hooks. The functions in Time go through
 * Engine::Current, so calling one can create the engine.
 */
#include "platform/loop/Engine.h"

#include <iterator>

#include "platform/loop/Trace.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/loop/Assert.h"
#include "platform/loop/Log.h"

namespace Platform {
namespace {

std::unique_ptr<Engine>& EngineSlot() {
    static std::unique_ptr<Engine> engine;
    return engine;
}

std::vector<std::function<void()>>& ResetHooks() {
    // A function-local static is built on first use, so hooks can be added during static
    // initialization of other sources. The list outlives the engine and its hooks run at every
    // Reset.
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// At most this many fixed steps per frame, so one long frame cannot stall the loop.
constexpr int kMaxFixedStepsPerFrame = 8;

}  // namespace

Engine& Engine::Current() {
    auto& slot = EngineSlot();
    if (!slot) {
        MainThread::Adopt();  // the thread that runs the engine owns the scene and its tables
        RegisterLinkedComponentTypes();
        slot.reset(new Engine());
    }
    return *slot;
}

void Engine::Reset() {
    auto& slot = EngineSlot();
    if (slot) {
        // Done while the slot still holds the engine: unique_ptr clears its pointer before
        // deleting, so a service destructor that calls Engine::Current() from ~Engine would create
        // a second engine.
        slot->DestroyServices();
        slot.reset();
    }
    // Copy: a hook may register further hooks while forgetting its state.
    auto hooks = ResetHooks();
    for (auto& hook : hooks) hook();
}

void Engine::AddResetHook(std::function<void()> hook) { ResetHooks().push_back(std::move(hook)); }

Engine::~Engine() { DestroyServices(); }

void Engine::DestroyServices() {
    // Newest first: a service may rely on the ones created before it.
    while (!m_ServiceOrder.empty()) {
        auto type = m_ServiceOrder.back();
        auto it = m_Services.find(type);
        if (it != m_Services.end()) {
            auto service = std::move(it->second);
            // The entry leaves the map before the destructor runs, so a search of the map no
            // longer finds a service that is being destroyed.
            m_Services.erase(it);
            service.reset();
        }
        m_ServiceOrder.pop_back();
    }
    for (auto& hooks : m_Hooks) hooks.clear();
}

void Engine::SetTimeScale(float scale) { m_Time.timeScale = std::max(0.0f, scale); }

HookId Engine::AddPhaseHook(FramePhase phase, std::function<void()> hook) {
    // Ids are unique across phases, which is why RemovePhaseHook can take an id alone and search
    // each list.
    HookId id = m_NextHookId++;
    m_Hooks[static_cast<int>(phase)].push_back({id, std::move(hook)});
    return id;
}

void Engine::RemovePhaseHook(HookId id) {
    for (auto& hooks : m_Hooks) {
        auto it = std::find_if(hooks.begin(), hooks.end(), [id](const Hook& h) { return h.id == id; });
        if (it != hooks.end()) {
            it->fn = nullptr;  // erased after the phase, so a hook may remove itself
            return;
        }
    }
}

namespace {
constexpr Trace::Name kPhaseNames[] = {"Input",  "HostMessages", "Audio",      "FixedStep", "Update",     "Background", "Tasks",
                                   "Tweens", "LateUpdate",   "UiRebuild",  "Render",    "EndOfFrame", "Destroy"};
// Catches a phase added without a name, but not a wrong order: the names are indexed by the enum's
// value.
static_assert(std::size(kPhaseNames) == static_cast<size_t>(FramePhase::Count));
}  // namespace

void Engine::RunPhase(FramePhase phase) {
    m_Phase = phase;
    auto& hooks = m_Hooks[static_cast<int>(phase)];
    Trace::Scope slice(kPhaseNames[static_cast<int>(phase)]);
    // Index walk: hooks added during the phase run from the next frame.
    const size_t count = hooks.size();
    // The second bound ends the walk if the list became shorter while a hook ran.
    for (size_t i = 0; i < count && i < hooks.size(); ++i) {
        if (!hooks[i].fn) continue;
        // The copy also survives a reallocation of the list when the running hook adds another to
        // this phase.
        auto fn = hooks[i].fn;  // the hook may remove itself while it runs
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(e.what());
        } catch (...) {
            Log::Error("unknown exception in the engine loop");
        }
    }
    // Erasing during the walk would shift later hooks down and skip one. A hook removed outside
    // its phase stays as an empty entry until that phase next runs.
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [](const Hook& h) { return !h.fn; }),
                hooks.end());
}


void Engine::Step(float unscaledDeltaSeconds) {
    Trace::Scope frameSlice("frame");
    const float unscaled = std::max(0.0f, unscaledDeltaSeconds);
    m_InFrame = true;
    ++m_Time.frameCount;
    m_Time.unscaledDeltaTime = unscaled;
    // At a scale of 0.5 a frame of 0.02 seconds advances game time by 0.01; at 0 game time stands
    // still while unscaled time goes on.
    m_Time.deltaTime = unscaled * m_Time.timeScale;
    m_Time.unscaledTime += unscaled;
    m_Time.time += m_Time.deltaTime;

    RunPhase(FramePhase::Input);
    RunPhase(FramePhase::HostMessages);
    RunPhase(FramePhase::Audio);

    // Time that does not fill a whole step carries over: with a fixed step of 0.02, a frame of
    // 0.05 runs two steps and leaves 0.01.
    m_FixedAccumulator += m_Time.deltaTime;
    int fixedSteps = 0;
    // A small epsilon keeps 0.02-second frames from losing a step to rounding.
    while (m_FixedAccumulator + 1e-9 >= m_Time.fixedDeltaTime && fixedSteps < kMaxFixedStepsPerFrame) {
        m_FixedAccumulator -= m_Time.fixedDeltaTime;
        m_Time.inFixedStep = true;
        RunPhase(FramePhase::FixedStep);
        m_Time.inFixedStep = false;
        ++fixedSteps;
    }
    // After a capped frame at most one step of backlog is kept: with a step of 0.02, a frame of 1
    // second runs 8 steps and the remaining 0.84 is cut to 0.02. Adding 0.0 makes the second
    // argument a double, as std::min needs both of one type.
    if (fixedSteps == kMaxFixedStepsPerFrame) m_FixedAccumulator = std::min(m_FixedAccumulator, 0.0 + m_Time.fixedDeltaTime);

    RunPhase(FramePhase::Update);
    RunPhase(FramePhase::Background);
    RunPhase(FramePhase::Tasks);
    RunPhase(FramePhase::Tweens);
    RunPhase(FramePhase::LateUpdate);
    RunPhase(FramePhase::UiRebuild);
    RunPhase(FramePhase::Render);
    RunPhase(FramePhase::EndOfFrame);
    RunPhase(FramePhase::Destroy);

    m_Phase = FramePhase::Input;
    m_InFrame = false;
    if (Trace::On()) Trace::SampleCounters();
}

void Engine::StepFrames(int frames, float unscaledDeltaSeconds) {
    for (int i = 0; i < frames; ++i) Step(unscaledDeltaSeconds);
}

namespace Time {
float DeltaTime() {
    const auto& t = Engine::Current().Time();
    // Inside a fixed step this gives the fixed length, so the same movement code works in both
    // kinds of update.
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float UnscaledDeltaTime() { return Engine::Current().Time().unscaledDeltaTime; }
double GameTime() { return Engine::Current().Time().time; }
double UnscaledTime() { return Engine::Current().Time().unscaledTime; }
float TimeScale() { return Engine::Current().Time().timeScale; }
void SetTimeScale(float scale) { Engine::Current().SetTimeScale(scale); }
int FrameCount() { return Engine::Current().Time().frameCount; }
}  // namespace Time

}  // namespace Platform
