// Counts heap allocations of the whole program by replacing the global operator new.
// Include from exactly one source file of a benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace QuonBench {
inline std::atomic<size_t> g_Allocations{0};
inline size_t Allocations() { return g_Allocations.load(std::memory_order_relaxed); }

// The allocations of a timed loop: made just before it, reported after it as a counter of
// allocations per iteration.
class AllocationsPerIteration {
public:
    void Report(benchmark::State& state, const char* counter = "allocs_per_frame") const {
        const auto iterations = std::max<benchmark::IterationCount>(1, state.iterations());
        state.counters[counter] = static_cast<double>(Allocations() - m_Before) / static_cast<double>(iterations);
    }

private:
    size_t m_Before = Allocations();
};
}  // namespace QuonBench

void* operator new(size_t size) {
    QuonBench::g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC cannot see that the replaced operator new above allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
