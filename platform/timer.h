// Millisecond readings for every period, time-out and frame time of the program.
#pragma once
#include <cstdint>

class Timer
{
public:
    void Start();
    // 0 until Start; afterwards the layer's monotonic clock, which wraps at 2^32.
    uint32_t GetElapsedMs() const;

private:
    bool m_started = false;
};

extern Timer timer;

inline uint32_t elapsedMs()
{
    return timer.GetElapsedMs();
}

// The reading that ends the platform's log lines, as "[%d]".
inline int logTimestamp()
{
    return int(elapsedMs());
}
