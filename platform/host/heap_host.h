// Test controls of the host heap (platform/heap.h): make allocations fail.
#pragma once

namespace sim_heap {

// After this many more successful allocations every allocation fails;
// negative: no limit. A fresh test sets it back with reset().
extern long allocations_left;

inline void reset() { allocations_left = -1; }

}  // namespace sim_heap
