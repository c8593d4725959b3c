#include "platform/os/clock.h"
#include "platform/os/null/records.h"

namespace os {

FakeClock fakeClock;

uint32_t monotonicMs()
{
    return fakeClock.now;
}

void sleepMs(uint32_t milliseconds)
{
    fakeClock.advance(milliseconds);
}

} // namespace os
