// The engine loop. One frame runs these phases in this order:
//   Input, HostMessages, Audio, FixedStep (0..n times, 0.02 s each from an accumulator),
//   Update, Background, Tasks, Tweens, LateUpdate, UiRebuild, Render, EndOfFrame, Destroy.
// Render has hooks only while something draws (the screen is shown or captured), so frames of
// runs and tests that draw nothing never touch the GPU.
// Subsystems attach to phases through hooks; within a phase hooks run in registration order.
// Time is injected: Step() takes the unscaled frame delta, so tests drive frames exactly.
//
// Services are per-engine singletons (the scene, the task scheduler, the tween engine, ...),
// created on first use and destroyed by Reset(), which also runs the reset hooks that make the
// framework forget its static instances. After Reset() the next test starts from nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Platform {

enum class FramePhase {
    Input,
    HostMessages,
    Audio,
    FixedStep,
    Update,
    Background,
    Tasks,
    Tweens,
    LateUpdate,
    UiRebuild,
    Render,
    EndOfFrame,
    Destroy,
    Count
};

struct FrameTime {
    float deltaTime = 0.0f;          // scaled frame delta
    float unscaledDeltaTime = 0.0f;  // real frame delta
    double time = 0.0;               // game clock: sum of scaled deltas
    double unscaledTime = 0.0;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    int frameCount = 0;              // frames started so far: the current frame's number, from 1
    bool inFixedStep = false;        // deltaTime reads fixedDeltaTime while true
};

class EngineService {
public:
    virtual ~EngineService() = default;
};

using HookId = int;

// How frames relate to the wall clock. The program picks one; tests and benchmarks step frames
// by hand (Stepped). Stepped and Unpaced runs are reproducible: a background bundle read started
// in a frame completes in the next frame's Background phase (the phase waits for the worker).
enum class Pacing {
    Stepped,
    // As fast as possible, but while an HTTP transfer is in flight no frame runs ahead of the
    // wall clock, so time-outs measured on the game clock stay real.
    Unpaced,
    // The caller paces frames to the wall clock; background reads complete whenever they finish.
    Realtime,
};

class Engine {
public:
    // The process's engine, created on first use.
    static Engine& Current();
    // Destroys every service (the scene with every object first), runs the reset hooks,
    // and starts a fresh engine at time 0.
    static void Reset();
    // Registered once (usually by a static holder on first use); runs at every Reset().
    static void AddResetHook(std::function<void()> hook);

    // Runs one frame with the given unscaled delta in seconds.
    void Step(float unscaledDeltaSeconds);
    // Runs n frames of the same delta.
    void StepFrames(int frames, float unscaledDeltaSeconds);

    const FrameTime& Time() const { return m_Time; }
    void SetPacing(Pacing pacing) { m_Pacing = pacing; }
    Pacing GetPacing() const { return m_Pacing; }
    void SetTimeScale(float scale);
    FramePhase CurrentPhase() const { return m_Phase; }
    bool InFrame() const { return m_InFrame; }

    HookId AddPhaseHook(FramePhase phase, std::function<void()> hook);
    void RemovePhaseHook(HookId id);

    template <class T>
    T& Service() {
        auto it = m_Services.find(std::type_index(typeid(T)));
        if (it != m_Services.end()) return static_cast<T&>(*it->second);
        auto service = std::make_unique<T>(*this);
        T& ref = *service;
        m_ServiceOrder.push_back(std::type_index(typeid(T)));
        m_Services.emplace(std::type_index(typeid(T)), std::move(service));
        return ref;
    }
    template <class T>
    T* FindService() {
        auto it = m_Services.find(std::type_index(typeid(T)));
        return it == m_Services.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    ~Engine();

private:
    Engine() = default;
    void RunPhase(FramePhase phase);
    void DestroyServices();

    struct Hook {
        HookId id;
        std::function<void()> fn;
    };
    std::vector<Hook> m_Hooks[static_cast<int>(FramePhase::Count)];
    std::unordered_map<std::type_index, std::unique_ptr<EngineService>> m_Services;
    std::vector<std::type_index> m_ServiceOrder;
    FrameTime m_Time;
    Pacing m_Pacing = Pacing::Stepped;
    double m_FixedAccumulator = 0.0;
    FramePhase m_Phase = FramePhase::Input;
    bool m_InFrame = false;
    HookId m_NextHookId = 1;
};

// Read-only clock of the current engine, for code that has no engine reference at hand.
namespace Time {
float DeltaTime();          // fixed delta inside fixed steps, scaled frame delta otherwise
float UnscaledDeltaTime();
double GameTime();
double UnscaledTime();
float TimeScale();
void SetTimeScale(float scale);
int FrameCount();
}  // namespace Time

}  // namespace Platform
