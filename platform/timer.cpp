/*
 * Hands out raw clock readings; Start only opens the gate, without zeroing them.
 */
#include "platform/timer.h"

#include "platform/os/clock.h"

Timer timer;

void Timer::Start()
{
    m_started = true;
}

uint32_t Timer::GetElapsedMs() const
{
    return m_started ? os::monotonicMs() : 0;
}
