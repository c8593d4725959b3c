// The one clock of the program: monotonic milliseconds that wrap at 2^32 (only differences
// between readings mean anything).
#pragma once
#include <cstdint>

namespace os {

uint32_t monotonicMs(); // milliseconds since an arbitrary start, wrapping
void sleepMs(uint32_t milliseconds);

} // namespace os
