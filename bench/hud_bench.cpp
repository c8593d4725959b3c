// One 4 ms step of the match's panel upkeep: the highlight ramp and a second 256-entry ramp
// turned and converted again, the twelve hot spots tested against the pointer, the key repeat
// with a key held, and three floating numbers moved. Its peer is the share of a step it may
// take: 4 microseconds, a whole step when the game runs a thousand times faster than real time.
#include "bench/ratio_reporter.h"
#include "engine/frame.h"
#include "platform/input.h"
#include "platform/mathutil.h"
#include "src/screens/common.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kStepShareNs = 4000.0;

Image controlImages[CONTROL_COUNT];
PaletteBlock secondRamp;
int actions = 0;

void countAction()
{
    ++actions;
}

// Twelve 40 x 30 controls side by side along the panel, each hit on every pixel.
void buildHotspots()
{
    for (int i = 0; i < CONTROL_COUNT; ++i)
    {
        Image& image = controlImages[i];
        image.Create(nullptr, 40, 30);
        std::memset(image.pixels, 255, size_t(image.pitch) * 30);
        image.xOffset = 50 * i + kPanelHotspotX;
        image.yOffset = 480 + kPanelHotspotY;
        image.hotspotX = kPanelHotspotX;
        image.hotspotY = kPanelHotspotY;
        panelHotspots.Append();
        PanelHotspot& hotspot = panelHotspots.current->element;
        hotspot.state = BUTTON_NORMAL;
        hotspot.complete = 1;
        std::fill(std::begin(hotspot.images), std::end(hotspot.images), &image);
        hotspot.clickCallback = countAction;
    }
    panelHotspots.tail->element.extraCount = 1;
    panelHotspots.tail->element.extraRects[0] = {437, 537, 557, 556};
}

void hudStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        cycleHighlightRamp();
        turnPaletteEntries(secondRamp);
        convertPalette(*currentPixelFormat, secondRamp);
        updatePanelHotspots();
        runKeyRepeat();
        updateFloatingNumbers();
        if (!floatingNumbers.head)
            for (int i = 0; i < 3; ++i)
                addFloatingNumber(400, 300, 25);
        benchmark::DoNotOptimize(highlightPalette.convertedPixels[0]);
        benchmark::DoNotOptimize(secondRamp.convertedPixels[0]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &screenPixelFormat;
    buildTrigTables();
    stepSeconds = 0.004;
    buildHighlightRamp();
    for (ControlOperation& operation : panelControlOperations)
        operation = countAction;
    buildKeyRepeatTable();
    buildHotspots();
    inputState.keyStates[37] = 2; // Left held
    mousePos = {525, 495};        // over a control, not the last one
    inputState.leftDown = 0;

    RatioReporter reporter;
    runInRounds(argc, argv, {{"hud_step", hudStep}}, reporter);
    double median = 0, lowest = 0, highest = 0;
    if (reporter.TimeOf("hud_step", median, lowest, highest))
        std::printf("ratio hud_step vs 4us_step_share: %.2f (%.2f-%.2f)\n", median / kStepShareNs,
                    lowest / kStepShareNs, highest / kStepShareNs);
    benchmark::Shutdown();
    panelHotspots.Destroy();
    for (Image& image : controlImages)
        image.Destroy();
    return 0;
}
