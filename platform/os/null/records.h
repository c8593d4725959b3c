// What the null twin of the platform layer remembers and lets tests decide.
#pragma once
#include <cstdint>
#include <deque>

namespace os {

// The fake clock: tests set and advance it; sleeping advances it, so waiting loops end.
struct FakeClock
{
    uint32_t now = 0;
    // Readings handed out one a call before the clock stands at the last of them again: for
    // code that reads the clock several times within a step.
    std::deque<uint32_t> script;
    void set(uint32_t ms) { now = ms; }
    void advance(uint32_t ms) { now += ms; }
};
extern FakeClock fakeClock;

} // namespace os
