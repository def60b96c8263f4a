/*
 * Collects timed slices and counter values in memory and turns them into JSON text when the trace
 * stops. Start resets the shared recorder and raises the on flag; Scope and Complete then append
 * events through Record, and SampleCounters appends one value per counter, until Stop lowers the
 * flag and writes the file. The recorder's mutex guards the events, thread rows and names.
 * SampleCounters walks the counter list without that lock, so AddCounter and Stop, which change
 * the list, belong on the same thread as it.
 */
#include "platform/loop/Trace.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Platform::Trace {
namespace {

// Times are in microseconds since the trace's origin. The name pointer is kept without a copy, so
// its text must live until Stop has written it.
struct Event {
    char phase;  // 'X' a slice, 'C' a counter
    const char* name;    // a slice's name, a literal; null for a counter, named by its detail
    std::string detail;
    int64_t ts, dur;
    int tid;
    double value;
};

struct Recorder {
    std::mutex mutex;
    std::string path;
    std::chrono::steady_clock::time_point origin;
    std::vector<Event> events;
    std::map<std::thread::id, int> tids;
    std::map<int, std::string> threadNames;
    std::vector<std::pair<std::string, std::function<double()>>> counters;
};

Recorder& Rec() {
    static Recorder recorder;
    return recorder;
}

// Each trace numbers the threads' rows anew, in order of first use (the main thread, which starts
// the trace, is 1); a thread remembers its row for the trace it was numbered in.
uint64_t g_TraceNumber = 0;  // under the lock
// Row 0 is never handed out: Start raises the trace number before numbering, so a thread still at
// trace 0 gets its row at its first event.
thread_local int t_Row = 0;
thread_local uint64_t t_RowTrace = 0;

// The caller holds r.mutex. With tids just cleared, the first thread gets 0 + 1 = 1 and the next
// new one 2.
int TidLocked(Recorder& r) {
    if (t_RowTrace != g_TraceNumber) {
        t_RowTrace = g_TraceNumber;
        t_Row = static_cast<int>(r.tids.size()) + 1;
        r.tids.emplace(std::this_thread::get_id(), t_Row);
    }
    return t_Row;
}

void Escape(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace

bool Start(const std::string& path) {
    Recorder& r = Rec();
    {
        // Tried before any state changes, so a path that cannot be opened leaves the recorder as
        // it was. Opening for writing also empties an existing file.
        std::FILE* probe = std::fopen(path.c_str(), "wb");
        if (!probe) return false;
        std::fclose(probe);
    }
    std::lock_guard lock(r.mutex);
    r.path = path;
    r.origin = std::chrono::steady_clock::now();
    r.events.clear();
    r.tids.clear();
    r.threadNames.clear();
    // This makes each thread's remembered row stale. It must come before the TidLocked call below,
    // or the main thread could keep an old row.
    ++g_TraceNumber;
    r.threadNames[TidLocked(r)] = "main";
    // Raised with the lock held, so a thread that sees the flag early still waits in Record until
    // the reset is complete.
    detail::g_On = true;
    return true;
}

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Rec().origin).count();
}

namespace {
void Record(const char* name, int64_t startUs, int64_t endUs, std::string_view detail) {
    if (!On()) return;
    Recorder& r = Rec();
    std::lock_guard lock(r.mutex);
    r.events.push_back(Event{'X', name, std::string(detail), startUs, endUs - startUs, TidLocked(r), 0});
}
}  // namespace

void Complete(Name name, int64_t startUs, int64_t endUs, std::string_view detail) { Record(name.Text(), startUs, endUs, detail); }

void NameThread(std::string_view name) {
    if (!On()) return;
    Recorder& r = Rec();
    std::lock_guard lock(r.mutex);
    // Start clears the names and calls made while tracing is off are dropped, so a thread has to
    // name itself again in each trace.
    r.threadNames[TidLocked(r)] = std::string(name);
}

// Works with tracing off too: counters added before Start are kept, since Start leaves this list
// alone.
void AddCounter(std::string name, std::function<double()> sample) {
    Recorder& r = Rec();
    std::lock_guard lock(r.mutex);
    for (auto& counter : r.counters)
        if (counter.first == name) {
            counter.second = std::move(sample);  // a new engine's source replaces the old one
            return;
        }
    r.counters.emplace_back(std::move(name), std::move(sample));
}

void SampleCounters() {
    if (!On()) return;
    Recorder& r = Rec();
    std::vector<std::pair<std::string, std::function<double()>>>& counters = r.counters;  // main thread only
    const int64_t now = Now();
    // Filled without the lock because the callbacks are outside code: one that recorded a slice
    // would lock the same non-recursive mutex again.
    std::vector<Event> sampled;
    for (auto& [name, sample] : counters)
        sampled.push_back(Event{'C', nullptr, name, now, 0, 1, sample ? sample() : 0.0});
    std::lock_guard lock(r.mutex);
    r.events.insert(r.events.end(), sampled.begin(), sampled.end());
}

bool Stop() {
    if (!On()) return false;
    // Lowered before locking, so new slices return early instead of queueing behind the JSON
    // building.
    detail::g_On = false;
    Recorder& r = Rec();
    std::lock_guard lock(r.mutex);
    std::string out = "{\"traceEvents\": [\n";
    bool first = true;
    // Puts the comma before each event but the first, as JSON allows none after the last.
    auto next = [&] {
        if (!first) out += ",\n";
        first = false;
    };
    for (auto& [tid, name] : r.threadNames) {
        next();
        out += "{\"ph\": \"M\", \"name\": \"thread_name\", \"pid\": 1, \"tid\": " + std::to_string(tid) +
               ", \"args\": {\"name\": \"";
        Escape(out, name);
        out += "\"}}";
    }
    for (const Event& e : r.events) {
        next();
        out += "{\"ph\": \"";
        out += e.phase;
        out += "\", \"name\": \"";
        Escape(out, e.name ? std::string_view(e.name) : std::string_view(e.detail));
        out += "\", \"pid\": 1, \"tid\": " + std::to_string(e.tid) + ", \"ts\": " + std::to_string(e.ts);
        if (e.phase == 'X') {
            out += ", \"dur\": " + std::to_string(e.dur);
            if (!e.detail.empty()) {
                out += ", \"args\": {\"detail\": \"";
                Escape(out, e.detail);
                out += "\"}";
            }
        } else {
            char value[64];
            // Seventeen significant digits are enough to read back the same double.
            std::snprintf(value, sizeof value, "%.17g", e.value);
            out += ", \"args\": {\"value\": " + std::string(value) + "}";
        }
        out += "}";
    }
    out += "\n], \"displayTimeUnit\": \"ms\"}\n";
    r.events.clear();
    r.counters.clear();  // they belong to the run that added them
    std::FILE* file = std::fopen(r.path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // Closing flushes buffered bytes, so its failure counts as a failed write. It stands first so
    // that a short write still closes the file.
    return std::fclose(file) == 0 && written;
}

// Setting m_Name is what makes the destructor call End. The clock is read last, which keeps the
// copying of the detail out of the slice.
void Scope::Begin(const char* name, std::string_view detail) {
    m_Name = name;
    m_Detail.assign(detail);
    m_Start = Now();
}

// If the trace stopped while the scope was open, Record drops the slice.
void Scope::End() { Record(m_Name, m_Start, Now(), m_Detail); }

}  // namespace Platform::Trace
