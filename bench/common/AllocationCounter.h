// Counts heap allocations of the whole program by replacing the global operator new.
// Include from exactly one source file of a benchmark program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace QuonBench {
inline std::atomic<size_t> g_Allocations{0};
inline size_t Allocations() { return g_Allocations.load(std::memory_order_relaxed); }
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
