/*
 * Flies the shells of the battle: definitions are parsed into one list, bullets are spawned into
 * another, and each walk steps them and removes the ended ones. State 1 means in flight, 2 asks
 * stepBullet for the explosion trigger, and 0 leaves the bullet to be removed after the walk. A
 * step moves the bullet first, then steers it, tests edges and hits, and advances its trail, looks
 * and clocks. Triggers get the bullet's place, angle and power through launchFrom. resetBullets
 * sizes the trail ring and loads the rubber sound that the bullets share.
 */
#include "src/battle/bullet.h"

#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "engine/imagebank.h"
#include "engine/particles.h"
#include "engine/plasma.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "platform/sound.h"
#include "src/battle/blockreader.h"
#include "src/battle/common.h"
#include "src/battle/dirtedge.h"
#include "src/battle/partshared.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

std::list<BulletDef> bulletDefs;
std::list<Bullet> bullets;
// The bullet being stepped, and end() outside the walk of updateAllBullets. It has to stay below
// bullets, because initialisation within a file follows the order of definition.
std::list<Bullet>::iterator currentBullet = bullets.end();

namespace {

constexpr double kLaunchPi = 3.141592653589793;
constexpr double kTrailPeriod = 1.0 / 130.0;

int32_t rubberBulletSample = -1;
TrailRing trailRing;
std::vector<TrailPoint> homingTargets;
bool repeatCapLogged = false;

// Reads the value of the current key into its field. An unknown key changes nothing and leaves its
// value unread. Every choice except GRAVITY_MODE passes the field's present value for an unmatched
// word, so a misspelt word keeps what the field held; GRAVITY_MODE falls back to kGravityNone.
// Plasma frames are kept 8-bit, which drawBulletPlasma insists on.
void readBulletKey(BlockReader& block, BulletDef& def)
{
    if (block.keyIs("DRAW_COLOR:"))
        def.drawColour = boundedInteger(block, 0, 255);
    else if (block.keyIs("DRAW_METHOD:"))
        def.drawMethod = block.choice({{"BULLET_NONE", kBulletNone},
                                       {"BULLET_PIXEL", kBulletPixel},
                                       {"BULLET_TRAIL", kBulletTrail}},
                                      def.drawMethod);
    else if (block.keyIs("DRAW_SIZE:"))
        def.drawSize = boundedInteger(block, 0, kMaxDrawSize);
    else if (block.keyIs("TRAIL_LENGTH:"))
        def.trailLength = boundedInteger(block, 0, kMaxTrailLength);
    else if (block.keyIs("DRAW_ANIM:"))
        readFrameList(block, def.frames, def.frameCount, def.animationOn,
                      ImageTarget::ScreenFormat);
    else if (block.keyIs("DRAW_ANIM_ROTATE:"))
        def.rotateAnimation = block.flag();
    else if (block.keyIs("DRAW_ANIM_ALPHA:"))
        def.blendAnimation = block.flag();
    else if (block.keyIs("DRAW_ANIM_SPEED:"))
        def.animationSpeed = block.real();
    else if (block.keyIs("DRAW_ANIM_XOFFSET:"))
        def.animationXOffset = block.integer();
    else if (block.keyIs("DRAW_ANIM_YOFFSET:"))
        def.animationYOffset = block.integer();
    else if (block.keyIs("DIM_TRAIL_LEVEL:"))
        def.dimTrailLevel = boundedInteger(block, 0, 255);
    else if (block.keyIs("COLLISION_METHOD:"))
        def.collisionMethod = block.choice(
            {{"HIT_TERRAIN", kHitTerrain}, {"HIT_AIR", kHitAir}, {"HIT_NOTHING", kHitNothing}},
            def.collisionMethod);
    else if (block.keyIs("COLLISION_LOCATION:"))
        def.collisionLocation =
            block.choice({{"COLLIDE_INSIDE", 0}, {"COLLIDE_OUTSIDE", 1}}, def.collisionLocation);
    else if (block.keyIs("BULLET_EMITTER_NAME:"))
        readEmitterName(block, def.emitterName);
    else if (block.keyIs("BULLET_EMITTER_TYPE:"))
        def.emitterType = block.choice(kEmitterTypeWords, def.emitterType);
    else if (block.keyIs("DROPRISE_FLAG:"))
        def.dropRiseOn = block.flag();
    else if (block.keyIs("GRAVITY_MODE:"))
        def.gravityMode = block.choice({{"DOWN", kGravityDown}, {"UP", kGravityUp}}, kGravityNone);
    else if (block.keyIs("BYPASS_SHIELDS_FLAG:"))
        def.bypassShields = block.flag();
    else if (block.keyIs("DROPRISE_SOUND_EFFECT:"))
        readSound(block, def.dropRiseSoundOn, def.dropRiseSound);
    else if (block.keyIs("EXPLOSION_TRIGGER:"))
        block.name(def.explosionTrigger);
    else if (block.keyIs("PROXIMITY_FLAG:"))
        def.proximityOn = block.flag();
    else if (block.keyIs("PROXIMITY_DISTANCE:"))
        def.proximityDistance = block.integer();
    else if (block.keyIs("PROXIMITY_TRIGGER:"))
        block.name(def.proximityTrigger);
    else if (block.keyIs("PROXIMITY_ALLTANKS_FLAG:"))
        def.proximityAllTanks = block.flag();
    else if (block.keyIs("HOMING_FLAG:"))
        def.homingOn = block.flag();
    else if (block.keyIs("HOMING_DISTANCE:"))
        def.homingDistance = block.integer();
    else if (block.keyIs("HOMING_MAGNITUDE:"))
        def.homingMagnitude = block.real();
    else if (block.keyIs("HOMING_TARGET_MODE:"))
        def.homingTargetMode = block.choice({{"ENEMY_TANK", kHomeEnemyTank},
                                             {"SOURCE_TANK", kHomeSourceTank},
                                             {"ALL_TANKS", kHomeAllTanks},
                                             {"BULLET_OBJECT", kHomeBulletObject}},
                                            def.homingTargetMode);
    else if (block.keyIs("HOMING_TARGET_SELECTION:"))
        def.homingSelection = block.choice({{"CLOSEST", 0}, {"ALL", 1}}, def.homingSelection);
    else if (block.keyIs("HOMING_TARGET_OBJECT_NAME:"))
        block.name(def.homingObjectName);
    else if (block.keyIs("HOMING_MAGNITUDE_VELOCITY:"))
        def.homingMagnitudeVelocity = block.real();
    else if (block.keyIs("HOMING_MAGNITUDE_ACCELERATION:"))
        def.homingMagnitudeAcceleration = block.real();
    else if (block.keyIs("HOMING_MAGNITUDE_MIN_FLAG:"))
        def.homingMinimumOn = block.flag();
    else if (block.keyIs("HOMING_MAGNITUDE_MIN:"))
        def.homingMinimum = block.real();
    else if (block.keyIs("HOMING_MAGNITUDE_MAX_FLAG:"))
        def.homingMaximumOn = block.flag();
    else if (block.keyIs("HOMING_MAGNITUDE_MAX:"))
        def.homingMaximum = block.real();
    else if (block.keyIs("VERTICAL_VELOCITY_FLAG:"))
        def.verticalTriggerOn = block.flag();
    else if (block.keyIs("VERTICAL_VELOCITY_MAGNITUDE:"))
        def.verticalMagnitude = block.integer();
    else if (block.keyIs("VERTICAL_VELOCITY_TRIGGER:"))
        block.name(def.verticalTrigger);
    else if (block.keyIs("BOUNCE_COUNT:"))
        def.bounceCount = block.integer();
    else if (block.keyIs("BOUNCE_IMPULSE:"))
        def.bounceImpulse = block.real();
    else if (block.keyIs("BOUNCE_EMITTER_NAME:"))
        readEmitterName(block, def.bounceEmitterName);
    else if (block.keyIs("BOUNCE_EMITTER_TYPE:"))
        def.bounceEmitterType = block.choice(kEmitterTypeWords, def.bounceEmitterType);
    else if (block.keyIs("BOUNCE_EMITTER_TIME:"))
        def.bounceEmitterTime = block.real();
    else if (block.keyIs("BOUNCE_SOUND_EFFECT:"))
        readSound(block, def.bounceSoundOn, def.bounceSound);
    else if (block.keyIs("BOUNCE_TRIGGER:"))
        block.name(def.bounceTrigger);
    else if (block.keyIs("SOUND_EFFECT:"))
        readSound(block, def.soundOn, def.sound);
    else if (block.keyIs("WIND_RESISTANCE_FLAG:"))
        def.windResistance = block.flag();
    else if (block.keyIs("TIMED_DETONATION_FLAG:"))
        def.timedDetonationOn = block.flag();
    else if (block.keyIs("TIMED_DETONATION_TIME:"))
        def.timedDetonationTime = block.real();
    else if (block.keyIs("TIMED_DETONATION_TRIGGER:"))
        block.name(def.timedDetonationTrigger);
    else if (block.keyIs("DROPRISE_DETONATION_FLAG:"))
        def.dropRiseDetonationOn = block.flag();
    else if (block.keyIs("DROPRISE_DETONATION_TRIGGER:"))
        block.name(def.dropRiseDetonationTrigger);
    else if (block.keyIs("NOGRAV_OFFSCREEN_OVERRIDE_FLAG:"))
        def.offscreenOverride = block.flag();
    else if (block.keyIs("BYPASS_TANK_FLAG:"))
        def.bypassTanks = block.flag();
    else if (block.keyIs("REPEAT_TRIGGER_FLAG:"))
        def.repeatOn = block.flag();
    else if (block.keyIs("REPEAT_TRIGGER_TIME:"))
        def.repeatTime = block.real();
    else if (block.keyIs("REPEAT_TRIGGER:"))
        block.name(def.repeatTrigger);
    else if (block.keyIs("BYPASS_BOUNCYDIRT_FLAG:"))
        def.bypassBouncyDirt = block.flag();
    else if (block.keyIs("DRAW_Z_ORDER:"))
        def.drawLayer = block.integer();
    else if (block.keyIs("Y_CEILING:"))
        def.ceiling = block.integer();
    else if (block.keyIs("BULLET_PLASMA_FLAG:"))
        def.plasmaOn = block.flag();
    else if (block.keyIs("BULLET_PLASMA_MODE:"))
        def.plasmaMode = block.choice(
            {{"FIRE", kPlasmaFire}, {"FOG", kPlasmaFog}, {"GAS", kPlasmaGas}}, def.plasmaMode);
    else if (block.keyIs("BULLET_PLASMA_ANIM:"))
        readFrameList(block, def.plasmaFrames, def.plasmaFrameCount, def.plasmaAnimationOn,
                      ImageTarget::Kept8Bit);
    else if (block.keyIs("BULLET_PLASMA_ANIM_SPEED:"))
        def.plasmaAnimationSpeed = block.real();
    else if (block.keyIs("BULLET_PLASMA_TRAIL_MULTIPLIER:"))
        def.plasmaTrailMultiplier = block.real();
    else if (block.keyIs("BYPASS_SIDES_FLAG:"))
        def.bypassSides = block.flag();
    else if (block.keyIs("BYPASS_BOTTOM_FLAG:"))
        def.bypassBottom = block.flag();
    else if (block.keyIs("DRAG:"))
        def.drag = block.real();
}

double probeMask(double x, double y)
{
    return terrain.ClampedMask(truncateToInt32(x), truncateToInt32(y));
}

// Turns the velocity back into the angle in degrees and the power that a spawn takes. With y
// growing downwards, a bullet falling at (0, 12.1) passes on the angle 90 and the power 100.
void launchFrom(const Bullet& bullet, const char* trigger)
{
    launchTrigger(trigger, bullet.x, bullet.y, std::atan2(bullet.vy, bullet.vx) * 180 / kLaunchPi,
                  bulletPowerFromSpeed(bullet.vx, bullet.vy), bullet.ax, bullet.bx, bullet.owner);
}

void setSpeedAlong(Bullet& bullet, double direction, double speed)
{
    bullet.vx = std::cos(direction) * speed;
    bullet.vy = std::sin(direction) * speed;
}

// An impulse of 0 stands for none: the bullet then keeps its speed, but at least 0.8. A velocity
// of (0.3, 0.4) has the speed 0.5 and leaves at 0.8.
double bounceSpeed(const Bullet& bullet)
{
    if (bullet.definition.bounceImpulse != 0)
        return bullet.definition.bounceImpulse;
    return std::max(std::sqrt(bullet.vx * bullet.vx + bullet.vy * bullet.vy), 0.8);
}

void bounceEffects(Bullet& bullet)
{
    const BulletDef& def = bullet.definition;
    if (def.bounceEmitterName[0] != '\0')
        createEmitter(particleSystemOfType(def.bounceEmitterType), bullet.x, bullet.y,
                      def.bounceEmitterTime, def.bounceEmitterName);
    if (def.bounceTrigger[0] != '\0')
        launchFrom(bullet, def.bounceTrigger);
}

// Moves back along the velocity in twentieths until the probe finds `stopAt` (air for a
// terrain hit, dirt for an air hit), at most one whole velocity.
void backOff(Bullet& bullet, double dt, bool stopInAir)
{
    double t = dt;
    do
    {
        if ((probeMask(bullet.x, bullet.y) == 0) == stopInAir)
            break;
        t -= dt / 20;
        bullet.x -= bullet.vx / 20;
        bullet.y -= bullet.vy / 20;
    } while (t > 0);
}

// The hits are out of line: a flight step stays short for the many steps without one.
[[gnu::noinline]] void hitTerrain(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    // A bullet on its first step has no flight behind it, and backing off could put it behind its
    // launch point.
    if (!bullet.firstStep && dt > 0)
        backOff(bullet, dt, true);
    // When backOff has stopped in air, the dirt that was hit lies about a twentieth of the
    // velocity ahead. Its bits decide how the bullet bounces.
    const double aheadX = bullet.x + bullet.vx / 20;
    const double aheadY = bullet.y + bullet.vy / 20;
    const uint8_t m = uint8_t(probeMask(aheadX, aheadY));
    if (m & kGlueBit)
        bullet.bouncesLeft = 0;
    const bool rubber = (m & kRubberBit) && !(m & kGlueBit) && !def.bypassBouncyDirt;
    double bounced = 0;
    // A bullet that will bounce, or that collides outside, is put on the surface first: to the
    // middle of its cell (12.8 becomes 12.5), then one unit at right angles to the surface
    // direction. Whether that brought a bouncing bullet clear of the dirt is checked further down.
    if (def.collisionLocation == 1 || bullet.bouncesLeft > 0 || rubber)
    {
        bullet.x = std::trunc(bullet.x) + 0.5;
        bullet.y = std::trunc(bullet.y) + 0.5;
        const SurfaceBounce hit = bounceOffSurface(bullet.x, bullet.y, bullet.vx, bullet.vy);
        const double surface = hit.surface;
        bounced = hit.direction;
        bullet.x += std::cos(surface + 1.570795);
        bullet.y += std::sin(surface + 1.570795);
        if ((m & kRubberBit) && !(m & kGlueBit))
        {
            if (!def.bypassBouncyDirt)
                playSample(rubberBulletSample);
        }
        else if (def.bounceSoundOn && bullet.bouncesLeft > 0)
            playSample(def.bounceSound);
    }
    // The flight ends here. For a bullet that collides inside, a twentieth of the velocity onwards
    // undoes the last backward move, so the explosion starts at the dirt that was hit and not in
    // the air before it.
    if (bullet.bouncesLeft <= 0 && !rubber)
    {
        bullet.state = 2;
        bullet.x += bullet.vx / 20;
        bullet.y += bullet.vy / 20;
        return;
    }
    // Still in dirt after the push off the surface, the bullet explodes instead of flying on.
    bullet.state = probeMask(bullet.x, bullet.y) != 0 ? 2 : 1;
    const double speed = std::sqrt(bullet.vx * bullet.vx + bullet.vy * bullet.vy);
    if (rubber)
    {
        // Rubber bounces use up none of bouncesLeft, so two other limits end them: a halved speed
        // under 0.5 (0.9 gives 0.45) and the 21st bounce.
        setSpeedAlong(bullet, bounced, 0.5 * speed);
        if (0.5 * speed < 0.5)
            bullet.state = 2;
        if (++bullet.rubberBounces > 20)
            bullet.state = 2;
        return;
    }
    --bullet.bouncesLeft;
    setSpeedAlong(bullet, bounced, bounceSpeed(bullet));
    if (bullet.state == 1)
        bounceEffects(bullet);
}

// Ends a bullet that travels through dirt and has come out into air. It backs off until it finds
// dirt again and goes a twentieth of the velocity forward, so it explodes just past the surface;
// there is no bounce. The clamps hold the point within the field on the sides it may not leave.
[[gnu::noinline]] void hitAir(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    if (dt > 0)
        backOff(bullet, dt, false);
    bullet.x += bullet.vx / 20;
    bullet.y += bullet.vy / 20;
    if (!def.bypassSides)
        bullet.x = std::clamp(bullet.x, 0.0, double(terrain.m_width));
    if (!def.bypassBottom)
        bullet.y = std::clamp(bullet.y, 0.0, double(terrain.m_height));
    bullet.state = 2;
}

// Every tank is tested, the owner's included; a result of 2 asks for the explosion, other results
// leave the state alone.
void testTanks(Bullet& bullet)
{
    if (bullet.definition.bypassTanks)
        return;
    for (int32_t index = 0; index < tankCount(); ++index)
        if (const Tank* tank = tankByIndex(index))
            if (Tank::DeflectProjectile(*tank, bullet.x, bullet.y) == 2)
                bullet.state = 2;
}

// Inline, as every flight step runs it; the hits it finds are out of line.
[[gnu::always_inline]] inline void edgesAndCollisions(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    const double width = terrain.m_width;
    const double height = terrain.m_height;
    // Out at the sides no dirt or tank is tested. The bullet gets state 0, which asks for no
    // explosion, unless it bypasses the sides; even then it ends once it is also below an enforced
    // bottom.
    if (bullet.x < 0 || bullet.x >= width)
    {
        if (!def.bypassSides || (bullet.y >= height && !def.bypassBottom))
            bullet.state = 0;
        return;
    }
    if (bullet.y >= height)
    {
        if (bullet.bouncesLeft > 0)
        {
            bullet.y = height - 1;
            --bullet.bouncesLeft;
            // The negative fabs points the bounce upwards: (3, 4) leaves as (3, -4), at the speed
            // 5 if there is no impulse.
            setSpeedAlong(bullet, std::atan2(-std::fabs(bullet.vy), bullet.vx),
                          bounceSpeed(bullet));
            if (bullet.state == 1)
                bounceEffects(bullet);
            if (def.bounceSoundOn)
                playSample(def.bounceSound);
        }
        else if (!def.bypassBottom)
        {
            bullet.state = 2;
            bullet.y = height - 1;
        }
        return;
    }
    // A bullet without downward gravity that is level or rising at the top is taken as lost and
    // ends without asking for an explosion. With downward gravity it may leave the top and fall
    // back in.
    if (def.gravityMode != kGravityDown && bullet.y <= 0 && bullet.vy <= 0)
    {
        if (!def.offscreenOverride)
            bullet.state = 0;
        return;
    }
    // At or above the ceiling row the bullet passes through dirt and tanks alike.
    if (bullet.y <= def.ceiling)
        return;
    // Here 0 <= x < width and y < height: only a row above the field needs the nearest one.
    const int32_t column = int32_t(bullet.x);
    const bool dirt = (bullet.y >= 0 ? terrain.FieldMask(column, int32_t(bullet.y))
                                     : terrain.ClampedMask(column, truncateToInt32(bullet.y))) != 0;
    if (def.collisionMethod == kHitTerrain && dirt && bullet.state == 1)
        hitTerrain(bullet, dt);
    else if (def.collisionMethod == kHitAir && !dirt && bullet.state == 1)
        hitAir(bullet, dt);
    // Tanks are tested where the bullet stands after a hit or bounce, and also for kHitNothing,
    // which ignores dirt and air.
    testTanks(bullet);
}

// Makes a bullet drop, or rise with upward gravity, onto a tank whose column it crosses. Within 3
// units of another tank's x (97 to 103 for a tank at 100) each step halves vx and removes motion
// against the gravity. The owner's tank is passed over.
void dropRise(Bullet& bullet)
{
    const BulletDef& def = bullet.definition;
    for (int32_t index = 0; index < tankCount(); ++index)
    {
        const Tank* tank = tankByIndex(index);
        if (index == bullet.owner || !tank || bullet.x < tank->x - 3 || bullet.x > tank->x + 3)
            continue;
        bullet.vx *= 0.5;
        if (def.gravityMode == kGravityDown && bullet.vy < 0)
            bullet.vy = 0;
        if (def.gravityMode == kGravityUp && bullet.vy > 0)
            bullet.vy = 0;
        if (def.dropRiseDetonationOn)
        {
            launchFrom(bullet, def.dropRiseDetonationTrigger);
            bullet.state = 0;
        }
        // Pending until played, so the sound is heard once per bullet although a tank may be in
        // reach for many steps.
        if (def.dropRiseSoundOn && bullet.dropRiseSoundPending)
        {
            playSample(def.dropRiseSound);
            bullet.dropRiseSoundPending = 0;
        }
    }
}

void proximity(Bullet& bullet)
{
    const BulletDef& def = bullet.definition;
    for (int32_t index = 0; index < tankCount(); ++index)
    {
        const Tank* tank = tankByIndex(index);
        if (!tank || (index == bullet.owner && !def.proximityAllTanks))
            continue;
        const double dx = tank->x - bullet.x;
        const double dy = tank->y - bullet.y;
        if (std::sqrt(dx * dx + dy * dy) <= def.proximityDistance)
        {
            launchFrom(bullet, def.proximityTrigger);
            bullet.state = 0;
        }
    }
}

// Fills homingTargets with the places of the other bullets of the named definition, or of the
// tanks the mode asks for. The bullet leaves itself out by address, not by name, so bullets of one
// definition can chase each other.
void gatherHomingTargets(const Bullet& bullet)
{
    const BulletDef& def = bullet.definition;
    homingTargets.clear();
    if (def.homingTargetMode == kHomeBulletObject)
    {
        for (const Bullet& other : bullets)
            if (&other != &bullet && std::strcmp(other.definition.name, def.homingObjectName) == 0)
                homingTargets.push_back({other.x, other.y});
        return;
    }
    for (int32_t index = 0; index < tankCount(); ++index)
    {
        const Tank* tank = tankByIndex(index);
        const bool own = index == bullet.owner;
        const bool wanted = def.homingTargetMode == kHomeAllTanks ||
                            (def.homingTargetMode == kHomeEnemyTank && !own) ||
                            (def.homingTargetMode == kHomeSourceTank && own);
        if (tank && wanted)
            homingTargets.push_back({tank->x, tank->y});
    }
}

void homing(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    gatherHomingTargets(bullet);
    if (homingTargets.empty())
        return;
    const auto distance = [&](const TrailPoint& target)
    { return std::hypot(target.x - bullet.x, target.y - bullet.y); };
    if (def.homingSelection == 0)
    {
        const auto nearest = std::min_element(homingTargets.begin(), homingTargets.end(),
                                              [&](const TrailPoint& a, const TrailPoint& b)
                                              { return distance(a) < distance(b); });
        // Copied first, because assign must not be given a reference into the vector it
        // overwrites.
        const TrailPoint kept = *nearest;
        homingTargets.assign(1, kept);
    }
    // The acceleration changes the velocity first, and the new velocity then changes the
    // magnitude: acceleration 2, velocity 1 and magnitude 0 give velocity 2 and magnitude 1 after
    // a step of 0.5 seconds. This goes on while the targets are out of reach, but not when there
    // are none.
    bullet.homingMagnitudeVelocity += def.homingMagnitudeAcceleration * dt;
    bullet.homingMagnitude += bullet.homingMagnitudeVelocity * dt;
    if (def.homingMinimumOn)
        bullet.homingMagnitude = std::max(bullet.homingMagnitude, def.homingMinimum);
    if (def.homingMaximumOn)
        bullet.homingMagnitude = std::min(bullet.homingMagnitude, def.homingMaximum);
    // Every target in reach pulls with the full magnitude, near or far; a negative magnitude
    // pushes the bullet away.
    for (const TrailPoint& target : homingTargets)
    {
        if (distance(target) > def.homingDistance)
            continue;
        const double a = std::atan2(target.y - bullet.y, target.x - bullet.x);
        bullet.vx += std::cos(a) * bullet.homingMagnitude * dt;
        bullet.vy += std::sin(a) * bullet.homingMagnitude * dt;
    }
}

// The clock's whole periods become frames; a period that is not a positive finite number
// never advances (a negative one would never be worked off).
void advanceFrames(double& clock, int32_t& frame, double speed, int32_t count, double dt)
{
    clock += dt;
    if (!(speed > 0) || !std::isfinite(speed))
        return;
    const double period = (1000 / speed) / 1000;
    if (!(period > 0) || clock <= period)
        return;
    // Worked out in one go, as a loop would run long for a tiny period. With a period of 0.25, a
    // clock of 0.6 gives 2 periods and keeps 0.1; a clock of exactly 0.5 gives only 1 and keeps
    // 0.25.
    double periods = std::floor(clock / period);
    if (clock - periods * period <= 0)
        periods -= 1; // only a clock that exceeds a period advances
    clock -= periods * period;
    // The sum stays a double until it is wrapped, as periods may be beyond int32. Frame 3 of 4
    // advanced by 2 becomes 1.
    if (count > 0)
        frame = int32_t(std::fmod(double(frame) + periods, double(count)));
}

// Adds trail points by time, so their number does not hang on the step rate: from a clock at 0, a
// step of 0.02 seconds adds 2 points and carries about 0.0046 over. Points added within one step
// share one position.
void advanceTrail(Bullet& bullet, double dt)
{
    const int32_t length = bullet.definition.trailLength;
    bullet.trailClock += dt;
    while (bullet.trailClock > kTrailPeriod)
    {
        bullet.trailClock -= kTrailPeriod;
        bullet.trail.push(bullet.x, bullet.y, length);
    }
}

// Blends a line of colour 0, 0, 0 along one segment of the trail into the terrain's own image, so
// the mark does not go with the bullet. The two calls at the end cover the same segment on the
// playfield.
void dimTrail(Bullet& bullet)
{
    const BulletDef& def = bullet.definition;
    // At least 1, so that last - 1 is not negative for a bullet without a trail.
    const int32_t last = std::max(def.trailLength, 1);
    const TrailPoint& from = bullet.trail.at(last - 1);
    const TrailPoint& to = bullet.trail.at(last);
    if (terrain.m_image.pixels)
    {
        const Rect clip{0, 0, terrain.m_width - 1, terrain.m_height - 1};
        blendWideLine(terrain.m_image.format, terrain.m_image.pixels, terrain.m_image.pitch, clip,
                      bullet.dimTrail, truncateToInt32(from.x), truncateToInt32(from.y),
                      truncateToInt32(to.x), truncateToInt32(to.y), def.drawSize, 0, 0, 0,
                      uint8_t(def.dimTrailLevel));
    }
    const int32_t left = std::min(truncateToInt32(from.x), truncateToInt32(to.x));
    const int32_t top = std::min(truncateToInt32(from.y), truncateToInt32(to.y));
    // The distance is taken in 64 bits: two int32 ends can lie further apart than an int32 holds.
    const int64_t width =
        std::llabs(int64_t(truncateToInt32(to.x)) - truncateToInt32(from.x)) + def.drawSize + 1;
    const int64_t height =
        std::llabs(int64_t(truncateToInt32(to.y)) - truncateToInt32(from.y)) + def.drawSize + 1;
    restorePlayfieldRect(left, clampToInt32(width), top, clampToInt32(height));
    reportBox(PlayfieldRect, screenGrid, from.x, from.y, to.x, to.y, def.drawSize + 1);
}

void repeat(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    runRepeatClock(bullet.repeatClock, def.repeatTime, dt, def.name, repeatCapLogged,
                   [&] { launchFrom(bullet, def.repeatTrigger); });
}

// The stages below are out of line: a plain shell's step then keeps to a short function.
struct Velocity
{
    double vx, vy;
};

// The velocity after drag m against it; returned whole, so that the step keeps its velocity in
// registers.
[[gnu::noinline]] Velocity dragged(double vx, double vy, double m)
{
    // Both signs turned give the direction opposite to the flight. The loss is a fixed amount, not
    // a share of the speed: (3, 4) with m = 1 becomes (2.4, 3.2).
    const double a = std::atan2(-vy, -vx);
    return {vx + std::cos(a) * m, vy + std::sin(a) * m};
}

// Runs after the move, so reach is measured from the new place, and before edgesAndCollisions,
// which sees the changed velocity and state. The order inside counts too: dropRise and homing can
// change vy before the vertical test reads it.
[[gnu::noinline]] void steer(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    if (def.dropRiseOn || def.dropRiseDetonationOn)
        dropRise(bullet);
    if (def.proximityOn)
        proximity(bullet);
    if (def.homingOn)
        homing(bullet, dt);
    if (def.verticalTriggerOn)
    {
        const double m = def.verticalMagnitude;
        // The sign of the magnitude picks the direction: 3 goes off when falling at 3 or faster,
        // -3 only when rising faster than 3.
        if ((m >= 0 && bullet.vy >= m) || (m < 0 && bullet.vy < m))
        {
            launchFrom(bullet, def.verticalTrigger);
            bullet.state = 0;
        }
    }
}

[[gnu::noinline]] void advanceLooks(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    if (def.dimTrailLevel != 0)
        dimTrail(bullet);
    if (def.animationOn)
        advanceFrames(bullet.animationClock, bullet.animationFrame, def.animationSpeed,
                      def.frameCount, dt);
    if (def.plasmaAnimationOn)
        advanceFrames(bullet.plasmaClock, bullet.plasmaFrame, def.plasmaAnimationSpeed,
                      def.plasmaFrameCount, dt);
}

[[gnu::noinline]] void runClocks(Bullet& bullet, double dt)
{
    const BulletDef& def = bullet.definition;
    if (bullet.state != 2 && def.timedDetonationOn)
    {
        bullet.detonationClock -= dt;
        if (bullet.detonationClock <= 0)
        {
            launchFrom(bullet, def.timedDetonationTrigger);
            bullet.state = 0;
        }
    }
    if (bullet.state != 2 && def.repeatOn)
        repeat(bullet, dt);
}

// Condenses the definition's switches into one word at launch, so a step tests a bit instead of
// reading them all. A switch tested in steer, advanceLooks or runClocks has to be counted in here
// as well, or its stage is skipped for a bullet with no other reason to enter it.
uint32_t stagesOf(const BulletDef& def)
{
    uint32_t stages = 0;
    if (def.drag != 0)
        stages |= kBulletDragStage;
    if (def.dropRiseOn || def.dropRiseDetonationOn || def.proximityOn || def.homingOn ||
        def.verticalTriggerOn)
        stages |= kBulletSteerStage;
    if (def.dimTrailLevel != 0 || def.animationOn || def.plasmaAnimationOn)
        stages |= kBulletLookStage;
    if (def.timedDetonationOn || def.repeatOn)
        stages |= kBulletClockStage;
    return stages;
}

// Bullets lie kilobytes apart: the lines the next one's step reads (its flight state and the
// definition's step keys) are fetched while this one steps, so that a step does not wait for
// each of them in turn.
void prefetchStep(const Bullet& bullet)
{
    const auto* at = reinterpret_cast<const char*>(&bullet);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    const auto* definition = reinterpret_cast<const char*>(&bullet.definition);
    __builtin_prefetch(definition);
}

} // namespace

void* parseBulletDef(BlockReader& block, const char* name)
{
    return parsePartDef(bulletDefs, block, name, readBulletKey);
}

void freeBulletDefs()
{
    bulletDefs.clear();
}

// The inverse of the speed formula in spawnBullet: 12.1 gives 100, and 0 gives -10, which turns
// into 0 again there. A speed of 1.1 would give the power 0, which spawnBullet takes as standing
// still, so it becomes 0.0001.
double bulletPowerFromSpeed(double vx, double vy)
{
    const double power = (std::sqrt(vx * vx + vy * vy) - 1.1) / 0.11;
    return power == 0 ? 0.0001 : power;
}

void launchBullet(double x, double y, double vx, double vy, double ax, double bx, int32_t owner,
                  const BulletDef& definition, Bullet& bullet)
{
    bullet.state = 1;
    bullet.x = x;
    bullet.y = y;
    bullet.vx = vx;
    bullet.vy = vy;
    bullet.owner = owner;
    // Seconds of flight; when they run out stepBullet asks for the explosion, so no bullet flies
    // for ever.
    bullet.life = 60.0;
    bullet.definition = definition;
    bullet.stages = stagesOf(definition);
    bullet.ax = ax;
    bullet.bx = bx;
    bullet.trailClock = 0;
    bullet.trail.fill(x, y);
    bullet.animationClock = 0;
    bullet.animationFrame = 0;
    // The keys are sized before dimTrail is given their address; resizing them later could leave
    // that address stale.
    bullet.dimTrailKeys.assign(kBulletTrailPoints, 0);
    bullet.dimTrail = {kBulletTrailPoints, 0, bullet.dimTrailKeys.data()};
    bullet.bouncesLeft = definition.bounceCount;
    bullet.emitter = nullptr;
    if (definition.emitterName[0] != '\0')
        bullet.emitter = createEmitter(particleSystemOfType(definition.emitterType), x, y, 0,
                                       definition.emitterName);
    bullet.dropRiseSoundPending = definition.dropRiseSoundOn;
    bullet.firstStep = 1;
    bullet.detonationClock = definition.timedDetonationTime;
    bullet.rubberBounces = 0;
    bullet.repeatClock = definition.repeatTime;
    bullet.plasmaClock = 0;
    bullet.plasmaFrame = 0;
    bullet.homingMagnitude = definition.homingMagnitude;
    bullet.homingMagnitudeVelocity = definition.homingMagnitudeVelocity;
    bullet.plasmaFaultLogged = 0;
}

void spawnBullet(int32_t owner, double x, double y, double angle, double power, double ax,
                 double bx, const BulletDef& definition)
{
    sanitizeSpawnValues(definition.name, x, y, angle, power, ax, bx);
    const double radians = angle / 180 * kLaunchPi;
    // Any power but 0 adds a base speed of 1.1, so 100 gives 12.1; a power of 0 stands still.
    const double speed = power == 0 ? 0 : power * 0.11 + 1.1;
    // Appending to a std::list leaves iterators and references valid, so a bullet can be spawned
    // in the middle of the walk, which then still reaches it in the same round.
    Bullet& bullet = bullets.emplace_back();
    launchBullet(x, y, std::cos(radians) * speed, std::sin(radians) * speed, ax, bx, owner,
                 definition, bullet);
    if (definition.soundOn)
        playSample(definition.sound);
}

void spawnBulletPart(const void* definition, const SpawnRequest& request)
{
    spawnBullet(request.tank, request.x, request.y, request.angle, request.power, request.ax,
                request.bx, *static_cast<const BulletDef*>(definition));
}

namespace {

// One flight step. Inline in the walk: with the stages a plain shell skips out of line, what is
// left is short enough that a call per bullet would be a good part of it.
[[gnu::always_inline]] inline void stepBullet(Bullet& bullet, double dt)
{
    if (bullet.state != 1)
        return;
    const BulletDef& def = bullet.definition;
    // The velocity stays in registers until it is stored whole: a read of both halves right
    // after two separate stores would wait for them to reach the cache.
    double vx = bullet.vx;
    double vy = bullet.vy;
    // The velocity is updated before the position, and 5.4 is its change per second: a step of
    // 0.02 seconds adds 0.108 to vy.
    if (def.gravityMode == kGravityDown)
        vy += 5.4 * dt;
    else if (def.gravityMode == kGravityUp)
        vy -= 5.4 * dt;
    // Wind moves only bullets that collide with terrain; a wind of 10 adds 0.2 to vx each second.
    if (!def.windResistance && def.collisionMethod == kHitTerrain)
        vx += battleWind.wind * 0.02 * dt;
    if (bullet.stages & kBulletDragStage)
    {
        const Velocity velocity = dragged(vx, vy, def.drag * dt);
        vx = velocity.vx;
        vy = velocity.vy;
    }
    // From here on steer, the hits and launchFrom read the velocity from the bullet, so it has to
    // be stored before them.
    bullet.vx = vx;
    bullet.vy = vy;
    // Velocities are distances per fiftieth of a second: with dt = 0.02 the bullet moves by (vx,
    // vy).
    bullet.x += dt * 50 * vx;
    bullet.y += dt * 50 * vy;
    if (bullet.stages & kBulletSteerStage)
        steer(bullet, dt);
    edgesAndCollisions(bullet, dt);
    bullet.life -= dt;
    if (bullet.life <= 0)
        bullet.state = 2;
    // Hits, tanks, the bottom and the end of life only ask for the explosion; it is launched here,
    // once, from the position they left.
    if (bullet.state == 2)
    {
        launchFrom(bullet, def.explosionTrigger);
        bullet.state = 0;
    }
    // The trail moves on first, because dimTrail in advanceLooks reads its points.
    advanceTrail(bullet, dt);
    if (bullet.stages & kBulletLookStage)
        advanceLooks(bullet, dt);
    if (bullet.emitter)
    {
        bullet.emitter->x = bullet.x;
        bullet.emitter->y = bullet.y;
    }
    if (bullet.stages & kBulletClockStage)
        runClocks(bullet, dt);
    if (bullet.state == 0 && bullet.emitter)
    {
        // Has to happen before updateAllBullets drops the bullet and with it the pointer; the null
        // keeps a later clearAllBullets from destroying the emitter twice.
        destroyEmitter(bullet.emitter);
        bullet.emitter = nullptr;
    }
    bullet.firstStep = 0;
}

} // namespace

void updateBullet(Bullet& bullet, double dt)
{
    stepBullet(bullet, dt);
}

void updateAllBullets()
{
    // Ended bullets stay in the list for the rest of the walk (homing may look at them); the
    // list is walked a second time only when one ended.
    bool anyEnded = false;
    for (currentBullet = bullets.begin(); currentBullet != bullets.end(); ++currentBullet)
    {
        if (const auto next = std::next(currentBullet); next != bullets.end())
            prefetchStep(*next);
        stepBullet(*currentBullet, stepSeconds);
        anyEnded = anyEnded || currentBullet->state == 0;
    }
    // Removal waits for the end of the walk, since erasing the current bullet would invalidate the
    // iterator the walk goes on from.
    if (anyEnded)
        bullets.remove_if([](const Bullet& bullet) { return bullet.state == 0; });
    currentBullet = bullets.end();
}

bool anyBulletActive()
{
    return !bullets.empty();
}

// Turns the flight direction into a rotation from 0 to 359 degrees: flying up (-90) gives 0, right
// (0) gives 270 and down (90) gives 180. A frame drawn pointing up thus needs no turn when the
// bullet rises.
int32_t bulletFrameTurn(double vx, double vy)
{
    const int32_t direction = truncateToInt32(std::atan2(vy, vx) * 180 / kLaunchPi);
    return ((270 - direction) % 360 + 360) % 360;
}

void drawBullet(Bullet& bullet, uint8_t* target, int32_t pitch)
{
    if (bullet.state != 1 || !currentPixelFormat)
        return;
    const BulletDef& def = bullet.definition;
    aimRasterTarget(target, pitch);
    const int32_t x = truncateToInt32(bullet.x);
    const int32_t y = truncateToInt32(bullet.y);
    if (def.drawMethod == kBulletPixel)
        drawPartSquare(bullet.x, bullet.y, def.drawSize, def.drawColour, target, pitch);
    else if (def.drawMethod == kBulletTrail)
        drawPartTrail(bullet.trail, def.trailLength, def.drawSize, def.drawColour, trailRing,
                      target, pitch);
    if (!def.animationOn)
        return;
    const Image* frame = currentFrame(def.frames, def.frameCount, bullet.animationFrame);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    if (def.rotateAnimation)
    {
        const int32_t turn = bulletFrameTurn(bullet.vx, bullet.vy);
        if (def.blendAnimation)
            frame->BlitRotatedAlpha(target, pitch, x, y, turn, PlayfieldRect);
        else
            frame->BlitRotated(turn, PlayfieldRect, target, pitch, x, y);
        // The diagonal covers the frame at each angle: 30 by 40 gives 50, and the box reaches that
        // far from the bullet to all sides. The animation offsets play no part when the frame
        // rotates.
        const int32_t d = truncateToInt32(
            std::sqrt(double(frame->width) * frame->width + double(frame->height) * frame->height));
        reportBox(PlayfieldRect, screenGrid, double(x) - d, double(y) - d, double(x) + d,
                  double(y) + d, 1);
        return;
    }
    // The offset is subtracted, so it names the point of the frame that lies on the bullet: x 100
    // with the offset 10 starts the frame at 90. The 64-bit difference keeps an extreme offset
    // from overflowing.
    const int32_t drawX = clampToInt32(int64_t(x) - def.animationXOffset);
    const int32_t drawY = clampToInt32(int64_t(y) - def.animationYOffset);
    if (def.blendAnimation)
        frame->BlendClipped(target, pitch, drawX, drawY, PlayfieldRect);
    else
        frame->BlitMaskedClipped(target, pitch, drawX, drawY, PlayfieldRect, currentPixelFormat);
    addDirtyImage(*frame, PlayfieldRect, screenGrid, drawX, drawY);
}

void drawAllBullets(int32_t layer, uint8_t* target, int32_t pitch)
{
    for (Bullet& bullet : bullets)
        if (bullet.definition.drawLayer == layer)
            drawBullet(bullet, target, pitch);
}

void drawBulletPlasma(Bullet& bullet, PlasmaLayer& layer)
{
    const BulletDef& def = bullet.definition;
    const Image* image = nullptr;
    if (def.plasmaAnimationOn)
        image = currentFrame(def.plasmaFrames, def.plasmaFrameCount, bullet.plasmaFrame);
    else if (def.animationOn)
        image = currentFrame(def.frames, def.frameCount, bullet.animationFrame);
    // Only 8-bit frames can be stamped, so an ordinary frame converted to another depth is
    // refused. The flag limits this to one log line per bullet, which would otherwise come with
    // every stamping.
    if (!image || image->format.bitsPerPixel != 8)
    {
        if (!bullet.plasmaFaultLogged)
            logMessage(image ? "plasma of bullet %s: only 8-bit frames stamp a plasma layer\n"
                             : "plasma requested by bullet config, but no image found to blit "
                               "(%s)\n",
                       def.name);
        bullet.plasmaFaultLogged = 1;
        return;
    }
    const int32_t w = image->width;
    const int32_t h = image->height;
    if (def.trailLength <= 0)
    {
        layer.StampTransparent(*image, truncateToInt32(bullet.x) - w / 2,
                               truncateToInt32(bullet.y) - h / 2);
        return;
    }
    // A fast bullet with a small frame needs more stamps to close the gaps: a velocity of (12, 5),
    // a multiplier of 3 and a 16 by 16 frame reach 12 * 4 / 16 = 3, which makes 5 stamps. The 1
    // avoids a division by 0.
    const double reach = std::max(std::fabs(bullet.vx), std::fabs(bullet.vy)) *
                         (def.plasmaTrailMultiplier + 1) / std::max(std::max(w, h), 1);
    const int32_t n = truncateToInt32(reach);
    // From 99 on the count is kBulletTrailPoints; testing that first also keeps n + 2 from
    // overflowing. A strongly negative multiplier brings the count to 0.
    const int32_t stamps = n >= 99 ? kBulletTrailPoints : std::max(n + 2, 0);
    for (int32_t k = 0; k < stamps; ++k)
    {
        const TrailPoint& point = bullet.trail.at(k);
        layer.StampTransparent(*image, truncateToInt32(point.x - def.animationXOffset) - w / 2,
                               truncateToInt32(point.y - def.animationYOffset) - h / 2);
    }
}

namespace {

void stampMode(int32_t mode, PlasmaLayer& layer)
{
    for (Bullet& bullet : bullets)
        if (bullet.definition.plasmaOn && bullet.definition.plasmaMode == mode)
            drawBulletPlasma(bullet, layer);
}

} // namespace

void stampBulletsIntoFireLayer()
{
    stampMode(kPlasmaFire, fireLayer);
}

void stampBulletsIntoGasLayer()
{
    stampMode(kPlasmaGas, gasLayer);
}

void stampBulletsIntoFogLayer()
{
    stampMode(kPlasmaFog, fogLayer);
}

void clearAllBullets()
{
    // The bullets hold the pointers to their emitters, so these are destroyed before the list is
    // cleared.
    for (Bullet& bullet : bullets)
        destroyEmitter(bullet.emitter);
    bullets.clear();
    currentBullet = bullets.end();
}

void resetBullets()
{
    clearAllBullets();
    trailRing.reset(kTrailRingEntries);
    repeatCapLogged = false;
    // Loaded once and kept over later resets; after a load that gives -1 the next reset tries
    // again.
    if (rubberBulletSample == -1)
        rubberBulletSample = cp_loadWave("sfx\\rubberbullet.wav");
}

void freeBulletResources()
{
    clearAllBullets();
    // Sounds are stopped first, so that the sample is not freed while it plays.
    stopAllSounds();
    if (rubberBulletSample >= 0)
        freeSample(rubberBulletSample);
    rubberBulletSample = -1;
}
