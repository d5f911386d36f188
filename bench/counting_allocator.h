#pragma once

// The benchmarks' counting allocator: linked into a benchmark, it replaces the
// global operator new and counts every allocation, and apart from that those
// made on threads that are marked, so a benchmark can count one path's.

#include <cstdint>

namespace tonvarra::bench {

// Every operator new in the process so far.
[[nodiscard]] std::uint64_t Allocations() noexcept;
// Those made on threads while they were marked.
[[nodiscard]] std::uint64_t MarkedAllocations() noexcept;
// Marks the calling thread, or unmarks it.
void MarkThisThread(bool marked) noexcept;

} // namespace tonvarra::bench
