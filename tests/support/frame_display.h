// The test display together with the frame images the core makes on it.
#pragma once
#include "engine/frame.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "tests/support/display_start.h"

// A fresh shell on the null layer at fake time 1000 ms, with the window, the back buffer, the
// frame images and the display hooks: what start-up makes before its first frame. 1 when the
// display could be set up.
inline int startFrameDisplay()
{
    os::presentRecord = os::PresentRecord{};
    shellState = ShellState{};
    cpConfig = CpConfig{};
    timer.Start();
    os::fakeClock.set(1000);
    lastFrameMs = elapsedMs();
    previousFrameTimeMs = kMinFrameMs;
    stepAccumulator = 0.0;
    if (startTestDisplay(0, 0) != 1)
        return 0;
    currentPixelFormat = &screenPixelFormat;
    createFrameImages();
    installDisplayHooks();
    return 1;
}

// Everything startTestDisplay and createFrameImages made, freed for the next test.
inline void stopTestDisplay()
{
    bbuf.Destroy();
    bbuf.window = 0;
    presentGrid.Free();
    screenGrid.Free();
    frameImage.Destroy();
    backgroundImage.Destroy();
}
