/*
 * Advances one 32-bit state for each draw with a nonzero n, and sends every draw, even one with n
 * = 0, to the sync log.
 */
#include "src/battle/netrandom.h"

#include "platform/log.h"
#include "src/battle/synclog.h"
#include "src/settings/gameconfig.h"

#include <cstring>

uint32_t netRandomState = 0;

namespace {

const char* baseName(const char* file)
{
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

} // namespace

uint32_t netRandom(uint32_t n, const char* file, int line)
{
    uint32_t result = 0;
    if (n != 0)
    {
        const uint32_t s = netRandomState;
        // Unsigned wraparound is part of the recurrence: state 2 gives 0 - 1117695901, which is
        // 3177271395, and n = 10 then returns 5.
        netRandomState = (s & 1u) * 1588635695u - (s >> 1) * 1117695901u;
        result = netRandomState % n;
    }
    if (file)
        writeSyncLog("<NETRND num=\"%d\" result=\"%d\" file=\"%s\" line=\"%i\"\\>\n", int(n),
                     int(result), baseName(file), line);
    else
        writeSyncLog("<NETRND num=\"%d\" result=\"%d\"\\>\n", int(n), int(result));
    return result;
}

void seedNetRandomAtStartup(uint32_t clockReading)
{
    netRandomState = clockReading;
    if (gameConfig.logTxt)
        logMessage("SG randomSeed=%d \n", int(clockReading));
}
