/*
 * Moves cruisers along the edge of the dirt, pixel by pixel, until they hit something, get stuck
 * or run out of time, and launches triggers on those events. A spawn copies the definition into a
 * new list entry and picks a walking direction from the slope and the launch velocity. Each game
 * step then runs updateCruiser, which makes at most one move and acts on the state left behind: 1
 * travels, 2 explodes, 3 has timed out, 0 has ended. Ended cruisers leave the list after the whole
 * pass, and drawing reads only those still in state 1.
 */
#include "src/battle/cruiser.h"

#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "src/battle/blockreader.h"
#include "src/battle/common.h"
#include "src/battle/dirtedge.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::list<CruiserDef> cruiserDefs;
std::list<Cruiser> cruisers;

namespace {

constexpr double kCruiserPi = 3.1415927;

// Shared by all cruisers: each trail is drawn through this one ring, so its contents belong to no
// single cruiser.
TrailRing cruiserTrailRing;
// One flag for all cruisers, handed to runRepeatClock and cleared again only by resetCruisers.
bool repeatCapLogged = false;

// The chain stops at the first matching key, and a key that matches none leaves the definition as
// it was. PIXEL_MOVE_SPEED is bounded here because it becomes the number of edge steps walked in a
// single move.
void readCruiserKey(BlockReader& block, CruiserDef& def)
{
    if (block.keyIs("DRAW_COLOR:"))
        def.drawColour = boundedInteger(block, 0, 255);
    else if (block.keyIs("DRAW_METHOD:"))
        def.drawMethod = block.choice(
            {{"CRUISER_NONE", 0}, {"CRUISER_PIXEL", 1}, {"CRUISER_TRAIL", 2}}, def.drawMethod);
    else if (block.keyIs("DRAW_SIZE:"))
        def.drawSize = boundedInteger(block, 0, kMaxDrawSize);
    else if (block.keyIs("TRAIL_LENGTH:"))
        def.trailLength = boundedInteger(block, 0, kMaxTrailLength);
    else if (block.keyIs("DRAW_ANIM:"))
        readFrameList(block, def.frames, def.frameCount, def.animationOn,
                      ImageTarget::ScreenFormat);
    else if (block.keyIs("DRAW_ANIM_XOFFSET:"))
        def.animationXOffset = block.integer();
    else if (block.keyIs("DRAW_ANIM_YOFFSET:"))
        def.animationYOffset = block.integer();
    else if (block.keyIs("DRAW_ANIM_SPEED:"))
        def.animationSpeed = block.real();
    else if (block.keyIs("DRAW_ANIM_DIRECTION:"))
        def.animationDirection = block.choice({{"FACE", 0}, {"NORMAL", 1}}, def.animationDirection);
    else if (block.keyIs("BYPASS_SHIELDS_FLAG:"))
        def.bypassShields = block.flag();
    else if (block.keyIs("EXPLOSION_TRIGGER:"))
        block.name(def.explosionTrigger);
    else if (block.keyIs("TIMEOUT_TRIGGER:"))
        block.name(def.timeoutTrigger);
    else if (block.keyIs("PROXIMITY_FLAG:"))
        def.proximityOn = block.flag();
    else if (block.keyIs("PROXIMITY_DISTANCE:"))
        def.proximityDistance = block.integer();
    else if (block.keyIs("PROXIMITY_TRIGGER:"))
        block.name(def.proximityTrigger);
    else if (block.keyIs("DIRECTION_MODE:"))
        def.directionMode = block.choice({{"FORWARD", kCruiseForward},
                                          {"REVERSE", kCruiseReverse},
                                          {"DOWNHILL", kCruiseDownhill}},
                                         def.directionMode);
    else if (block.keyIs("ACTIVE_TIME:"))
        def.activeTime = block.integer();
    else if (block.keyIs("BUMP_DELTA:"))
        def.bumpDelta = block.integer();
    else if (block.keyIs("SOUND_EFFECT:"))
        readSound(block, def.soundOn, def.sound);
    else if (block.keyIs("CRUISER_EMITTER_NAME:"))
        readEmitterName(block, def.emitterName);
    else if (block.keyIs("CRUISER_EMITTER_TYPE:"))
        def.emitterType = block.choice(kEmitterTypeWords, def.emitterType);
    else if (block.keyIs("FPS_SPEED:"))
        def.moveRate = block.real();
    else if (block.keyIs("PIXEL_MOVE_SPEED:"))
        def.moveSize = boundedInteger(block, 0, kMaxCruiserMoveSize);
    else if (block.keyIs("FALL_FLAG:"))
        def.fallOn = block.flag();
    else if (block.keyIs("IGNORE_GLUE_FLAG:"))
        def.ignoreGlue = block.flag();
    else if (block.keyIs("REPEAT_TRIGGER_FLAG:"))
        def.repeatOn = block.flag();
    else if (block.keyIs("REPEAT_TRIGGER_TIME:"))
        def.repeatTime = block.real();
    else if (block.keyIs("REPEAT_TRIGGER:"))
        block.name(def.repeatTrigger);
    else if (block.keyIs("BYPASS_TANK_FLAG:"))
        def.bypassTanks = block.flag();
}

// Triggers start at the cruiser's position with power 1 and point along the surface angle,
// measured afresh here because the stored one may be the fixed value of a fall or a slide.
void launchFrom(const Cruiser& cruiser, const char* trigger)
{
    launchTrigger(trigger, cruiser.x, cruiser.y, cruiserSurfaceAngle(cruiser, 5), 1.0, cruiser.ax,
                  cruiser.bx, cruiser.owner);
}

int32_t initialHeading(int32_t direction, double x, double y)
{
    return direction == 1 ? initialHeadingAnticlockwise(x, y) : initialHeadingClockwise(x, y);
}

// y grows downwards, so falling adds to it; the bottom row is the limit, where move switches from
// falling to sliding.
void fall(Cruiser& cruiser, int32_t n)
{
    cruiser.surfaceAngle = 90;
    cruiser.y = std::min(cruiser.y + n, double(terrain.m_height - 1));
}

// True when the pixel and its eight neighbours are all non-zero in the mask, which leaves no edge
// to walk along. A single empty pixel among the nine is enough to go on.
bool buried(int32_t x, int32_t y)
{
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if (terrain.ClampedMask(x + dx, y + dy) == 0)
                return false;
    return true;
}

// On level ground direction 0 travels left and direction 1 right. A heading opposite to that means
// the edge has led the cruiser back the other way, as along the underside of dirt.
bool turnsBackUnderOverhang(const Cruiser& cruiser)
{
    return (cruiser.heading == kHeadingRight && cruiser.direction == 0) ||
           (cruiser.heading == kHeadingLeft && cruiser.direction == 1);
}

// One move: the mask pixel at the walker selects falling, sliding along the bottom row, stopping
// on glue or walking the edge. The tests that follow use the new position and only set the state;
// launching the explosion trigger is left to updateCruiser. The proximity trigger is the exception
// and is launched here.
void move(Cruiser& cruiser)
{
    const CruiserDef& def = cruiser.definition;
    const int32_t n = def.moveSize;
    const uint8_t probe = terrain.ClampedMask(cruiser.walkerX, cruiser.walkerY);
    bool fell = false;
    if (probe == 0 && cruiser.y < terrain.m_height - 1)
    {
        fall(cruiser, n);
        // The old heading belonged to the edge just left, so a new one is taken from the place
        // reached by the fall.
        cruiser.heading = initialHeading(cruiser.direction, cruiser.x, cruiser.y);
        fell = true;
    }
    else if (probe == 0)
    {
        // Empty pixel on the bottom row: there is no dirt to follow, so the cruiser slides n
        // pixels sideways, left at angle 180 or right at angle 0.
        cruiser.y = std::min(cruiser.y, double(terrain.m_height - 1));
        cruiser.surfaceAngle = cruiser.direction == 0 ? 180 : 0;
        cruiser.x += cruiser.direction == 0 ? -n : n;
    }
    else if ((probe & kGlueBit) && !def.ignoreGlue)
        cruiser.state = 2;
    else
    {
        if (cruiser.direction == 0)
            walkDirtEdgeClockwise(terrain, cruiser.walkerX, cruiser.walkerY, cruiser.heading, n);
        else
            walkDirtEdgeAnticlockwise(terrain, cruiser.walkerX, cruiser.walkerY, cruiser.heading,
                                      n);
        cruiser.x = cruiser.walkerX;
        cruiser.y = cruiser.walkerY;
        cruiser.surfaceAngle = cruiserSurfaceAngle(cruiser, 3);
    }
    // Falling and sliding change only x and y, so the walker has to be brought back in line before
    // the burial test reads it.
    cruiser.walkerX = truncateToInt32(cruiser.x);
    cruiser.walkerY = truncateToInt32(cruiser.y);
    if (def.proximityOn)
        for (int32_t index = 0; index < tankCount(); ++index)
        {
            const Tank* tank = tankByIndex(index);
            // The owner's tank doesn't set off the proximity trigger, whereas the collision test
            // further down makes no exception for it.
            if (!tank || index == cruiser.owner)
                continue;
            if (std::hypot(tank->x - cruiser.x, tank->y - cruiser.y) <= def.proximityDistance)
            {
                launchFrom(cruiser, def.proximityTrigger);
                cruiser.state = 0;
            }
        }
    // The top row already counts as outside, while column 0 is still inside.
    if (cruiser.x < 0 || cruiser.x >= terrain.m_width || cruiser.y <= 0)
        cruiser.state = 0;
    else if (!def.bypassTanks)
        for (int32_t index = 0; index < tankCount(); ++index)
            if (const Tank* tank = tankByIndex(index))
                if (Tank::DeflectProjectile(*tank, cruiser.x, cruiser.y) == 2)
                    cruiser.state = 2;
    // Through the clamped probe, so that a cruiser just past an edge reads the border pixels.
    if (buried(cruiser.walkerX, cruiser.walkerY))
        cruiser.state = 2;
    if (def.bumpDelta != 0)
    {
        // The history isn't shifted yet, so entry 5 is the height six moves ago. A positive
        // bumpDelta limits the drop and a negative one the climb: with 10, going from y 200 to 211
        // is a drop of 11 and explodes; with -10, going from 200 to 189 does. The negation is done
        // in 64 bits because the smallest int32_t has no positive counterpart.
        const double oldest = cruiser.recentY[5];
        if ((def.bumpDelta > 0 && truncateToInt32(cruiser.y - oldest) > def.bumpDelta) ||
            (def.bumpDelta < 0 && truncateToInt32(oldest - cruiser.y) > -int64_t(def.bumpDelta)))
            cruiser.state = 2;
        if (turnsBackUnderOverhang(cruiser))
            cruiser.state = 2;
    }
    // Lets go of an overhang instead of walking along its underside. The fell test keeps a cruiser
    // from dropping twice in one move.
    if (def.fallOn && cruiser.state == 1 && !fell && turnsBackUnderOverhang(cruiser))
    {
        fall(cruiser, n);
        cruiser.walkerY = truncateToInt32(cruiser.y);
    }
    // Trail and history are recorded last, so they hold the position after any drop from an
    // overhang.
    cruiser.trail.push(cruiser.x, cruiser.y, def.trailLength);
    // Source and destination overlap, which memmove allows and memcpy doesn't.
    std::memmove(&cruiser.recentX[1], &cruiser.recentX[0], sizeof(double) * 5);
    std::memmove(&cruiser.recentY[1], &cruiser.recentY[0], sizeof(double) * 5);
    cruiser.recentX[0] = cruiser.x;
    cruiser.recentY[0] = cruiser.y;
    // The same place now, two and four moves ago means the cruiser stands still or swings between
    // two points. As launch fills the history with the start position, going from A to B and back
    // to A is caught on the second move.
    if (cruiser.recentX[2] == cruiser.x && cruiser.recentY[2] == cruiser.y &&
        cruiser.recentX[4] == cruiser.x && cruiser.recentY[4] == cruiser.y)
        cruiser.state = 2;
}

// One frame step per game step at most; with no frames there is nothing to step through.
void advanceFrame(Cruiser& cruiser, double dt)
{
    const CruiserDef& def = cruiser.definition;
    cruiser.animationClock += dt;
    // Written as a negated comparison so that a speed that is not a number is turned away too.
    if (!(def.animationSpeed > 0) || !std::isfinite(def.animationSpeed) || def.frameCount <= 0)
        return;
    const double period = (1000 / def.animationSpeed) / 1000;
    if (!(cruiser.animationClock > period))
        return;
    // Only one period is taken off, so time left over counts towards the next frame. At a speed of
    // 10 the period is 0.1 seconds.
    cruiser.animationClock -= period;
    cruiser.animationFrame += cruiser.frameStep;
    // frameStep may be -1, so the frame wraps at both ends.
    if (cruiser.animationFrame >= def.frameCount)
        cruiser.animationFrame = 0;
    else if (cruiser.animationFrame < 0)
        cruiser.animationFrame = def.frameCount - 1;
}

} // namespace

void* parseCruiserDef(BlockReader& block, const char* name)
{
    return parsePartDef(cruiserDefs, block, name, readCruiserKey);
}

void freeCruiserDefs()
{
    cruiserDefs.clear();
}

// Walks the edge both ways from the cruiser and returns the angle, from 0 to 360, of the line from
// the clockwise end to the anticlockwise one. On level ground the ends lie 3 pixels left and
// right, atan2 gives 0 and the result is 1. When the whole part is a multiple of 90 the walkers go
// on by 4, then 5 steps and so on, for at most `tries` rounds, since a longer line can show a
// slope that a short one misses.
double cruiserSurfaceAngle(const Cruiser& cruiser, int32_t tries)
{
    int32_t cwX = truncateToInt32(cruiser.x), cwY = truncateToInt32(cruiser.y);
    int32_t acwX = cwX, acwY = cwY;
    int32_t cwHeading = initialHeadingClockwise(cwX, cwY);
    int32_t acwHeading = initialHeadingAnticlockwise(acwX, acwY);
    double a = 0;
    for (int32_t round = 0, steps = 3;; ++round, ++steps)
    {
        walkDirtEdgeClockwise(terrain, cwX, cwY, cwHeading, steps);
        walkDirtEdgeAnticlockwise(terrain, acwX, acwY, acwHeading, steps);
        a = std::atan2(double(acwY - cwY), double(acwX - cwX)) * 180 / kCruiserPi + 1.0;
        // atan2 plus 1 lies between -179 and 181, and negative values are turned into 181 to 360.
        if (a < 0)
            a += 360;
        else if (a > 360)
            a = std::fmod(a, 360);
        if (int64_t(a) % 90 != 0 || round + 1 >= tries)
            return a;
    }
}

void launchCruiser(int32_t owner, const CruiserDef& definition, double x, double y, double vx,
                   double vy, double ax, double bx, Cruiser& cruiser)
{
    cruiser.moveClock = 0;
    nudgeOffDirtCorner(x, y, vx, vy);
    cruiser.state = 1;
    cruiser.x = std::trunc(x);
    cruiser.y = std::trunc(y);
    // A history of zeros would look like a huge drop: at y 300 with a bumpDelta of 10, the first
    // move would explode.
    std::fill(std::begin(cruiser.recentX), std::end(cruiser.recentX), cruiser.x);
    std::fill(std::begin(cruiser.recentY), std::end(cruiser.recentY), cruiser.y);
    cruiser.trail.fill(cruiser.x, cruiser.y);
    cruiser.owner = owner;
    cruiser.definition = definition;
    cruiser.ax = ax;
    cruiser.bx = bx;
    cruiser.animationClock = 0;
    cruiser.animationFrame = 0;
    cruiser.walkerX = truncateToInt32(cruiser.x);
    cruiser.walkerY = truncateToInt32(cruiser.y);
    // Needs x and y stored above, as the angle is measured from the cruiser's own position.
    const double s = cruiserSurfaceAngle(cruiser, 10);
    cruiser.surfaceAngle = s;
    int32_t direction = 0;
    // Level ground reads as about 1, so there the velocity decides. Otherwise an angle below 180
    // means the anticlockwise end lies lower, since y grows downwards: a slope falling to the
    // right at 45 degrees reads 46 and gives direction 1, to the right.
    if (definition.directionMode == kCruiseDownhill)
        direction = (s >= -2 && s < 2) ? (vx > 0 ? 1 : 0) : (s < 180 ? 1 : 0);
    else
    {
        // Picks the direction whose end of the edge lies on the side the velocity points to. On
        // level ground, angle 1, moving right gives 1 and moving left 0; on an underside the two
        // swap. Without sideways velocity it stays 0, and REVERSE flips whatever was chosen.
        if (vx > 0)
            direction = (s <= 90 || s > 270) ? 1 : 0;
        else if (vx < 0)
            direction = (s > 90 && s <= 270) ? 1 : 0;
        if (definition.directionMode == kCruiseReverse)
            direction = 1 - direction;
    }
    cruiser.direction = direction;
    // With FACE, a cruiser in direction 0 plays its frames backwards; with NORMAL they run
    // forwards either way.
    cruiser.frameStep = definition.animationDirection == 0 && direction == 0 ? -1 : 1;
    cruiser.elapsed = 0;
    // The definition gives milliseconds, while elapsed adds up seconds.
    cruiser.activeSeconds = definition.activeTime / 1000;
    cruiser.heading = initialHeading(direction, cruiser.x, cruiser.y);
    cruiser.emitter = nullptr;
    if (definition.emitterName[0] != '\0')
        cruiser.emitter = createEmitter(particleSystemOfType(definition.emitterType), cruiser.x,
                                        cruiser.y, 0, definition.emitterName);
    // These defaults go into the cruiser's own copy, so the shared definition keeps its zeros. A
    // rate of 0 would make the move period infinite, and a size of 0 would leave the cruiser
    // standing until the standstill test ends it.
    if (cruiser.definition.moveRate == 0)
        cruiser.definition.moveRate = 100;
    if (cruiser.definition.moveSize == 0)
        cruiser.definition.moveSize = 1;
    cruiser.repeatClock = definition.repeatTime;
}

void spawnCruiser(int32_t owner, double x, double y, double angle, double power, double ax,
                  double bx, const CruiserDef& definition)
{
    sanitizeSpawnValues(definition.name, x, y, angle, power, ax, bx);
    const double radians = angle / 180 * kCruiserPi;
    // A list keeps its elements in place when it grows, so adding a cruiser leaves references to
    // the others valid, even during a pass over the list.
    Cruiser& cruiser = cruisers.emplace_back();
    launchCruiser(owner, definition, x, y, std::cos(radians) * power, std::sin(radians) * power, ax,
                  bx, cruiser);
    if (definition.soundOn)
        playSample(definition.sound);
}

void spawnCruiserPart(const void* definition, const SpawnRequest& request)
{
    spawnCruiser(request.tank, request.x, request.y, request.angle, request.power, request.ax,
                 request.bx, *static_cast<const CruiserDef*>(definition));
}

// The order matters: move first, then the time limit, then the repeat trigger, and last the final
// trigger, which needs the state that the earlier parts decided. The emitter follows at the end so
// that it gets the new position.
void updateCruiser(Cruiser& cruiser, double dt)
{
    if (cruiser.state != 1)
        return;
    const CruiserDef& def = cruiser.definition;
    cruiser.walkerX = truncateToInt32(cruiser.x);
    cruiser.walkerY = truncateToInt32(cruiser.y);
    cruiser.moveClock += dt;
    const double period = (1000 / def.moveRate) / 1000;
    // At most one move per call; a rate of 100 gives a period of 0.01 seconds, and time beyond one
    // period stays in the clock for later steps.
    if (cruiser.moveClock > period)
    {
        cruiser.moveClock -= period;
        move(cruiser);
    }
    cruiser.elapsed += dt;
    // Without a timeout trigger, running out of time counts as an explosion.
    if (cruiser.elapsed > cruiser.activeSeconds)
        cruiser.state = def.timeoutTrigger[0] != '\0' ? 3 : 2;
    if (cruiser.state != 2 && def.repeatOn)
        runRepeatClock(cruiser.repeatClock, def.repeatTime, dt, def.name, repeatCapLogged,
                       [&] { launchFrom(cruiser, def.repeatTrigger); });
    if (cruiser.state == 2 || cruiser.state == 3)
    {
        launchFrom(cruiser, cruiser.state == 2 ? def.explosionTrigger : def.timeoutTrigger);
        cruiser.state = 0;
    }
    if (def.animationOn)
        advanceFrame(cruiser, dt);
    if (cruiser.emitter)
    {
        cruiser.emitter->x = cruiser.x;
        cruiser.emitter->y = cruiser.y;
        if (cruiser.state == 0)
        {
            // Has to happen before updateAllCruisers removes the entry, which holds the pointer to
            // the emitter.
            destroyEmitter(cruiser.emitter);
            cruiser.emitter = nullptr;
        }
    }
}

void updateAllCruisers()
{
    for (Cruiser& cruiser : cruisers)
        updateCruiser(cruiser, stepSeconds);
    // Removal waits until the loop is over, because erasing the current element would invalidate
    // its iterator. It also lets anyCruiserActive judge by an empty list alone.
    cruisers.remove_if([](const Cruiser& cruiser) { return cruiser.state == 0; });
}

bool anyCruiserActive()
{
    return !cruisers.empty();
}

void drawCruiser(const Cruiser& cruiser, uint8_t* target, int32_t pitch)
{
    if (cruiser.state != 1 || !currentPixelFormat)
        return;
    const CruiserDef& def = cruiser.definition;
    aimRasterTarget(target, pitch);
    if (def.drawMethod == 1)
        drawPartSquare(cruiser.x, cruiser.y, def.drawSize, def.drawColour, target, pitch);
    else if (def.drawMethod == 2)
        drawPartTrail(cruiser.trail, def.trailLength, def.drawSize, def.drawColour,
                      cruiserTrailRing, target, pitch);
    if (!def.animationOn)
        return;
    const Image* frame = currentFrame(def.frames, def.frameCount, cruiser.animationFrame);
    if (!frame)
        return;
    // The offset comes straight from the definition, so the subtraction is done in 64 bits and
    // clamped instead of overflowing.
    const int32_t x = clampToInt32(int64_t(truncateToInt32(cruiser.x)) - def.animationXOffset);
    const int32_t y = clampToInt32(int64_t(truncateToInt32(cruiser.y)) - def.animationYOffset);
    frame->BlitMaskedClipped(target, pitch, x, y, PlayfieldRect, currentPixelFormat);
    addDirtyImage(*frame, PlayfieldRect, screenGrid, x, y);
}

void drawAllCruisers(uint8_t* target, int32_t pitch)
{
    for (const Cruiser& cruiser : cruisers)
        drawCruiser(cruiser, target, pitch);
}

void clearAllCruisers()
{
    // The emitters go first, as clearing the list drops the pointers to them.
    for (Cruiser& cruiser : cruisers)
        destroyEmitter(cruiser.emitter);
    cruisers.clear();
}

// Beyond clearing the cruisers, this restores the state they share: the trail ring and the flag
// for the repeat message.
void resetCruisers()
{
    clearAllCruisers();
    cruiserTrailRing.reset(kTrailRingEntries);
    repeatCapLogged = false;
}
