/*
 * Keeps the fog definitions and the live clouds, and at each 4 ms step moves every cloud, advances
 * its puff frame, adds damage to the tanks in reach and runs its burn time down. spawnFog copies
 * the definition into a new entry of `fogs`, and updateAllFogs steps the entries and erases the
 * finished ones. Drawing runs apart from this: a stamp function picks the fogs of its plasma type,
 * and drawFog scatters new random puffs at each call without changing the fog.
 */
#include "src/battle/fog.h"

#include "engine/image.h"
#include "engine/plasma.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "src/battle/expressions.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>

// Adding or erasing a fog can move the others in memory, so no pointer to one may be kept across
// either.
std::vector<Fog> fogs;

namespace {

constexpr double kStepSeconds = 0.004;
constexpr double kTankHalfSize = 14;
constexpr int32_t kFlickerOffPercent = 20;

// Stable addresses: the action registry keeps pointers to them.
std::deque<FogDef> fogDefs;

// A NaN position would pass through the clamps in fly and never count as outside the field, so
// spawn values are filtered here first.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

// The dirt mask at the point, truncated and clamped into the field.
uint8_t maskAt(int32_t x, int32_t y)
{
    return terrain.HasField() ? terrain.ClampedMask(x, y) : 0;
}

uint8_t maskAt(double x, double y)
{
    return maskAt(saturatingInt32(x), saturatingInt32(y));
}

void fly(Fog& fog)
{
    if (!terrain.HasField())
    {
        fog.state = FOG_FINISHED; // no field to fly over
        return;
    }
    const double width = terrain.m_width;
    const double height = terrain.m_height;
    // Gravity adds 5.4 a second, 0.0216 a step. Without it the vertical speed is zeroed before the
    // move, so the cloud keeps its height whatever its angle was.
    if (fog.definition.gravity == 1)
        fog.vy += 5.4 * kStepSeconds;
    else
        fog.vy = 0;
    fog.x += fog.vx * 50 * kStepSeconds;
    fog.y += fog.vy * 50 * kStepSeconds;
    // The top stays open. The y > 0 test below keeps the clamped mask from answering with the top
    // row for a cloud above the field.
    fog.x = std::clamp(fog.x, 0.0, width);
    fog.y = std::min(fog.y, height);
    if (fog.x <= 0 || fog.x >= width - 1)
        fog.state = FOG_FINISHED;
    else if (fog.y >= height - 1)
    {
        // The last row counts as ground, with or without dirt.
        fog.state = FOG_RESTING;
        fog.y = height - 1;
    }
    else if (fog.y > 0 && maskAt(fog.x, fog.y) != 0)
    {
        // Back out of the dirt along the path, about twenty small steps at most.
        for (double counter = kStepSeconds; counter > 0 && maskAt(fog.x, fog.y) != 0;
             counter -= kStepSeconds / 20)
        {
            // A step moves the cloud 50 * 0.004 = 0.2 of its velocity and a pass takes back 0.05,
            // so four passes undo the last step.
            fog.x -= fog.vx / 20;
            fog.y -= fog.vy / 20;
        }
        fog.state = FOG_RESTING;
    }
}

// A circle is tested by the distance between centres with 14 added for the tank, a square by
// overlap with the tank's 28-pixel box. With a radius of 30, a tank 40 right and 40 down is about
// 57 away: outside the circle's 44 but inside the square's reach.
bool reaches(const Fog& fog, const Tank& tank)
{
    const double radius = fog.definition.damageRadius;
    if (fog.definition.shape == 0)
    {
        const double dx = fog.x - tank.m_centreX;
        const double dy = fog.y - tank.m_centreY;
        return std::sqrt(dx * dx + dy * dy) <= radius + kTankHalfSize;
    }
    const Rect cloud{saturatingInt32(fog.x - radius), saturatingInt32(fog.y - radius),
                     saturatingInt32(fog.x + radius), saturatingInt32(fog.y + radius)};
    const Rect body{saturatingInt32(tank.m_centreX - kTankHalfSize),
                    saturatingInt32(tank.m_centreY - kTankHalfSize),
                    saturatingInt32(tank.m_centreX + kTankHalfSize),
                    saturatingInt32(tank.m_centreY + kTankHalfSize)};
    return rectsOverlap(cloud, body);
}

void stampFogsOfType(int32_t plasmaType, PlasmaLayer& layer)
{
    for (const Fog& fog : fogs)
        if (fog.definition.plasmaType == plasmaType)
            drawFog(fog, layer);
}

} // namespace

void* parseFogDef(BlockReader& block, const char* name)
{
    // Registered before its keys are read and taken out again if refused.
    FogDef& d = fogDefs.emplace_back();
    block.keep(d.name, sizeof d.name, name, "name");
    bool refused = false;
    // A section without a body keeps the defaults: density 0 draws nothing, and burn time 0 ends
    // the fog in its first step.
    if (block.open())
        while (block.nextKey())
        {
            if (block.keyIs("DRAW_ANIM:"))
            {
                bool none = false;
                d.imageCount =
                    block.images(d.images, kFogImageCapacity, ImageTarget::Kept8Bit, true, &none);
                // One NONE refuses the section, even when another DRAW_ANIM: in it lists images.
                refused = refused || none;
            }
            else if (block.keyIs("DRAW_ANIM_SPEED:"))
                d.animSpeed = block.real();
            else if (block.keyIs("GRAVITY_FLAG:"))
                d.gravity = block.flag();
            else if (block.keyIs("FLICKER_FLAG:"))
                d.flicker = block.flag();
            else if (block.keyIs("BURN_TIME:"))
                d.burnTime = saturatingInt32(block.real());
            else if (block.keyIs("BLIT_MODE:"))
                d.blitMode = block.choice({{"TRANS", 0}, {"BLIT", 1}, {"SOLID", 2}}, 0);
            else if (block.keyIs("SOLID_COLOR:"))
                d.solidColour = saturatingInt32(block.real());
            else if (block.keyIs("PLASMA_TYPE:"))
                d.plasmaType = block.choice({{"FIRE", 0}, {"FOG", 2}}, 1);
            else if (block.keyIs("DAMAGE_PER_SECOND:"))
                d.damagePerSecond = block.real();
            else if (block.keyIs("DAMAGE_RADIUS:"))
                d.damageRadius = block.real();
            else if (block.keyIs("FOG_SHAPE:"))
                d.shape = block.choice({{"CIRCLE", 0}, {"SQUARE", 1}}, d.shape);
            else if (block.keyIs("FOG_SIZE:"))
                d.size = block.real();
            else if (block.keyIs("FOG_DENSITY:"))
                d.density = block.real();
            else if (block.keyIs("OUTLINE_FLAG:"))
                d.outline = block.flag();
            else if (block.keyIs("FOG_Y_OFFSET:"))
                d.yOffset = block.real();
        }
    if (!refused)
        return &d;
    // A pack is outside input: one bad cloud must not stop the game, so it is left out and a
    // trigger naming it finds nothing.
    logMessage("%s: FOG: %s has no puff images (DRAW_ANIM: NONE) and is left out\n",
               block.fileName(), d.name);
    // `d` is the last element and dies here, so the log line with its name has to come first.
    fogDefs.pop_back();
    return nullptr;
}

void freeFogDefs()
{
    // The clouds go first, so that none is left with image pointers copied from a freed
    // definition.
    clearAllFogs();
    fogDefs.clear();
}

// `definition` must not be the one inside an element of `fogs`: emplace_back may move the elements
// before it is copied.
void spawnFog(const FogDef& definition, int32_t tank, double x, double y, double angle,
              double power)
{
    power = finiteOrZero(power);
    // Power 100 gives 12.1, or 2.42 pixels a step. Zero gives no speed at all, and a negative
    // power is itself the speed, which sends the cloud backwards.
    const double speed = power > 0 ? power * 0.11 + 1.1 : power;
    const double a = finiteOrZero(angle) * 3.1415927 / 180;
    Fog& fog = fogs.emplace_back();
    fog.vx = std::cos(a) * speed;
    fog.vy = std::sin(a) * speed;
    fog.state = FOG_FLYING;
    fog.x = finiteOrZero(x);
    fog.y = finiteOrZero(y);
    fog.tank = tank;
    fog.definition = definition;
    // 2000 ms become 2.0 s, about 500 steps; below, 50 points a second become 0.2 a step.
    fog.burnLeft = definition.burnTime / 1000.0;
    fog.damagePerStep = definition.damagePerSecond * kStepSeconds;
}

void spawnFogPart(const void* definition, const SpawnRequest& request)
{
    spawnFog(*static_cast<const FogDef*>(definition), request.tank, request.x, request.y,
             request.angle, request.power);
}

void updateFog(Fog& fog)
{
    if (fog.state == FOG_FLYING)
        fly(fog);
    else if (fog.state == FOG_RESTING && maskAt(fog.x, fog.y) == 0 && fog.y < terrain.m_height - 1)
    {
        // Its dirt is gone: it falls from rest or, without gravity, hangs where it is. The height
        // test keeps a cloud on the last row from changing state at every step.
        fog.vx = fog.vy = 0;
        fog.state = FOG_FLYING;
    }
    if (fog.state != FOG_FINISHED)
    {
        const FogDef& d = fog.definition;
        fog.animTimer += kStepSeconds;
        // A speed of 0 (or less) never advances the frames.
        if (d.animSpeed > 0 && fog.animTimer > 1 / d.animSpeed)
        {
            // The rest carries over: at 10 frames a second a frame lasts 0.1 s, 25 steps on
            // average.
            fog.animTimer -= 1 / d.animSpeed;
            // Without images this stays at 0, and drawFog then finds no image to stamp.
            if (++fog.frame >= d.imageCount)
                fog.frame = 0;
            // Drawn only when the frame changes, so a hidden cloud stays hidden for at least one
            // frame.
            if (d.flicker == 1)
                fog.visible = randomInt(100) >= kFlickerOffPercent ? 1 : 0;
        }
        for (int32_t index = 0; index < tankCount(); ++index)
            if (Tank* tank = tankByIndex(index); tank && reaches(fog, *tank))
                tank->m_pendingDamage += fog.damagePerStep;
    }
    // Counted after the damage, so a cloud with a burn time of 0 can still hurt for one step.
    fog.burnLeft -= kStepSeconds;
    if (fog.burnLeft < 0)
        fog.state = FOG_FINISHED;
}

void updateAllFogs()
{
    for (Fog& fog : fogs)
        updateFog(fog);
    std::erase_if(fogs, [](const Fog& fog) { return fog.state == FOG_FINISHED; });
}

bool anyFogActive()
{
    return !fogs.empty();
}

void drawFog(const Fog& fog, PlasmaLayer& layer)
{
    const FogDef& d = fog.definition;
    // The negated comparison also stops a NaN density.
    if (fog.state == FOG_FINISHED || fog.visible != 1 || !(d.density > 0))
        return;
    const Image* image = fog.frame < d.imageCount ? d.images[fog.frame] : nullptr;
    const double size = d.size;
    // Rounded up, so 0.3 gives one puff and 2.5 gives three. The limit is applied before the cast,
    // because a huge density would not fit an int32.
    const int32_t puffs = int32_t(std::min(std::ceil(d.density), double(kMaxPuffsPerStep)));
    for (int32_t i = 0; i < puffs; ++i)
    {
        double dx, dy;
        if (d.shape == 0)
        {
            const int32_t angle = randomInt(360);
            const int32_t whole = saturatingInt32(size);
            // The radius is drawn evenly rather than the area, so a filled cloud is denser towards
            // its centre.
            const int32_t r = d.outline == 1 ? whole : randomInt(whole);
            dx = scaledCos(angle, r);
            dy = scaledSin(angle, r);
        }
        else
        {
            const int32_t n = saturatingInt32(2 * size);
            dx = randomInt(n) - size;
            dy = randomInt(n) - size;
            if (d.outline == 1)
            {
                double& side = randomInt(2) == 1 ? dx : dy;
                // One offset, chosen at random, goes out to the edge opposite its sign: with a
                // size of 40, 12 becomes -40 and -12 becomes 40.
                side = side > 0 ? -size : size;
            }
        }
        const int32_t px = saturatingInt32(fog.x + dx);
        // Rows count downwards, so a positive offset lifts the puffs; the damage test ignores it.
        const int32_t py = saturatingInt32(fog.y + dy - d.yOffset);
        // A puff that lands in dirt is dropped, not moved, so a half-buried cloud stamps fewer.
        if (!image || maskAt(px, py) != 0)
            continue;
        // Only the low end needs the limit, as taking away half a size cannot pass the upper one.
        const int32_t left = int32_t(std::max<int64_t>(int64_t(px) - image->width / 2, INT32_MIN));
        const int32_t top = int32_t(std::max<int64_t>(int64_t(py) - image->height / 2, INT32_MIN));
        switch (d.blitMode)
        {
        case 1:
            layer.StampCopy(*image, left, top);
            break;
        case 2:
            // Clamped rather than wrapped: 300 stamps 255.
            layer.StampSilhouette(*image, left, top, uint8_t(std::clamp(d.solidColour, 0, 255)));
            break;
        default:
            layer.StampTransparent(*image, left, top);
            break;
        }
    }
}

void stampFogsIntoFireLayer()
{
    stampFogsOfType(0, fireLayer);
}

void stampFogsIntoGasLayer()
{
    stampFogsOfType(1, gasLayer);
}

void stampFogsIntoFogLayer()
{
    stampFogsOfType(2, fogLayer);
}

void clearAllFogs()
{
    fogs.clear();
}
