/*
 * Fills the air around a point with dirt, one ring per interval, until the definition's radius is
 * reached. Parsing fills a DirtBallDef, spawning copies it into a new entry of dirtBalls, and
 * updateAllDirtBalls feeds each ball a fixed time step that growRing turns into rings. A ring goes
 * into both the terrain's mask and its colour image. After its last ring a ball is marked finished
 * and then erased.
 */
#include "src/battle/dirtball.h"

#include "engine/image.h"
#include "engine/rasterkernels.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/dirtfall.h"
#include "src/battle/fieldraster.h"
#include "src/battle/partsection.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <cmath>

std::deque<DirtBallDef> dirtBallDefs;
std::vector<std::unique_ptr<DirtBall>> dirtBalls;

namespace {

void readKey(BlockReader& block, DirtBallDef& def)
{
    if (block.keyIs("RADIUS:"))
        def.radius = block.integer();
    else if (block.keyIs("SPIKE_COUNT:"))
        def.spikeCount = block.integer();
    else
        readAddedDirtKey(block, def.lowColour, def.highColour, def.dirtIndex, def.sound,
                         def.noDirtFall);
}

// Only the upper end is limited: zero and negative values pass, and growRing then paints no spikes
// or finishes at the first growth.
void bound(BlockReader& block, int32_t& value, int32_t maximum, const char* key)
{
    if (value <= maximum)
        return;
    block.fault("%s %d is over %d: %d is used", key, value, maximum, maximum);
    value = maximum;
}

// The difference is signed, so a channel may fade downward: low 200, high 100 and t 0.25 give 200
// - 25 = 175.
uint8_t fade(uint8_t low, uint8_t high, double t)
{
    return uint8_t(low + int32_t(std::trunc((int32_t(high) - int32_t(low)) * t)));
}

void growRing(DirtBall& ball)
{
    const DirtBallDef& def = ball.def;
    // A ball of radius 0 or less finishes in its first growth: it starts at its low colour.
    const double t = def.radius > 0 ? ball.currentRadius / def.radius : 0;
    // t comes from the radius before this growth: with radius 4 the rings use 0, 0.25, 0.5 and
    // 0.75, short of the full high colour.
    const uint8_t r = fade(def.lowColour.red, def.highColour.red, t);
    const uint8_t g = fade(def.lowColour.green, def.highColour.green, t);
    const uint8_t b = fade(def.lowColour.blue, def.highColour.blue, t);
    ball.currentRadius += 1;
    if (def.spikeCount > 0 && terrain.HasField())
    {
        const bool painted = terrain.m_image.pixels != nullptr;
        if (painted)
            aimRaster(terrain.m_image);
        const double step = 6.2831854 / def.spikeCount;
        double a = 0;
        for (int32_t k = 0; k < def.spikeCount; ++k, a += step)
        {
            const int32_t px = truncateToInt32(std::cos(a) * ball.currentRadius + ball.x);
            const int32_t py = truncateToInt32(std::sin(a) * ball.currentRadius + ball.y);
            // Dirt already there keeps its mask value and colour; only air is filled.
            if (terrain.ClampedMask(px, py) != 0)
                continue;
            if (painted)
                putPixel(px, py, r, g, b);
            if (px >= 0 && px <= terrain.m_width - 1 && py >= 0 && py <= terrain.m_height - 1)
                terrain.m_dirtMask.pixels[size_t(py) * terrain.m_dirtMask.pitch + size_t(px)] =
                    uint8_t(def.dirtIndex & 0xFF);
        }
    }
    // The square around the ring just grown: x 100 and radius 3 give x0 96 and w 8, columns 96 to
    // 103. In 64 bits x0 + w cannot overflow before it is clamped.
    const int64_t x0 = truncateToInt32(ball.x - ball.currentRadius - 1);
    const int64_t y0 = truncateToInt32(ball.y - ball.currentRadius - 1);
    const int64_t w = truncateToInt32(2 * ball.currentRadius + 2);
    restoreAndReport(x0, w, y0, w);
    if (ball.currentRadius >= def.radius)
    {
        // Asked for only after the last ring, so that this ball does not set its own inner rings
        // falling while it still grows.
        if (def.noDirtFall == 0)
            markDirtFallZone(clampToInt32(x0), clampToInt32(y0), clampToInt32(x0 + w),
                             clampToInt32(y0 + w));
        ball.finished = 1;
    }
}

} // namespace

bool readAddedDirtKey(BlockReader& block, Colour& low, Colour& high, int32_t& dirtIndex,
                      SoundRef& sound, int32_t& noDirtFall)
{
    if (block.keyIs("LOW_COLOR:"))
        low = block.colour();
    else if (block.keyIs("HIGH_COLOR:"))
        high = block.colour();
    else if (block.keyIs("DIRT_INDEX:"))
        dirtIndex = block.integer();
    else if (block.keyIs("SOUND_EFFECT:"))
        sound = block.sound();
    else if (block.keyIs("DIRTFALL_FLAG:"))
        noDirtFall = block.flag() == 1 ? 0 : 1;
    else
        return false;
    return true;
}

void* parseDirtBallDef(BlockReader& block, const char* name)
{
    DirtBallDef& def = readPartSection(dirtBallDefs, block, name, readKey);
    bound(block, def.radius, kMaxDirtBallRadius, "RADIUS:");
    bound(block, def.spikeCount, kMaxSpikeCount, "SPIKE_COUNT:");
    return &def;
}

void freeDirtBallDefs()
{
    clearAllDirtBalls();
    dirtBallDefs.clear();
}

DirtBall& spawnDirtBall(double x, double y, const DirtBallDef& definition)
{
    // Each ball has its own allocation, so the returned reference survives growth of the vector,
    // but not the erase once the ball has finished.
    DirtBall& ball = *dirtBalls.emplace_back(std::make_unique<DirtBall>());
    ball.x = x;
    ball.y = y;
    ball.def = definition;
    ball.currentRadius = 0;
    ball.interval = kDirtBallInterval;
    ball.timer = 0;
    ball.finished = 0;
    if (definition.sound.on)
        playSample(definition.sound.sampleIndex);
    return ball;
}

void spawnDirtBallPart(const void* definition, const SpawnRequest& request)
{
    spawnDirtBall(request.x, request.y, *static_cast<const DirtBallDef*>(definition));
}

void updateDirtBall(DirtBall& ball, double dt)
{
    if (ball.finished)
        return;
    ball.timer += dt;
    // The remainder carries over: in steps of 0.004 s the first ring comes at the ninth update
    // (0.036 > 0.0333). A long dt can grow several rings, and the finished test stops them at the
    // radius.
    while (ball.timer > ball.interval && !ball.finished)
    {
        ball.timer -= ball.interval;
        growRing(ball);
    }
}

void updateAllDirtBalls()
{
    for (const auto& ball : dirtBalls)
        updateDirtBall(*ball, 0.004);
    std::erase_if(dirtBalls, [](const auto& ball) { return ball->finished != 0; });
}

void clearAllDirtBalls()
{
    dirtBalls.clear();
}

bool anyDirtBallActive()
{
    return !dirtBalls.empty();
}
