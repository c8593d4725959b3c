/*
 * Throws up new dirt strip by strip from a start point, filling only air. A launch copies the
 * definition and settles the direction, from the shot or from the slope of the ground, along with
 * the strip count and colour steps. The update waits out the delay, then lays strips at a fixed
 * pace into the dirt mask and, if there is one, the terrain picture. The last strip may hand the
 * area to the dirt fall, and the finished slinger is dropped from the shared list in that same
 * update.
 */
#include "src/battle/dirtslinger.h"

#include "engine/image.h"
#include "engine/rasterkernels.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/dirtball.h"
#include "src/battle/dirtedge.h"
#include "src/battle/dirtfall.h"
#include "src/battle/fieldraster.h"
#include "src/battle/netrandom.h"
#include "src/battle/partsection.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>

std::deque<DirtSlingerDef> dirtSlingerDefs;
std::vector<std::unique_ptr<DirtSlinger>> dirtSlingers;

namespace {

// FORCE_ANGLE_FLAG can only switch the setting on: another value leaves it as it was. Keys not
// matched here go to the reader for added dirt.
void readKey(BlockReader& block, DirtSlingerDef& def)
{
    if (block.keyIs("WIDTH:"))
        def.width = block.integer();
    else if (block.keyIs("HEIGHT:"))
        def.height = block.integer();
    else if (block.keyIs("FORCE_ANGLE_FLAG:"))
        def.forceAngle = block.flag() == 1 ? 1 : def.forceAngle;
    else if (block.keyIs("WALL_FLAG:"))
        def.wall = block.flag();
    else if (block.keyIs("SET_HEIGHT_AX_FLAG:"))
        def.heightFromAx = block.flag();
    else if (block.keyIs("ANGLE_JITTER_RANGE:"))
        def.jitter = block.integer();
    else if (block.keyIs("DRAW_DELAY_TIME:"))
        def.delay = block.real();
    else
        readAddedDirtKey(block, def.lowColour, def.highColour, def.dirtIndex, def.sound,
                         def.noDirtFall);
}

// A strip count from the file or the command: not a number reads 0 (one strip), and the count
// is held to the bound.
double boundedStrips(double strips)
{
    // Only a NaN differs from itself. Let through, it would make the end test in layStrip false
    // for ever, and the slinger would never finish.
    if (!(strips == strips))
        return 0;
    return std::min(strips, kMaxSlingerStrips);
}

// The range of k, k >= 0 and k < length, whose points (x1 + k c, y1 + k s) can touch the field
// grown by the 2 pixels a point's square and truncation reach; empty when first > last.
void fieldSpan(int32_t x1, int32_t y1, double c, double s, double length, int64_t& first,
               int64_t& last)
{
    // k stays below the length: 10 gives 0..9 and 10.5 gives 0..10. A length of 0 gives -1, an
    // empty range.
    double lo = 0, hi = std::ceil(length) - 1;
    const auto clipAxis = [&](double start, double step, double low, double high)
    {
        // A line that hardly moves along this axis is inside or outside as a whole, and dividing
        // by its step would blow up. Outside, hi = -1 empties the range.
        if (std::fabs(step) < 1e-12)
        {
            if (start < low || start > high)
                hi = -1;
            return;
        }
        // The k at which the line crosses the two limits. From -50 with step 1 and a low limit of
        // -2, a is 48 and lo becomes 47; the spare point on either side absorbs rounding. A
        // negative step gives them in reverse order, hence the swap.
        double a = (low - start) / step, b = (high - start) / step;
        if (a > b)
            std::swap(a, b);
        lo = std::max(lo, std::floor(a) - 1);
        hi = std::min(hi, std::ceil(b) + 1);
    };
    clipAxis(x1, c, -2, kFieldWidth + 1);
    clipAxis(y1, s, -2, kFieldHeight + 1);
    first = int64_t(std::max(lo, 0.0));
    last = hi < lo ? -1 : int64_t(hi);
}

// Fills a single pixel, and only if it is air, so existing dirt keeps its kind and colour. The
// clip test keeps the direct write inside the mask. The caller must have aimed the raster at the
// terrain picture if painted is true.
void laySquare(int32_t px, int32_t py, uint8_t dirt, bool painted, uint8_t r, uint8_t g, uint8_t b)
{
    if (terrain.ClampedMask(px, py) != 0)
        return;
    if (px >= terrain.m_clip[0] && px <= terrain.m_clip[2] && py >= terrain.m_clip[1] &&
        py <= terrain.m_clip[3])
        terrain.m_dirtMask.pixels[size_t(py) * terrain.m_dirtMask.pitch + size_t(px)] = dirt;
    if (painted)
        putPixel(px, py, r, g, b);
}

uint8_t channel(double value)
{
    // Clamping comes before the narrowing, so 256 becomes 255 instead of wrapping to 0.
    return uint8_t(std::clamp(truncateToInt32(value), 0, 255));
}

void layStrip(DirtSlinger& sl)
{
    const DirtSlingerDef& def = sl.def;
    sl.stepsDone += 1;
    const double s = sl.stepsDone;
    // A wall has the full width throughout; otherwise the strips fan out: width 40 over 100 strips
    // gives 10 at strip 25. A count of 0 or less takes the full width too, which avoids the
    // division.
    sl.stripWidth = def.wall == 1 || sl.strips <= 0 ? def.width : s / sl.strips * def.width;
    const int32_t a = truncateToInt32(sl.angle);
    const double cx = tableCos(a) * s + sl.x;
    const double cy = tableSin(a) * s + sl.y;
    const int32_t before = wrapTableAngle(int64_t(a) - 90), after = wrapTableAngle(int64_t(a) + 90);
    sl.x1 = truncateToInt32(tableCos(before) * sl.stripWidth * 0.5 + cx);
    sl.y1 = truncateToInt32(tableSin(before) * sl.stripWidth * 0.5 + cy);
    sl.x2 = truncateToInt32(tableCos(after) * sl.stripWidth * 0.5 + cx);
    sl.y2 = truncateToInt32(tableSin(after) * sl.stripWidth * 0.5 + cy);

    // The walk follows the line between the truncated ends, not the exact angle, so it agrees with
    // the rectangle reported below.
    const double dx = double(sl.x2) - sl.x1, dy = double(sl.y2) - sl.y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double d = std::atan2(dy, dx);
    const double c = std::cos(d), sn = std::sin(d);
    int64_t first, last;
    // Cutting the range to the field first keeps a very long strip from costing a step for every
    // point outside.
    fieldSpan(sl.x1, sl.y1, c, sn, length, first, last);
    if (first <= last && terrain.HasField())
    {
        const bool painted = terrain.m_image.pixels != nullptr;
        if (painted)
            aimRaster(terrain.m_image);
        const uint8_t dirt = uint8_t(def.dirtIndex & 0xFF);
        const uint8_t r = channel(sl.red), g = channel(sl.green), b = channel(sl.blue);
        for (int64_t k = first; k <= last; ++k)
        {
            const int32_t px = truncateToInt32(sl.x1 + double(k) * c);
            const int32_t py = truncateToInt32(sl.y1 + double(k) * sn);
            const int32_t px1 = clampToInt32(int64_t(px) + 1), py1 = clampToInt32(int64_t(py) + 1);
            // Each point fills a 2 x 2 square, because single truncated points on slanted strips
            // one pixel apart would leave pinholes.
            laySquare(px, py, dirt, painted, r, g, b);
            laySquare(px1, py, dirt, painted, r, g, b);
            laySquare(px, py1, dirt, painted, r, g, b);
            laySquare(px1, py1, dirt, painted, r, g, b);
        }
    }
    const int64_t left = std::min(sl.x1, sl.x2), top = std::min(sl.y1, sl.y2);
    restoreAndReport(left - 2, std::abs(int64_t(sl.x2) - sl.x1) + 4, top - 2,
                     std::abs(int64_t(sl.y2) - sl.y1) + 4);
    // The colour moves on after the strip is laid, so the first strip has the low colour and the
    // last stops one step short of the high one: 0 to 200 over 4 strips gives 0, 50, 100, 150.
    sl.red += sl.redStep;
    sl.green += sl.greenStep;
    sl.blue += sl.blueStep;
    // A count of 0 or less ends after one strip, and 2.5 ends after three.
    if (sl.stepsDone >= sl.strips)
    {
        if (def.noDirtFall != 1)
        {
            const int64_t x1 = std::min({sl.startX, sl.x1, sl.x2}) - int64_t(6);
            const int64_t y1 = std::min({sl.startY, sl.y1, sl.y2}) - int64_t(6);
            const int64_t x2 = std::max({sl.startX, sl.x1, sl.x2}) + int64_t(6);
            const int64_t y2 = std::max({sl.startY, sl.y1, sl.y2}) + int64_t(6);
            markDirtFallZone(clampToInt32(x1), clampToInt32(y1), clampToInt32(x2),
                             clampToInt32(y2));
        }
        sl.active = 0;
    }
}

void launch(DirtSlinger& sl, double x, double y, double vx, double vy, double ax, double bx,
            int32_t tank, const DirtSlingerDef& def)
{
    sl.x = x;
    sl.y = y;
    sl.tank = tank;
    sl.def = def;
    sl.ax = ax;
    sl.bx = bx;
    sl.active = 1;
    sl.stepsDone = sl.stepTimer = sl.delayTimer = 0;
    sl.started = 0;
    sl.startX = sl.x1 = sl.x2 = truncateToInt32(x);
    sl.startY = sl.y1 = sl.y2 = truncateToInt32(y);
    // The shot's direction counts only with forceAngle. Otherwise 270 degrees, a quarter turn
    // back, is added to the slope so that the strips climb away from the ground line.
    sl.angle = def.forceAngle == 1 ? std::atan2(vy, vx) * 180 / 3.141592653589793
                                   : terrainSlopeAngle(x, y) + 270;
    // netRandom's bound is unsigned: a negative range wraps, as the generator always took it.
    const int64_t range = truncateToInt32(def.jitter);
    // Half the range is taken off to centre the jitter: with range 20 and angle 90, a draw of 0
    // gives 80 and a draw of 10 gives 90. A number is drawn even when the range is 0.
    sl.angle = netRandom(uint32_t(range), "dirtslinger", 124) + (sl.angle - def.jitter * 0.5);
    // The command's ax has not been through the limit applied at parsing, so the bound is needed
    // here as well.
    sl.strips = boundedStrips(def.heightFromAx == 1 ? ax : def.height);
    sl.red = def.lowColour.red;
    sl.green = def.lowColour.green;
    sl.blue = def.lowColour.blue;
    // No strips: one strip at the low colour.
    const double divisor = sl.strips > 0 ? sl.strips : 0;
    sl.redStep = divisor > 0 ? (def.highColour.red - def.lowColour.red) / divisor : 0;
    sl.greenStep = divisor > 0 ? (def.highColour.green - def.lowColour.green) / divisor : 0;
    sl.blueStep = divisor > 0 ? (def.highColour.blue - def.lowColour.blue) / divisor : 0;
}

} // namespace

void* parseDirtSlingerDef(BlockReader& block, const char* name)
{
    DirtSlingerDef& def = readPartSection(dirtSlingerDefs, block, name, readKey);
    // Only the upper limit is enforced; a height of 0 or less stays and means one strip.
    if (def.height > kMaxSlingerStrips)
    {
        block.fault("HEIGHT: %d is over %d: %d is used", def.height, int32_t(kMaxSlingerStrips),
                    int32_t(kMaxSlingerStrips));
        def.height = int32_t(kMaxSlingerStrips);
    }
    if (def.delay > kMaxSlingerDelay)
    {
        block.fault("DRAW_DELAY_TIME: %g is over %g: %g is used", def.delay, kMaxSlingerDelay,
                    kMaxSlingerDelay);
        def.delay = kMaxSlingerDelay;
    }
    return &def;
}

void freeDirtSlingerDefs()
{
    clearAllDirtSlingers();
    dirtSlingerDefs.clear();
}

DirtSlinger& spawnDirtSlinger(int32_t tank, const DirtSlingerDef& definition, double x, double y,
                              double angle, double power, double ax, double bx)
{
    DirtSlinger& sl = *dirtSlingers.emplace_back(std::make_unique<DirtSlinger>());
    const double a = angle / 180 * 3.1415927;
    const double v = power * 0.11 + 1.1;
    launch(sl, x, y, std::cos(a) * v, std::sin(a) * v, ax, bx, tank, definition);
    return sl;
}

void spawnDirtSlingerPart(const void* definition, const SpawnRequest& request)
{
    spawnDirtSlinger(request.tank, *static_cast<const DirtSlingerDef*>(definition), request.x,
                     request.y, request.angle, request.power, request.ax, request.bx);
}

// Walks 3 steps along the dirt edge both ways from the point and returns the direction from the
// clockwise end to the other, in degrees, plus 1. Ends at (103, 200) and (97, 200) give about 181;
// ends that coincide give 1.
double terrainSlopeAngle(double x, double y)
{
    // Every mask test past the field reads its border, so a start far out is held where the
    // walkers' steps cannot overflow without changing what they find.
    constexpr int32_t kFar = 1 << 30;
    int32_t cx = std::clamp(truncateToInt32(x), -kFar, kFar);
    int32_t cy = std::clamp(truncateToInt32(y), -kFar, kFar);
    // The second walker's start and both headings must be taken before the first walk, which moves
    // cx and cy.
    int32_t ax = cx, ay = cy;
    int32_t clockwise = initialHeadingClockwise(cx, cy);
    int32_t anticlockwise = initialHeadingAnticlockwise(cx, cy);
    walkDirtEdgeClockwise(terrain, cx, cy, clockwise, 3);
    walkDirtEdgeAnticlockwise(terrain, ax, ay, anticlockwise, 3);
    double angle = std::atan2(double(ay) - cy, double(ax) - cx) * 180 / 3.1415927 + 1;
    if (angle < 0)
        angle += 360;
    if (angle > 360)
        angle = std::fmod(angle, 360);
    return angle;
}

void updateDirtSlinger(DirtSlinger& sl, double dt)
{
    if (!sl.active)
        return;
    // The sound plays once, as the delay runs out. That same call already counts towards the first
    // strip, and a delay of 0 starts on the first call.
    if (sl.started == 0)
    {
        sl.delayTimer += dt;
        if (sl.delayTimer >= sl.def.delay)
        {
            sl.started = 1;
            if (sl.def.sound.on)
                playSample(sl.def.sound.sampleIndex);
        }
    }
    if (sl.started == 0)
        return;
    sl.stepTimer += dt;
    // At most one strip is laid per call; time left over stays in the timer for the next.
    if (sl.stepTimer > kSlingerStepSeconds)
    {
        sl.stepTimer -= kSlingerStepSeconds;
        layStrip(sl);
    }
}

void updateAllDirtSlingers()
{
    for (const auto& sl : dirtSlingers)
        updateDirtSlinger(*sl, 0.004);
    std::erase_if(dirtSlingers, [](const auto& sl) { return sl->active == 0; });
}

void clearAllDirtSlingers()
{
    dirtSlingers.clear();
}

bool anyDirtSlingerActive()
{
    // Slingers still waiting out their delay count as active too.
    return !dirtSlingers.empty();
}
