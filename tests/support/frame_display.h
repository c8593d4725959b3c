// The test display together with the frame images the core makes on it.
#pragma once
#include "engine/frame.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "tests/support/display_start.h"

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
