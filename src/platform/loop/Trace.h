// Frame traces in the Trace Event Format, the JSON array of events that common trace viewers
// open: a slice per frame phase, per script call, per bundle read and per HTTP transfer (each
// on its own thread's row), and counters sampled once a frame.
//
// Off unless a trace was started: a slice then costs one branch on an atomic flag, nothing is
// recorded and nothing is allocated. When on, events are kept in memory (under one lock, from
// any thread) and written when the trace stops.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Platform::Trace {

namespace detail {
inline std::atomic<bool> g_On{false};
}

// A slice's name: a string literal, so it outlives the trace without a copy. The constructor is
// consteval, so a name built at run time (a std::string's c_str(), a pointer) does not compile;
// a table of names is a table of Name.
class Name {
public:
    template <std::size_t N>
    consteval Name(const char (&text)[N]) : m_Text(text) {}
    const char* Text() const { return m_Text; }

private:
    const char* m_Text;
};

inline bool On() { return detail::g_On.load(std::memory_order_relaxed); }

// Starts recording into memory; Stop writes the file. False when the file cannot be created.
bool Start(const std::string& path);
// Writes what was recorded and stops; true when the file was written.
bool Stop();

// Microseconds on the trace's clock.
int64_t Now();
// A finished slice on the calling thread, with an optional detail (shown as its argument).
void Complete(Name name, int64_t startUs, int64_t endUs, std::string_view detail = {});
// The calling thread's row name ("main", "bundle reader", "network").
void NameThread(std::string_view name);
// A value to sample at every frame's end while tracing ("live objects", "tweens"), until Stop.
void AddCounter(std::string name, std::function<double()> sample);
// Samples every counter (the engine calls it once a frame).
void SampleCounters();

// A slice from construction to destruction on the calling thread.
class Scope {
public:
    explicit Scope(Name name, std::string_view detail = {}) {
        if (On()) Begin(name.Text(), detail);
    }
    // The detail is a number (an event key): turned into text only while tracing.
    Scope(Name name, long long number) {
        if (On()) Begin(name.Text(), std::to_string(number));
    }
    ~Scope() {
        if (m_Name) End();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    void Begin(const char* name, std::string_view detail);
    void End();
    const char* m_Name = nullptr;
    int64_t m_Start = 0;
    std::string m_Detail;
};

}  // namespace Platform::Trace
