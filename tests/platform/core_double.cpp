/*
 * Stands in for the core: calls are counted in coreDouble, and runGameFrame calls terminateGame in
 * every frame that finds quitRequested set.
 */
#include "tests/platform/core_double.h"

#include "platform/shell.h"

CoreDouble coreDouble;
int quitRequested = 0;

void startGame()
{
    ++coreDouble.starts;
}

void runGameFrame()
{
    ++coreDouble.frames;
    if (coreDouble.frames == coreDouble.quitAfterFrames)
        quitRequested = 1;
    if (quitRequested)
        terminateGame();
}

int msUntilNextFrame()
{
    return 0;
}

void terminateGame()
{
    ++coreDouble.terminations;
}
