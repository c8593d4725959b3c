// What the null display offers and remembers of the presents, for tests.
#pragma once
#include "platform/os/present.h"

#include <vector>

namespace os {

struct FullscreenRequest
{
    int width, height, bitsPerPixel;
    bool overDesktop;
};

struct PresentRecord
{
    // Decided by tests.
    std::vector<DisplayModeInfo> modes{{800, 600, 32}, {1024, 768, 32}};
    DisplayModeInfo desktop{1024, 768, 32};
    bool refuseSwitch = false;  // every full-screen request is refused
    bool refusePresent = false; // presentRects fails

    // Recorded.
    std::vector<FullscreenRequest> requests; // every setFullscreenMode call
    bool fullscreen = false;
    // The screen's size before an exclusive mode replaced it; 0 while none is set.
    int replacedScreenWidth = 0;
    int replacedScreenHeight = 0;
    int restoreCalls = 0;
    int presentCalls = 0;
    std::vector<PresentRect> lastRects; // the blocks of the latest present
    PresentSource lastSource;
};
extern PresentRecord presentRecord;

} // namespace os
