/*
 * Gives the part kinds their common helpers for reading keys, checking spawn values, bouncing off
 * dirt and drawing. The drawing helpers write to the buffer passed in but take the pixel format
 * from the global RasterTarget, so aimRasterTarget has to run before them. Each one also reports
 * the area it touched to the screen's dirty grid.
 */
#include "src/battle/partshared.h"

#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/particles.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "src/battle/dirtedge.h"
#include "src/battle/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

// Every point gets the start position, so a trail drawn before the part has moved far collapses
// onto the start and does not reach back to stale points.
void PartTrail::fill(double x, double y)
{
    start = {x, y};
    head = 0;
    std::fill(std::begin(points), std::end(points), start);
}

void TrailRing::reset(int32_t entries)
{
    keys.assign(size_t(entries), 0);
    // Rebuilt after assign, which may move the storage that the ring points into.
    ring = {entries, 0, keys.data()};
}

void TrailRing::empty()
{
    // Overwrites in place, so the pointer held by the ring stays valid.
    std::fill(keys.begin(), keys.end(), 0u);
    ring.next = 0;
}

// An unknown type falls back to the system of type 0, unlike the magic wall's lookup, which gives
// none.
ParticleSystem& particleSystemOfType(int32_t type)
{
    switch (type)
    {
    case 1:
        return noGravParticles;
    case 2:
        return gravMaskParticles;
    case 3:
        return gravParticles;
    default:
        return noGravMaskParticles;
    }
}

// A value out of range is reported and then clamped, so reading goes on: with 1..10, 25 becomes
// 10. low must not exceed high.
int32_t boundedInteger(BlockReader& block, int32_t low, int32_t high)
{
    const int32_t value = block.integer();
    if (value >= low && value <= high)
        return value;
    block.fault("%s %d is cut to %d..%d", block.key(), value, low, high);
    return std::clamp(value, low, high);
}

void readFrameList(BlockReader& block, Image** slots, int32_t& count, int32_t& on,
                   ImageTarget target)
{
    // All slots are emptied first, so a repeated key leaves no frames of the earlier list; slots
    // must have room for kPartFrameSlots pointers.
    std::fill(slots, slots + kPartFrameSlots, nullptr);
    bool none = false;
    count = block.images(slots, kPartFrameSlots, target, true, &none);
    on = none ? 0 : 1;
}

void readSound(BlockReader& block, int32_t& on, int32_t& sample)
{
    const SoundRef sound = block.sound();
    // When the sound is off, both outputs keep their earlier values.
    if (sound.on)
    {
        on = 1;
        sample = sound.sampleIndex;
    }
}

namespace {

double finiteSpawnValue(double value, const char* what, const char* name)
{
    if (std::isfinite(value))
        return value;
    logMessage("%s: spawned with %s that is not a number; 0 is used\n", name, what);
    return 0;
}

} // namespace

// Corrects the values in place, with one log line for each bad one. Infinities count as bad too,
// not only NaN.
void sanitizeSpawnValues(const char* name, double& x, double& y, double& angle, double& power,
                         double& ax, double& bx)
{
    x = finiteSpawnValue(x, "an x", name);
    y = finiteSpawnValue(y, "a y", name);
    angle = finiteSpawnValue(angle, "an angle", name);
    power = finiteSpawnValue(power, "a power", name);
    ax = finiteSpawnValue(ax, "an AX", name);
    bx = finiteSpawnValue(bx, "a BX", name);
}

SurfaceBounce bounceOffSurface(double x, double y, double vx, double vy)
{
    // Looks a twentieth of the velocity ahead: x = 100 with vx = 200 gives 110.
    double aheadX = x + vx / 20;
    double aheadY = y + vy / 20;
    int32_t cwX = truncateToInt32(aheadX), cwY = truncateToInt32(aheadY);
    // Both walks start from this same cell, fixed before the corner nudge; only the headings are
    // taken after it.
    int32_t acwX = cwX, acwY = cwY;
    nudgeOffDirtCorner(aheadX, aheadY, vx, vy);
    int32_t cwHeading = initialHeadingClockwise(aheadX, aheadY);
    int32_t acwHeading = initialHeadingAnticlockwise(aheadX, aheadY);
    walkDirtEdgeClockwise(terrain, cwX, cwY, cwHeading, 3);
    walkDirtEdgeAnticlockwise(terrain, acwX, acwY, acwHeading, 3);
    // The line between the ends of the two walks stands for the local surface. If both end on one
    // cell, atan2(0, 0) gives 0, a level surface.
    const double surface = std::atan2(double(cwY - acwY), double(cwX - acwX));
    const double r = std::atan2(vy, vx) - surface;
    // Mirrors the direction about the surface by negating the angle between them: on a level
    // surface, 45 degrees comes out as -45. The sum is not wrapped back into one turn.
    return {surface, surface + std::atan2(-std::sin(r), std::cos(r))};
}

const Image* currentFrame(Image* const* frames, int32_t count, int32_t frame)
{
    if (count <= 0 || frame < 0 || frame >= count)
        return nullptr;
    return frames[frame];
}

// The corners may come in either order. grow widens the box to the right and downwards only: x
// from 10 to 14 with grow 1 is 5 wide and includes both ends. Differences are taken in 64 bits,
// since two far int32 values can lie further apart than an int32 holds.
void reportBox(const Rect& clip, DirtyRectGrid& grid, double x1, double y1, double x2, double y2,
               int32_t grow)
{
    const int64_t left = std::min(truncateToInt32(x1), truncateToInt32(x2));
    const int64_t top = std::min(truncateToInt32(y1), truncateToInt32(y2));
    const int64_t width = std::llabs(int64_t(truncateToInt32(x2)) - truncateToInt32(x1)) + grow;
    const int64_t height = std::llabs(int64_t(truncateToInt32(y2)) - truncateToInt32(y1)) + grow;
    addDirtyRect(clip, grid, clampToInt32(left), clampToInt32(top), clampToInt32(width),
                 clampToInt32(height));
}

void aimRasterTarget(uint8_t* target, int32_t pitch)
{
    RasterTarget.pixels = target;
    RasterTarget.pitch = pitch;
    RasterTarget.width = 800;
    RasterTarget.height = 450;
    RasterTarget.clip = PlayfieldRect;
    RasterTarget.format = *currentPixelFormat;
}

void drawPartSquare(double x, double y, int32_t size, int32_t colourIndex, uint8_t* target,
                    int32_t pitch)
{
    const uint8_t* colour = &currentPalette[colourIndex * 4];
    const int32_t left = truncateToInt32(x);
    const int32_t top = truncateToInt32(y);
    fillRectClipped(RasterTarget.format, target, pitch, PlayfieldRect, left, top,
                    clampToInt32(int64_t(left) + size), clampToInt32(int64_t(top) + size),
                    colour[0], colour[1], colour[2]);
    // One pixel of margin on each side: a size of 4 reports a box 6 wide.
    addDirtyRect(PlayfieldRect, screenGrid, clampToInt32(int64_t(left) - 1),
                 clampToInt32(int64_t(top) - 1), size + 2, size + 2);
}

// Draws length segments, which takes length + 1 points, from at(0) to at(length).
void drawPartTrail(const PartTrail& trail, int32_t length, int32_t size, int32_t colourIndex,
                   TrailRing& ring, uint8_t* target, int32_t pitch)
{
    if (length <= 0)
        return;
    const uint8_t* colour = &currentPalette[colourIndex * 4];
    if (ring.keys.empty())
        ring.reset(kTrailRingEntries); // drawn before the first shot's reset
    // Emptied once per trail and not per segment, so the segments share one ring and nothing is
    // left from the trail before.
    ring.empty();
    // The strength falls by this much per segment: length 10 gives 25, so it runs from 255 down to
    // 30. Above 255 segments the step is 0 and there is no fade.
    const int32_t step = 255 / length;
    double left = trail.at(0).x, right = left, top = trail.at(0).y, bottom = top;
    for (int32_t i = 0; i < length; ++i)
    {
        const TrailPoint& from = trail.at(i + 1);
        const TrailPoint& to = trail.at(i);
        blendWideLine(RasterTarget.format, target, pitch, PlayfieldRect, ring.ring,
                      truncateToInt32(from.x), truncateToInt32(from.y), truncateToInt32(to.x),
                      truncateToInt32(to.y), size, colour[0], colour[1], colour[2],
                      uint8_t(255 - i * step));
        left = std::min(left, from.x);
        right = std::max(right, from.x);
        top = std::min(top, from.y);
        bottom = std::max(bottom, from.y);
    }
    // The box so far holds only the points, so the line's width and one more pixel are added on
    // each side.
    const int32_t grow = size + 1;
    reportBox(PlayfieldRect, screenGrid, left - grow, top - grow, right + grow, bottom + grow, 1);
}

// Only writes the message; restarting the clock is left to the caller.
void logRepeatCap(const char* name)
{
    logMessage("%s: its repeat trigger fell %d launches behind in one step; its clock starts a "
               "new period\n",
               name, kMaxRepeatLaunchesPerStep);
}
