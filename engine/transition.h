// Screen transitions: a slide show whose next slide is wiped in line by line from one edge, the
// old slide dissolving just ahead of the reveal line and a band of colour in the new slide's
// shape trailing behind it. The settled picture lives in the target image; the dissolve and the
// band are drawn over the presented frame only.
#pragma once
#include "engine/image.h"
#include "platform/linkedlist.h"
#include "platform/mathutil.h"

#include <cstdint>

constexpr int32_t kWipeNone = 0;
constexpr int32_t kWipeFromLeft = 1;
constexpr int32_t kWipeFromTop = 2;
constexpr int32_t kWipeFromRight = 3;
constexpr int32_t kWipeFromBottom = 4;

struct TransitionSlide
{
    Image* image = nullptr; // not owned; drawn through its mask
    int32_t wipeType = kWipeNone;
    double displayTime = 0.0; // seconds before the next slide comes; 0 is for ever
};

// A plain record: the owner sets the band, fade and timing fields directly after Reset.
struct TransitionSequencer
{
    int32_t regionX, regionY, regionWidth, regionHeight;
    Rect clip;
    Image* target;     // not owned
    Image* background; // not owned: shows wherever no slide is drawn
    int32_t fadeLines;
    int32_t fadeEndOpacity;
    int32_t gap;
    int32_t bandLines;
    int32_t bandFadeLines;
    int32_t bandOpacity;
    uint8_t bandRed, bandGreen, bandBlue;
    int32_t currentSlide;
    LinkedList<TransitionSlide> slides;
    double displayTimer;
    int32_t wiping;
    double wipeTime;
    double lineInterval;
    double lineTimer;
    int32_t previousSlide;
    int32_t revealLine, frontLine;
    int32_t redrawAll;
    Rect newSlideDirty, oldSlideDirty;

    TransitionSequencer() { Clear(); }

    // Every field 0, no slides.
    void Clear();
    // No slides; the whole 800 x 600 frame image as region and target, the saved background
    // behind it, and the default band, fade and timing.
    void Reset();
    // Returns the new slide's index.
    int32_t AddSlide(Image* image, int32_t wipeType, double displayTime);
    // Slide 1 (slide 0 while it is the only one) wipes in from the bottom.
    void SetSlideType();
    // The display time of slide 1 (slide 0 while it is the only one).
    void SetSlideTime(double seconds);
    void ShowSlide(int32_t index);
    void StartWipe(int32_t index);
    // One step of stepSeconds.
    void Update();
    // The settled picture into the target image.
    void Redraw();
    // The dissolve and the band over a frame in the current pixel format, with the dirty
    // rectangles of the step.
    void Draw(uint8_t* pixels, int32_t pitch);
    void DrawBand(uint8_t* pixels, int32_t pitch);
    void DrawFade(uint8_t* pixels, int32_t pitch);
    // The lines the new slide has taken so far, and those the old one still holds, within the
    // clip rectangle (empty: all -1).
    Rect NewSlideRect();
    Rect OldSlideRect();
    // Line i of the current slide's wipe; a slide without a wipe has the whole clip as its line.
    Rect LineRect(int32_t i);
    int32_t LineCount();
};

extern TransitionSequencer transitionSequencer;
