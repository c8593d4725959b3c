/*
 * Shows short text labels on the battlefield for a limited time. Parsed definitions stay in one
 * list, and spawning turns one into a live entry in `tracers`, with its sound if it has one. Each
 * update then runs down the entries' time and drops the expired ones, while drawing only reads
 * them.
 */
#include "src/battle/tracer.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "src/battle/common.h"
#include "src/battle/expressions.h"
#include "src/battle/triggerrun.h"

#include <cstring>
#include <deque>

std::vector<Tracer> tracers;

namespace {

constexpr double kStepSeconds = 0.004;
constexpr char kTracerMark = char(248);

// Stable addresses: the action registry keeps pointers to them.
std::deque<TracerDef> tracerDefs;

void drawTracer(const Tracer& tracer, uint8_t* target, int32_t targetPitch)
{
    // One byte larger than the text: at most size - 1 characters are copied, then the mark and the
    // terminator follow.
    char shown[sizeof tracer.definition.text + 1];
    const size_t length = strnlen(tracer.definition.text, sizeof tracer.definition.text - 1);
    std::memcpy(shown, tracer.definition.text, length);
    shown[length] = kTracerMark;
    shown[length + 1] = '\0';

    Font& font = treb11Font;
    const int32_t width = font.TextWidth(shown);
    const int32_t height = font.TextHeight(shown);
    // Saturated first, then widened to 64 bits, so that centring a far-off position cannot
    // overflow; past the check below, both values fit 32 bits again.
    const int64_t left = int64_t(saturatingInt32(tracer.x)) - width / 2;
    const int64_t top = int64_t(saturatingInt32(tracer.y)) - height / 2 - 2;
    if (left > PlayfieldRect.right || top > PlayfieldRect.bottom || left + width <= 0 ||
        top + height <= 0)
        return; // wholly off the field
    font.SetTarget(target, targetPitch, &frameImage.format, PlayfieldRect.right + 1,
                   PlayfieldRect.bottom + 1);
    // The font is shared, so its clip setting is put back after drawing.
    const int32_t clipWas = font.clipEnabled;
    font.clipEnabled = 1;
    font.DrawAligned(shown, int32_t(left), int32_t(top), kAlignLeft);
    font.clipEnabled = clipWas;
    addDirtyRect(PlayfieldRect, screenGrid, int32_t(left), int32_t(top), width, height);
}

} // namespace

void* parseTracerDef(BlockReader& block, const char* name)
{
    TracerDef& definition = tracerDefs.emplace_back();
    block.keep(definition.name, sizeof definition.name, name, "name");
    if (!block.open())
        return &definition;
    while (block.nextKey())
    {
        if (block.keyIs("TEXT:"))
            block.text(definition.text);
        else if (block.keyIs("DISPLAY_TIME:"))
            definition.displayTime = block.real();
        else if (block.keyIs("SOUND_EFFECT:"))
            definition.sound = block.sound();
    }
    return &definition;
}

void freeTracerDefs()
{
    clearAllTracers();
    tracerDefs.clear();
}

void spawnTracer(const TracerDef& definition, double x, double y)
{
    tracers.push_back({1, x, y, definition.displayTime, definition});
    if (definition.sound.on == 1)
        playSample(definition.sound.sampleIndex);
}

void spawnTracerPart(const void* definition, const SpawnRequest& request)
{
    // The cast is unchecked: `definition` must point to a TracerDef, as parseTracerDef returns.
    spawnTracer(*static_cast<const TracerDef*>(definition), request.x, request.y);
}

void updateAllTracers()
{
    for (Tracer& tracer : tracers)
    {
        if (!tracer.active)
            continue;
        // With a display time of 0.01 the time left goes 0.006, 0.002, -0.002, so the tracer goes
        // on the third update.
        tracer.timeLeft -= kStepSeconds;
        if (tracer.timeLeft < 0)
            tracer.active = 0;
    }
    std::erase_if(tracers, [](const Tracer& tracer) { return !tracer.active; });
}

bool anyTracerActive()
{
    // Enough without testing `active`, as expired entries are erased in the update that ends them.
    return !tracers.empty();
}

void drawAllTracers(uint8_t* target, int32_t targetPitch)
{
    if (!target)
        return;
    for (const Tracer& tracer : tracers)
        if (tracer.active)
            drawTracer(tracer, target, targetPitch);
}

void clearAllTracers()
{
    tracers.clear();
}
