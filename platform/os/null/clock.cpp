/*
 * Serves time from one shared fake clock: a reading takes the next scripted value if one is left,
 * and a sleep only adds to the clock.
 */
#include "platform/os/clock.h"
#include "platform/os/null/records.h"

namespace os {

FakeClock fakeClock;

uint32_t monotonicMs()
{
    if (!fakeClock.script.empty())
    {
        fakeClock.now = fakeClock.script.front();
        fakeClock.script.pop_front();
    }
    return fakeClock.now;
}

void sleepMs(uint32_t milliseconds)
{
    fakeClock.advance(milliseconds);
}

} // namespace os
