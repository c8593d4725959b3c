/*
 * Moves superballs through fixed steps: gravity and motion first, then on contact with dirt a
 * splat and a bounce, then animation, tank damage and the lifetime check. The state field carries
 * a ball through this: a launch sets 1, contact sets 2 and the bounce turns that into 1 or 0
 * within the same step, and balls at 0 are removed after the whole list has been stepped. Each
 * ball works from its own copy of the definition. Its blit mode decides whether it is drawn on the
 * frame or stamped into one of three plasma layers.
 */
#include "src/battle/superball.h"

#include "engine/frame.h"
#include "engine/image.h"
#include "engine/plasma.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "src/battle/blockreader.h"
#include "src/battle/common.h"
#include "src/battle/dirtedge.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>

std::list<SuperBallDef> superBallDefs;
std::list<SuperBall> superBalls;

namespace {

constexpr double kBallPi = 3.1415927;

// One flag for all balls and layers, never cleared, so the message appears once however many
// frames are refused.
bool deepFrameLogged = false;

void readSuperBallKey(BlockReader& block, SuperBallDef& def)
{
    if (block.keyIs("BLIT_MODE:"))
        def.blitMode = block.choice(
            {{"SCREEN", kBallScreen}, {"FIRE", kBallFire}, {"GAS", kBallGas}, {"FOG", kBallFog}},
            def.blitMode);
    else if (block.keyIs("DRAW_ANIM:"))
    {
        // Stamped balls keep their 8-bit frames: a plasma layer holds intensities.
        std::fill(def.frames, def.frames + kPartFrameSlots, nullptr);
        // The format depends on the blit mode read so far, so BLIT_MODE must come before DRAW_ANIM
        // in the section. In the zeroed definition the mode starts as kBallScreen.
        def.frameCount = block.images(def.frames, kPartFrameSlots,
                                      def.blitMode == kBallScreen ? ImageTarget::ScreenFormat
                                                                  : ImageTarget::Kept8Bit);
    }
    else if (block.keyIs("DRAW_ANIM_SPEED:"))
        def.animationSpeed = block.real();
    else if (block.keyIs("ACTIVE_TIME:"))
        def.activeTime = boundedInteger(block, 0, INT32_MAX);
    else if (block.keyIs("BOUNCE_IMPULSE:"))
        def.bounceImpulse = block.real();
    else if (block.keyIs("DAMAGE_PER_SECOND:"))
        def.damagePerSecond = block.real();
    else if (block.keyIs("DAMAGE_RADIUS:"))
        def.damageRadius = block.real();
    else if (block.keyIs("SPLAT_MODE:"))
        def.splatMode = block.choice({{"RUBBER", 1}, {"GLUE", 2}}, 0);
    else if (block.keyIs("SPLAT_SIZE:"))
        def.splatSize = boundedInteger(block, 0, kMaxSplatSize);
    else if (block.keyIs("SPLAT_THICKNESS:"))
        def.splatThickness = boundedInteger(block, 0, kMaxSplatSize);
    else if (block.keyIs("XOFFSET:"))
        def.xOffset = block.integer();
    else if (block.keyIs("YOFFSET:"))
        def.yOffset = block.integer();
}

uint8_t maskAt(double x, double y)
{
    // Truncation goes toward zero, so 12.9 reads column 12 and -0.5 reads column 0. Callers take
    // any value but 0 as dirt.
    return terrain.ClampedMask(truncateToInt32(x), truncateToInt32(y));
}

void markSplat(int32_t mode, int32_t size, int32_t x, int32_t y)
{
    if (mode == 1)
        markRubberSquare(size, x, y);
    else if (mode == 2)
        markGlueSquare(size, x, y);
}

// Marks the contact pixel, then follows the dirt edge from it both ways, up to splatSize steps
// each, marking at every step. It must run before bounce(), which moves the ball off the contact
// point.
void splat(const SuperBall& ball)
{
    const SuperBallDef& def = ball.definition;
    const int32_t px = truncateToInt32(ball.x);
    const int32_t py = truncateToInt32(ball.y);
    int32_t left = px, right = px, top = py, bottom = py;
    markSplat(def.splatMode, def.splatThickness, px, py);
    for (const bool clockwise : {true, false})
    {
        // Both walks start again from the contact pixel with opposite headings; position and
        // heading carry over from one single step to the next. In splat mode 0 no step is taken.
        int32_t x = px, y = py;
        int32_t heading = clockwise ? kHeadingLeft : kHeadingRight;
        for (int32_t step = 0; step < def.splatSize && def.splatMode != 0; ++step)
        {
            if (clockwise)
                walkDirtEdgeClockwise(terrain, x, y, heading, 1);
            else
                walkDirtEdgeAnticlockwise(terrain, x, y, heading, 1);
            markSplat(def.splatMode, def.splatThickness, x, y);
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // The box grows by the thickness on each side, in 64 bits so that the sums cannot wrap: left
    // 100, right 140 and thickness 3 give x 97 and width 46.
    const int64_t boxX = int64_t(left) - def.splatThickness;
    const int64_t boxY = int64_t(top) - def.splatThickness;
    const int64_t width = int64_t(right) - left + 2 * int64_t(def.splatThickness);
    const int64_t height = int64_t(bottom) - top + 2 * int64_t(def.splatThickness);
    // This call takes x, width, y, height, while the dirty rectangle below takes x, y, width,
    // height.
    restorePlayfieldRect(clampToInt32(boxX), clampToInt32(width), clampToInt32(boxY),
                         clampToInt32(height));
    addDirtyRect(PlayfieldRect, screenGrid, clampToInt32(boxX), clampToInt32(boxY),
                 clampToInt32(width), clampToInt32(height));
}

// Backs the ball out of the dirt, turns its velocity at the surface and nudges it clear. The
// outcome is left in the state: 1 to fly on, 0 if it is still in dirt.
void bounce(SuperBall& ball, double dt)
{
    const SuperBallDef& def = ball.definition;
    double t = dt;
    // Each pass goes back a twentieth of the velocity and t allows about twenty passes. A step of
    // 0.004 moves the ball 0.08 of its velocity, so two passes (0.1) normally undo it; the limit
    // ends the search for a ball buried deeper.
    while (dt > 0)
    {
        if (maskAt(ball.x, ball.y) == 0)
            break;
        t -= dt / 20;
        ball.x -= ball.vx / 20;
        ball.y -= ball.vy / 20;
        if (!(t > 0))
            break;
    }
    // bounceOffSurface() works from a pixel centre, so 10.73 becomes 10.5.
    ball.x = std::trunc(ball.x) + 0.5;
    ball.y = std::trunc(ball.y) + 0.5;
    const SurfaceBounce hit = bounceOffSurface(ball.x, ball.y, ball.vx, ball.vy);
    const double s = hit.surface;
    const double b = hit.direction;
    // A non-zero impulse replaces the incoming speed, so every bounce leaves equally fast. With 0
    // the ball keeps its speed, but at least 0.8.
    const double speed = def.bounceImpulse != 0
                             ? def.bounceImpulse
                             : std::max(std::sqrt(ball.vx * ball.vx + ball.vy * ball.vy), 0.8);
    ball.vx = std::cos(b) * speed;
    ball.vy = std::sin(b) * speed;
    // Sideways speed is kept at 0.05 or more in either direction, so a bounce never leaves the
    // ball moving straight up and down; exactly 0 turns right.
    if (ball.vx >= 0 && ball.vx < 0.05)
        ball.vx = 0.05;
    else if (ball.vx < 0 && ball.vx > -0.05)
        ball.vx = -0.05;
    // One pixel at a right angle to the surface, to get out of the edge pixel before the final
    // dirt test.
    ball.x += std::cos(s + 1.570795);
    ball.y += std::sin(s + 1.570795);
    ball.state = maskAt(ball.x, ball.y) == 0 ? 1 : 0;
}

// Adds one step's damage to every tank whose centre lies within the damage radius plus 14, so
// several balls near one tank add up.
void burnTanks(const SuperBall& ball)
{
    for (int32_t index = 0; index < tankCount(); ++index)
        if (Tank* tank = tankByIndex(index))
            if (std::hypot(tank->m_centreX - ball.x, tank->m_centreY - ball.y) <=
                ball.definition.damageRadius + 14)
                tank->m_pendingDamage += ball.damagePerStep;
}

void stampMode(int32_t mode, PlasmaLayer& layer)
{
    for (const SuperBall& ball : superBalls)
    {
        // Balls of the other modes are passed over, so each layer's call takes only its own.
        const SuperBallDef& def = ball.definition;
        if (def.blitMode != mode)
            continue;
        const Image* frame = currentFrame(def.frames, def.frameCount, ball.frame);
        if (!frame)
            continue;
        if (frame->format.bitsPerPixel != 8)
        {
            if (!deepFrameLogged)
                logMessage("superball %s: only 8-bit frames stamp a plasma layer\n", def.name);
            deepFrameLogged = true;
            continue;
        }
        // The frame is centred on the ball and then moved left and up by the definition's offsets.
        layer.StampTransparent(
            *frame, clampToInt32(int64_t(truncateToInt32(ball.x)) - frame->width / 2 - def.xOffset),
            clampToInt32(int64_t(truncateToInt32(ball.y)) - frame->height / 2 - def.yOffset));
    }
}

} // namespace

void* parseSuperBallDef(BlockReader& block, const char* name)
{
    return parsePartDef(superBallDefs, block, name, readSuperBallKey);
}

void freeSuperBallDefs()
{
    superBallDefs.clear();
}

// Sets every field of the ball, so whatever it held before does not matter. It does not touch the
// list; the caller provides the ball.
void launchSuperBall(double x, double y, double vx, double vy, const SuperBallDef& definition,
                     SuperBall& ball)
{
    ball.state = 1;
    ball.x = x;
    ball.y = y;
    ball.vx = vx;
    ball.vy = vy;
    ball.definition = definition;
    ball.animationClock = 0;
    ball.frame = 0;
    ball.elapsed = 0;
    // A speed of 0 or less never advances the frame.
    ball.framePeriod =
        definition.animationSpeed > 0 ? (1000 / definition.animationSpeed) / 1000 : HUGE_VAL;
    ball.activeSeconds = definition.activeTime / 1000.0;
    // Scaled for a step of stepSeconds, not for the dt given to updateSuperBall(), so the damage
    // rate holds only when balls are stepped by stepSeconds.
    ball.damagePerStep = definition.damagePerSecond * stepSeconds;
}

void spawnSuperBall(double x, double y, double angle, double power, const SuperBallDef& definition)
{
    double ax = 0, bx = 0;
    // Superballs have no use for the last two values; they are there only to fill the shared call.
    sanitizeSpawnValues(definition.name, x, y, angle, power, ax, bx);
    // Power 0 still gives a speed of 1.1, and power 100 gives 12.1. Angles are in degrees with y
    // growing downward, so 90 launches straight down.
    const double speed = power * 0.11 + 1.1;
    const double radians = angle / 180 * kBallPi;
    SuperBall& ball = superBalls.emplace_back();
    launchSuperBall(x, y, std::cos(radians) * speed, std::sin(radians) * speed, definition, ball);
}

void spawnSuperBallPart(const void* definition, const SpawnRequest& request)
{
    spawnSuperBall(request.x, request.y, request.angle, request.power,
                   *static_cast<const SuperBallDef*>(definition));
}

void updateSuperBall(SuperBall& ball, double dt)
{
    // Taken before the move, so a ball that ends or touches dirt in this step still animates and
    // burns tanks once more.
    const bool moving = ball.state == 1;
    if (moving)
    {
        ball.vy += 5.4 * dt;
        // Velocity counts pixels per twentieth of a second, hence the 20: at 0.004 a velocity of 2
        // moves 0.16 pixels. Gravity is added first, so the move uses the new vy.
        ball.x += dt * 20 * ball.vx;
        ball.y += dt * 20 * ball.vy;
        // Only the first case that fits applies. Leaving by a side ends the ball, the bottom edge
        // sets vy from the impulse and leaves vx alone, and above the top no dirt is tested, so a
        // ball may rise out of view and fall back.
        if (ball.x < 0 || ball.x >= terrain.m_width)
            ball.state = 0;
        else if (ball.y >= terrain.m_height - 1)
            ball.vy = -ball.definition.bounceImpulse;
        else if (ball.y > 0 && maskAt(ball.x, ball.y) != 0)
            ball.state = 2;
    }
    if (ball.state == 2)
    {
        splat(ball);
        bounce(ball, dt);
    }
    if (moving)
    {
        ball.animationClock += dt;
        // At most one frame per step, with the rest of the clock carried over. The infinite period
        // of a still animation is never passed.
        if (ball.animationClock > ball.framePeriod)
        {
            ball.animationClock -= ball.framePeriod;
            if (ball.definition.frameCount > 0)
                ball.frame = (ball.frame + 1) % ball.definition.frameCount;
        }
        if (ball.damagePerStep > 0)
            burnTanks(ball);
    }
    // Checked last, so running out of time overrides a bounce that has just set the ball moving.
    // An active time of 0 ends the ball in its first step.
    ball.elapsed += dt;
    if (ball.elapsed > ball.activeSeconds)
        ball.state = 0;
}

void updateAllSuperBalls()
{
    for (SuperBall& ball : superBalls)
        updateSuperBall(ball, stepSeconds);
    // Removal waits until the loop is done, so no ball is erased while the list is being walked.
    superBalls.remove_if([](const SuperBall& ball) { return ball.state == 0; });
}

bool anySuperBallActive()
{
    return !superBalls.empty();
}

void drawSuperBall(const SuperBall& ball, uint8_t* target, int32_t pitch)
{
    const SuperBallDef& def = ball.definition;
    Image* frame = const_cast<Image*>(currentFrame(def.frames, def.frameCount, ball.frame));
    if (!frame)
        return;
    // The hotspot is written into the image itself, which balls of the same definition share
    // through their copied frame pointers; it is set again before each draw.
    frame->hotspotX = frame->originalWidth / 2;
    frame->hotspotY = frame->originalHeight / 2;
    const int32_t x = clampToInt32(int64_t(truncateToInt32(ball.x)) - frame->hotspotX -
                                   def.xOffset + frame->xOffset);
    const int32_t y = clampToInt32(int64_t(truncateToInt32(ball.y)) - frame->hotspotY -
                                   def.yOffset + frame->yOffset);
    frame->BlitMaskedClipped(target, pitch, x, y, PlayfieldRect, currentPixelFormat);
    addDirtyImage(*frame, ScreenRect, screenGrid, x, y);
}

void drawAllSuperBalls(uint8_t* target, int32_t pitch)
{
    for (const SuperBall& ball : superBalls)
        if (ball.definition.blitMode == kBallScreen && ball.state == 1)
            drawSuperBall(ball, target, pitch);
}

void stampSuperBallsIntoFireLayer()
{
    stampMode(kBallFire, fireLayer);
}

void stampSuperBallsIntoGasLayer()
{
    stampMode(kBallGas, gasLayer);
}

void stampSuperBallsIntoFogLayer()
{
    stampMode(kBallFog, fogLayer);
}

void clearAllSuperBalls()
{
    superBalls.clear();
}
