// What the null twin of the platform layer remembers and lets tests decide.
#pragma once
#include <cstdint>

namespace os {

// The fake clock: tests set and advance it; sleeping advances it, so waiting loops end.
struct FakeClock
{
    uint32_t now = 0;
    void set(uint32_t ms) { now = ms; }
    void advance(uint32_t ms) { now += ms; }
};
extern FakeClock fakeClock;

} // namespace os
