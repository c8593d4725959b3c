/*
 * Reads the system's monotonic clock in milliseconds and sleeps for a full interval.
 */
#include "platform/os/clock.h"

#include <ctime>

namespace os {

uint32_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    // The cut to 32 bits wraps about every 49.7 days, so compare readings by unsigned subtraction.
    return uint32_t(ms);
}

void sleepMs(uint32_t milliseconds)
{
    timespec wait{};
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep writes the time left into wait, so the loop sleeps only the
    // remainder.
    while (nanosleep(&wait, &wait) != 0)
    {
    }
}

} // namespace os
