// Whole-degree trigonometry from tables scaled by 1024, and the small numeric helpers the
// engine and the game share.
#pragma once
#include <cstdint>

// Entry i is cos (or sin) of i degrees times 1024, truncated; pi is taken as 3.14159, so the
// tables are not symmetric (sinTable[90] is 1023, cosTable[360] is 1023).
extern int32_t cosTable[361];
extern int32_t sinTable[361];

void buildTrigTables();

// Table index of a whole-degree angle: a mod 360 for a >= 0, 360 - (-a mod 360) below 0.
inline int32_t wrapTableAngle(int32_t angle)
{
    if (angle >= 0)
        return angle % 360;
    return 360 - int32_t((-int64_t(angle)) % 360);
}

inline float tableSin(int32_t angle)
{
    return float(sinTable[wrapTableAngle(angle)]) / 1024.0f;
}

inline float tableCos(int32_t angle)
{
    return float(cosTable[wrapTableAngle(angle)]) / 1024.0f;
}

inline int32_t scaledCos(int32_t angle, int32_t b)
{
    return int32_t(int64_t(b) * cosTable[wrapTableAngle(angle)] / 1024);
}

inline int32_t scaledSin(int32_t angle, int32_t b)
{
    return int32_t(int64_t(b) * sinTable[wrapTableAngle(angle)] / 1024);
}
