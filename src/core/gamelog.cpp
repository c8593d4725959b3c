/*
 * Passes formatted lines on to the platform log when gameConfig.logTxt is exactly 1.
 */
#include "src/core/gamelog.h"

#include "platform/log.h"
#include "src/settings/gameconfig.h"

#include <cstdarg>

void logGame(const char* format, ...)
{
    if (gameConfig.logTxt != 1)
        return;
    va_list args;
    va_start(args, format);
    logMessageV(format, args);
    va_end(args);
}
