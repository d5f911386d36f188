#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tonvarra::bench {
namespace {

std::atomic<std::uint64_t> all{0};
std::atomic<std::uint64_t> marked{0};
thread_local bool threadMarked = false;

} // namespace

std::uint64_t Allocations() noexcept {
    return all.load();
}

std::uint64_t MarkedAllocations() noexcept {
    return marked.load();
}

void MarkThisThread(bool on) noexcept {
    threadMarked = on;
}

} // namespace tonvarra::bench

// malloc and free underneath, on purpose: the pair is replaced as a whole.
void* operator new(std::size_t size) {
    tonvarra::bench::all.fetch_add(1, std::memory_order_relaxed);
    if (tonvarra::bench::threadMarked) {
        tonvarra::bench::marked.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
