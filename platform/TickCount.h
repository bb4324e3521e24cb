#pragma once
// A monotonic millisecond clock: never jumps with the time of day.

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary fixed point (boot).
uint64_t TickCountMs();

}  // namespace platform
