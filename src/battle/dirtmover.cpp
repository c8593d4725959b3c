/*
 * Clears channels out of the dirt mask and draws the moving blade at their head. Spawning copies a
 * parsed definition into a mover and fixes its origin and direction. The update feeds time to the
 * mover until a step is due; that step clears one strip and records it in the mover's ring, from
 * which drawing takes the blade. After its last step a mover turns inactive and leaves the shared
 * list in the same update.
 */
#include "src/battle/dirtmover.h"

#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/dirtfall.h"
#include "src/battle/fieldraster.h"
#include "src/battle/partsection.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>

std::deque<DirtMoverDef> dirtMoverDefs;
// Held by pointer, so a mover keeps its address while the vector grows or drops others.
std::vector<std::unique_ptr<DirtMover>> dirtMovers;

namespace {

void readKey(BlockReader& block, DirtMoverDef& def)
{
    if (block.keyIs("MIN_WIDTH:"))
        def.minWidth = block.integer();
    else if (block.keyIs("MAX_WIDTH:"))
        def.maxWidth = block.integer();
    else if (block.keyIs("HEIGHT:"))
        def.height = block.integer();
    else if (block.keyIs("THICKNESS:"))
        def.thickness = block.integer();
    else if (block.keyIs("BACKUP_DISTANCE:"))
        def.backupDistance = block.integer();
    else if (block.keyIs("DIRTFALL_FLAG:"))
        def.dirtFall = block.flag();
    else if (block.keyIs("HIGH_COLOR:"))
        def.highColour = block.colour();
    else if (block.keyIs("LOW_COLOR:"))
        def.lowColour = block.colour();
    else if (block.keyIs("SOUND_EFFECT:"))
        def.sound = block.sound();
}

// Reports and clamps a value outside low..high. Thickness and height need their lower limit of 1
// because both are divisors later, and thickness is also the ring's size.
void bound(BlockReader& block, int32_t& value, int32_t low, int32_t high, const char* key)
{
    const int32_t kept = std::clamp(value, low, high);
    if (kept == value)
        return;
    block.fault("%s %d is outside %d..%d: %d is used", key, value, low, high, kept);
    value = kept;
}

int32_t stripEnd(int32_t angle, double halfWidth, double centre, bool cosine)
{
    return truncateToInt32((cosine ? tableCos(angle) : tableSin(angle)) * halfWidth + centre);
}

void cutStrip(DirtMover& m)
{
    const DirtMoverDef& def = m.def;
    m.stepsDone += 1;
    const double s = m.stepsDone;
    // The width grows linearly with the step: from 10 to 30 over a height of 100, step 50 gives 20
    // and step 100 gives 30.
    m.stripWidth = def.minWidth + s * (def.maxWidth - def.minWidth) / def.height;
    const int32_t e = truncateToInt32(m.angle);
    // The centre is worked out from the fixed origin and the step count, so rounding does not
    // build up from strip to strip.
    const double cx = tableCos(e) * s + m.x;
    const double cy = tableSin(e) * s + m.y;
    // The ends lie a quarter turn to either side of the path. The sum is 64-bit so that it cannot
    // overflow before it is wrapped.
    const int32_t before = wrapTableAngle(int64_t(e) - 90), after = wrapTableAngle(int64_t(e) + 90);
    const double half = m.stripWidth * 0.5;
    m.x1 = stripEnd(before, half, cx, true);
    m.y1 = stripEnd(before, half, cy, false);
    m.x2 = stripEnd(after, half, cx, true);
    m.y2 = stripEnd(after, half, cy, false);

    // The write overwrites the oldest record once the ring is full.
    m.newest = (m.newest + 1) % int32_t(m.history.size());
    m.history[size_t(m.newest)] = {1, m.x1, m.y1, m.x2, m.y2};

    Image& mask = terrain.m_dirtMask;
    // Value 0 is air. Only the mask is cut here; the restore call below must follow it to bring
    // the picture into line.
    if (mask.pixels)
        drawThickLine8(mask.pixels, mask.pitch, {0, 0, mask.width - 1, mask.height - 1}, m.x1, m.y1,
                       m.x2, m.y2, 0);
    const int64_t left = std::min(m.x1, m.x2), top = std::min(m.y1, m.y2);
    restoreAndReport(left - 2, std::abs(int64_t(m.x2) - m.x1) + 4, top - 2,
                     std::abs(int64_t(m.y2) - m.y1) + 4);
    m.minX = std::min({m.minX, m.x1, m.x2});
    m.minY = std::min({m.minY, m.y1, m.y2});
    m.maxX = std::max({m.maxX, m.x1, m.x2});
    m.maxY = std::max({m.maxY, m.y1, m.y2});
    // The fall is marked once, after the last strip, over the box around the launch point and the
    // strips cut, with 6 pixels to spare.
    if (m.stepsDone >= def.height)
    {
        m.minX = clampToInt32(int64_t(m.minX) - 6);
        m.minY = clampToInt32(int64_t(m.minY) - 6);
        m.maxX = clampToInt32(int64_t(m.maxX) + 6);
        m.maxY = clampToInt32(int64_t(m.maxY) + 6);
        if (def.dirtFall == 1)
            markDirtFallZone(m.minX, m.minY, m.maxX, m.maxY);
        m.active = 0;
    }
}

} // namespace

const MoverStrip& DirtMover::strip(int32_t i) const
{
    const int32_t size = int32_t(history.size());
    // The remainder of a negative number is negative in C++, hence the added size: with 5 records,
    // newest 1 and i 3, -2 becomes slot 3.
    return history[size_t(((newest - i) % size + size) % size)];
}

void* parseDirtMoverDef(BlockReader& block, const char* name)
{
    DirtMoverDef& def = readPartSection(dirtMoverDefs, block, name, readKey);
    bound(block, def.thickness, 1, kMaxMoverThickness, "THICKNESS:");
    bound(block, def.height, 1, kMaxMoverHeight, "HEIGHT:");
    bound(block, def.minWidth, -kMaxMoverWidth, kMaxMoverWidth, "MIN_WIDTH:");
    bound(block, def.maxWidth, -kMaxMoverWidth, kMaxMoverWidth, "MAX_WIDTH:");
    return &def;
}

void freeDirtMoverDefs()
{
    clearAllDirtMovers();
    dirtMoverDefs.clear();
}

// Only the direction of vx, vy matters, not the speed. The box starts at the given point, but the
// origin is then moved back along the path: with x 300, angle 0 and a backup of 20, the first
// strip is centred on 281.
void launchDirtMover(DirtMover& m, double x, double y, double vx, double vy, int32_t tank,
                     const DirtMoverDef& def)
{
    m.x = x;
    m.y = y;
    m.tank = tank;
    m.def = def;
    m.active = 1;
    m.stripWidth = m.stepsDone = m.stepTimer = 0;
    m.startX = m.x1 = m.x2 = m.minX = m.maxX = truncateToInt32(x);
    m.startY = m.y1 = m.y2 = m.minY = m.maxY = truncateToInt32(y);
    m.angle = std::atan2(vy, vx) * 180 / 3.1415927;
    const int32_t e = truncateToInt32(m.angle);
    m.x = m.x - tableCos(e) * def.backupDistance;
    m.y = m.y - tableSin(e) * def.backupDistance;
    m.redStep = (def.highColour.red - def.lowColour.red) / def.thickness;
    m.greenStep = (def.highColour.green - def.lowColour.green) / def.thickness;
    m.blueStep = (def.highColour.blue - def.lowColour.blue) / def.thickness;
    // The records start unused, and drawing skips them until enough strips have been cut.
    m.history.assign(size_t(def.thickness), MoverStrip{});
    m.newest = 0;
}

DirtMover& spawnDirtMover(const DirtMoverDef& definition, int32_t tank, double x, double y,
                          double angle, double power)
{
    DirtMover& m = *dirtMovers.emplace_back(std::make_unique<DirtMover>());
    // The added 1.1 leaves a speed at power 0, so the launch can still recover the direction from
    // the velocity.
    const double v = power * 0.11 + 1.1;
    const double a = angle / 180 * 3.1415927;
    launchDirtMover(m, x, y, std::cos(a) * v, std::sin(a) * v, tank, definition);
    if (definition.sound.on)
        playSample(definition.sound.sampleIndex);
    return m;
}

void spawnDirtMoverPart(const void* definition, const SpawnRequest& request)
{
    spawnDirtMover(*static_cast<const DirtMoverDef*>(definition), request.tank, request.x,
                   request.y, request.angle, request.power);
}

void updateDirtMover(DirtMover& m, double dt)
{
    if (m.active != 1)
        return;
    m.stepTimer += dt;
    // One call cuts at most one strip and keeps the surplus time. With steps of 0.004 s the first
    // cuts come on calls 3, 5 and 7.
    if (!(m.stepTimer > kMoverStepSeconds))
        return;
    m.stepTimer -= kMoverStepSeconds;
    cutStrip(m);
}

void updateAllDirtMovers()
{
    for (const auto& m : dirtMovers)
        updateDirtMover(*m, 0.004);
    // Removal waits until the loop is over, since erasing inside it would upset the iteration.
    std::erase_if(dirtMovers, [](const auto& m) { return m->active == 0; });
}

void drawDirtMover(const DirtMover& m, uint8_t* target, int32_t pitch)
{
    if (m.active != 1 || !target)
        return;
    const DirtMoverDef& def = m.def;
    const int64_t left = int64_t(def.height) - int64_t(m.stepsDone);
    // Near the end the blade shortens to the steps left. With thickness 10 and 4 steps left, 4
    // strips are drawn and the colour first skips 6 steps, so the blade loses its high end.
    const int32_t count = int32_t(std::min<int64_t>(def.thickness, left));
    double red = def.highColour.red, green = def.highColour.green, blue = def.highColour.blue;
    for (int32_t n = count; n < def.thickness; ++n)
    {
        red -= m.redStep;
        green -= m.greenStep;
        blue -= m.blueStep;
    }
    const MoverStrip& first = m.strip(0);
    int64_t minX = first.x1, minY = first.y1, maxX = first.x2, maxY = first.y2;
    for (int32_t i = 0; i < count; ++i)
    {
        const MoverStrip& strip = m.strip(i);
        if (!strip.used)
            continue;
        drawThickLine(*currentPixelFormat, target, pitch, PlayfieldRect, strip.x1, strip.y1,
                      strip.x2, strip.y2, uint8_t(truncateToInt32(red)),
                      uint8_t(truncateToInt32(green)), uint8_t(truncateToInt32(blue)));
        minX = std::min<int64_t>({minX, strip.x1, strip.x2});
        minY = std::min<int64_t>({minY, strip.y1, strip.y2});
        maxX = std::max<int64_t>({maxX, strip.x1, strip.x2});
        maxY = std::max<int64_t>({maxY, strip.y1, strip.y2});
        red -= m.redStep;
        green -= m.greenStep;
        blue -= m.blueStep;
    }
    // The margin is 4 pixels on both sides; the 9 is those 8 plus one, because the maximum is
    // itself a covered pixel.
    reportPlayfieldRect(minX - 4, maxX - minX + 9, minY - 4, maxY - minY + 9);
}

void drawAllDirtMovers(uint8_t* target, int32_t pitch)
{
    for (const auto& m : dirtMovers)
        drawDirtMover(*m, target, pitch);
}

void clearAllDirtMovers()
{
    dirtMovers.clear();
}

bool anyDirtMoverActive()
{
    // An empty list is test enough, because the update removes movers as soon as they finish.
    return !dirtMovers.empty();
}
