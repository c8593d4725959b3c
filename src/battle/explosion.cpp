/*
 * Plays out circular blasts, from the keys of a definition to the last ring on screen.
 * parseExplosionDef fills and bounds an ExplosionDef, and spawnExplosion copies it into a new
 * Explosion whose ring count and delay are scaled by the size setting. updateAllExplosions turns
 * time into fixed frames; in each, runFrame moves one index that colours rings and, after the
 * delay, another that clears them. Digging, charring and tank hits follow the drawing index.
 * Drawing only reads the rings, so it does not have to keep step with the updates.
 */
#include "src/battle/explosion.h"

#include "engine/frame.h"
#include "engine/image.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/dirtfall.h"
#include "src/battle/fieldraster.h"
#include "src/battle/netrandom.h"
#include "src/battle/partsection.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"
#include "src/settings/gamesettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::deque<ExplosionDef> explosionDefs;
std::vector<std::unique_ptr<Explosion>> explosions;

namespace {

// These are positions in gameOptionRows, so they must follow any change to the order of that
// table.
constexpr int32_t kSizeOptionRow = 1;
constexpr int32_t kKickOptionRow = 2;

int32_t sizeSetting()
{
    return gameOptionRows[kSizeOptionRow].value;
}

// Everything after loading relies on a direction of exactly 1 or -1: runFrame adds it to an index
// until the index equals its end, and with 0 the explosion would never finish. A definition that
// lacks the key still holds 0 and is caught here too.
int32_t direction(BlockReader& block, int32_t given, const char* key)
{
    if (given == 1 || given == -1)
        return given;
    block.fault("%s must be EXPLOSION_IN or EXPLOSION_OUT: EXPLOSION_OUT is used", key);
    return 1;
}

// Runs once all keys are read, since it judges final values, including those left at 0 because
// their key was absent. Only the upper end of the erase delay is bounded; a negative one passes
// and lets erasing start on the very first frame.
void checkDefinition(BlockReader& block, ExplosionDef& def)
{
    boundBlastRadius(block, def.radius);
    if (def.radius > kMaxExplosionRadius)
    {
        block.fault("RADIUS: %d is over %d: %d is used", def.radius, kMaxExplosionRadius,
                    kMaxExplosionRadius);
        def.radius = kMaxExplosionRadius;
    }
    if (def.eraseDelay > kMaxEraseDelay)
    {
        block.fault("ERASE_DELAY: %d is over %d: %d is used", def.eraseDelay, kMaxEraseDelay,
                    kMaxEraseDelay);
        def.eraseDelay = kMaxEraseDelay;
    }
    def.drawDirection = direction(block, def.drawDirection, "DRAW_DIRECTION:");
    def.eraseDirection = direction(block, def.eraseDirection, "ERASE_DIRECTION:");
}

constexpr std::initializer_list<EnumWord> kDirections = {{"EXPLOSION_IN", -1},
                                                         {"EXPLOSION_OUT", 1}};

void readKey(BlockReader& block, ExplosionDef& def)
{
    // BlastFields holds references, so a shared key is stored straight into def. A key that
    // neither this call nor the chain below knows is passed over without a fault.
    if (readBlastKey(block, {def.radius, def.damage, def.throwTank, def.throwStyle,
                             def.throwMagnitude, def.throwAngleFlag, def.throwAngle, def.sound}))
        return;
    if (block.keyIs("DOUBLE_UP_FLAG:"))
        def.doubleUp = block.flag();
    else if (block.keyIs("DIRTFALL_FLAG:"))
        def.dirtFall = block.flag();
    else if (block.keyIs("ERASE_TERRAIN_FLAG:"))
        def.eraseTerrain = block.flag();
    else if (block.keyIs("THROW_TANK_ANGLE_SPREAD:"))
        def.throwSpread = block.real();
    else if (block.keyIs("CHAR_TERRAIN_STYLE:"))
        def.charStyle = block.choice({{"ON", 1}, {"OFF", 2}}, 0);
    else if (block.keyIs("CHAR_TERRAIN_AMOUNT:"))
        def.charAmount = block.integer();
    else if (block.keyIs("DRAW_DIRECTION:"))
        def.drawDirection = block.choice(kDirections, def.drawDirection);
    else if (block.keyIs("DRAW_COLOR:"))
        def.drawColour = block.integer();
    else if (block.keyIs("DRAW_COLOR_DIRECTION:"))
        def.colourStep = block.integer();
    else if (block.keyIs("DRAW_COLOR_LENGTH:"))
        def.colourLength = block.integer();
    else if (block.keyIs("ERASE_DIRECTION:"))
        def.eraseDirection = block.choice(kDirections, def.eraseDirection);
    else if (block.keyIs("ERASE_DELAY:"))
        def.eraseDelay = block.integer();
    else if (block.keyIs("ERASE_COLOR:"))
        def.eraseColour = block.integer();
    else if (block.keyIs("RANDOMIZE_ANGLEPOWER_FLAG:"))
        def.randomizeAim = block.flag();
    else if (block.keyIs("OVERRIDE_CONFIG_SIZE:"))
    {
        // The -1 marks a word outside the list: the override then stays off and launch uses the
        // player's size setting.
        const int32_t size = block.choice({{"SMALL", 0}, {"MEDIUM", 1}, {"LARGE", 2}}, -1);
        if (size >= 0)
        {
            def.overrideFlag = 1;
            def.overrideSize = size;
        }
    }
    else if (block.keyIs("PALETTE_IMAGE:"))
        block.images(&def.paletteImage, 1, ImageTarget::ScreenFormat);
    else if (block.keyIs("PALETTE_MASK_IMAGE:"))
        block.images(&def.paletteMaskImage, 1, ImageTarget::ScreenFormat);
}

// Sets every index and counter that runFrame depends on. The definition is copied, so the running
// explosion reads its own values, though the image pointers in the copy still belong to the image
// cache.
void launch(Explosion& e, double x, double y, const ExplosionDef& def)
{
    e.x = x;
    e.y = y;
    e.def = def;
    const int32_t s = def.overrideFlag == 1 ? def.overrideSize : sizeSetting();
    // This one definition is recognised by name and keeps its radius and erase delay as written,
    // whatever the size setting or override says.
    const bool canopy = std::strcmp(def.name, "CanopyErase") == 0;
    // The radius and the delay are bounded at load, so the sums fit.
    e.count = def.radius + (canopy ? 0 : (def.radius / 2) * s);
    // The delay grows with the size only when erasing runs inward, from the outermost ring: a
    // larger blast needs more frames to draw. A delay of 75 at size 1 becomes 75 + 37 = 112
    // frames; the halves are integer divisions.
    e.eraseDelayScaled = def.eraseDelay;
    if (def.eraseDirection == -1 && !canopy)
        e.eraseDelayScaled =
            clampToInt32(int64_t(def.eraseDelay) + int64_t(def.eraseDelay / 2) * s);
    e.timer = 0;
    e.frames = 0;
    e.finished = 0;
    // Each index starts at one end of rings and stops at the other. With a count of 1 both start
    // at their ends, so the first frame is also the last.
    e.drawIndex = def.drawDirection == 1 ? 0 : e.count - 1;
    e.drawEnd = def.drawDirection == 1 ? e.count - 1 : 0;
    e.eraseIndex = def.eraseDirection == 1 ? 0 : e.count - 1;
    e.eraseEnd = def.eraseDirection == 1 ? e.count - 1 : 0;
    e.rings.assign(size_t(e.count), 0);
    e.hitTanks.clear();
    e.charred = 0;
}

// Darkens or lightens the land under the whole blast, once. An amount of 0 or style 0 gives black
// at strength 75, a positive amount black at that strength, and a negative one white: -40 blends
// white at 40. Only the low byte of the amount counts.
void charLand(Explosion& e, int32_t cx, int32_t cy)
{
    const ExplosionDef& def = e.def;
    if (terrain.m_image.pixels)
    {
        aimRaster(terrain.m_image);
        const int32_t radius = e.count + 1;
        if (def.charStyle == 0 || def.charAmount == 0)
            blendFilledCircle(cx, cy, radius, 0, 0, 0, 75);
        else if (def.charAmount > 0)
            blendFilledCircle(cx, cy, radius, 0, 0, 0, uint8_t(def.charAmount & 0xFF));
        else
            blendFilledCircle(cx, cy, radius, 255, 255, 255,
                              uint8_t((-int64_t(def.charAmount)) & 0xFF));
    }
    const int64_t side = 2 * int64_t(e.count) + 4;
    restoreAndReport(int64_t(cx) - e.count, side, int64_t(cy) - e.count - 1, side);
    e.charred = 1;
}

// Palette entries are four bytes apart and the first three are used here. Masking the index lets
// ring values run past 255 while they cycle: 260 reads entry 4.
void paletteColour(const uint8_t* palette, uint32_t index, uint8_t& r, uint8_t& g, uint8_t& b)
{
    const uint8_t* entry = palette + 4 * size_t(index & 0xFF);
    r = entry[0];
    g = entry[1];
    b = entry[2];
}

// Digs or builds one disc for the current step; runFrame calls it after moving drawIndex. Erase
// colour 0 clears the dirt mask, which makes a crater. Any other colour marks the disc as
// generated dirt and also paints it into the land image, so that mask and picture agree.
void growTerrain(const Explosion& e, int32_t cx, int32_t cy)
{
    const ExplosionDef& def = e.def;
    const int32_t r = e.drawIndex - 1;
    const int32_t copies = def.doubleUp == 1 ? 2 : 1;
    if (r >= 0 && terrain.m_dirtMask.pixels)
    {
        const uint8_t value = def.eraseColour == 0 ? 0 : kGeneratedDirt;
        // The raster calls draw on whichever surface was aimed last, so the mask has to be
        // finished before the image is aimed below.
        aimRaster(terrain.m_dirtMask);
        for (int32_t n = 0; n < copies; ++n)
            fillCircle8(r, clampToInt32(int64_t(cx) + n), cy, value);
        if (def.eraseColour != 0 && terrain.m_image.pixels)
        {
            uint8_t red, green, blue;
            paletteColour(currentPalette, uint32_t(def.eraseColour), red, green, blue);
            aimRaster(terrain.m_image);
            for (int32_t n = 0; n < copies; ++n)
                fillCircle(r, clampToInt32(int64_t(cx) + n), cy, red, green, blue);
        }
    }
    // The rectangle leaves room for the second copy one pixel to the right. With drawIndex 5 the
    // disc has radius 4, its twin ends at cx + 5, and the columns reported are cx - 6 to cx + 5.
    const int64_t side = 2 * int64_t(e.drawIndex) + 2;
    restoreAndReport(int64_t(cx) - e.drawIndex - 1, side, int64_t(cy) - e.drawIndex - 1, side);
}

bool alreadyHit(const Explosion& e, int32_t index)
{
    return std::find(e.hitTanks.begin(), e.hitTanks.end(), index) != e.hitTanks.end();
}

// Runs every frame, but a tank is handled only in the first frame in which the drawing index comes
// within 14 pixels of its centre distance. A tank 40 pixels away is hit once drawIndex is 26.
void hitTanks(Explosion& e, int32_t cx, int32_t cy)
{
    const ExplosionDef& def = e.def;
    // By index: scoring looks tanks up by index inside this walk.
    for (int32_t i = 0; i < tankCount(); ++i)
    {
        Tank* tank = tankByIndex(i);
        if (!tank)
            continue;
        const int64_t d = blastDistance(cx, cy, *tank);
        if (d - 14 > e.drawIndex || alreadyHit(e, i))
            continue;
        // The tank is recorded before scoring and whatever the points come to, so a hit worth 0 is
        // not tried again next frame.
        e.hitTanks.push_back(i);
        const int32_t points = blastPoints(def.damage, e.count, d);
        awardHitPoints(points, i);
        if (def.throwTank == 1)
        {
            double angle;
            if (def.throwAngleFlag == 1)
            {
                // The spread is drawn in thousandths of a degree because netRandom takes a whole
                // number. With angle 90 and spread 20, a draw of 5000 gives 90 - 10 + 5 = 85.
                const int64_t spread = int64_t(truncateToInt32(def.throwSpread)) * 1000;
                angle = def.throwAngle - def.throwSpread * 0.5 +
                        netRandom(uint32_t(spread), "explosion", 310) / 1000.0;
            }
            else
                angle = throwAngleAwayFrom(cx, cy, *tank);
            tank->Throw(angle, throwForce(def.throwStyle, def.throwMagnitude, points));
        }
        if (def.randomizeAim == 1)
        {
            tank->m_barrelAngle = netRandom(359, "explosion", 352);
            // Adding 1 keeps a draw of 0 from leaving the tank without power.
            tank->m_power = netRandom(99, "explosion", 353) + 1;
        }
    }
}

// Advances the explosion by one frame. The order matters: existing rings change colour before the
// new one is added, so a new ring shows its starting colour first, and tanks are tested against
// the index after it has moved.
void runFrame(Explosion& e)
{
    const ExplosionDef& def = e.def;
    const int32_t cx = truncateToInt32(e.x), cy = truncateToInt32(e.y);
    // Both indices were at their ends when the frame began. The rest of the frame still runs,
    // which gives charring and hits their last chance.
    if (e.drawIndex == e.drawEnd && e.eraseIndex == e.eraseEnd)
    {
        if (def.dirtFall == 1)
            markDirtFallZone(
                clampToInt32(int64_t(cx) - e.count), clampToInt32(int64_t(cy) - e.count),
                clampToInt32(int64_t(cx) + e.count), clampToInt32(int64_t(cy) + e.count));
        e.finished = 1;
    }
    // A ring steps through colourLength colours and starts over: colour 10, step 2 and length 3
    // give 10, 12, 14, 10. The test is for equality, so the end has to be computed with the same
    // unsigned wrapping as the steps.
    const uint32_t step = uint32_t(def.colourStep);
    const uint32_t cycleEnd = uint32_t(def.drawColour) + uint32_t(def.colourLength) * step;
    for (uint32_t& ring : e.rings)
        if (ring != 0)
        {
            ring += step;
            if (ring == cycleEnd)
                ring = uint32_t(def.drawColour);
        }
    // Outward drawing chars when the index arrives at the last ring, inward drawing on the first
    // frame. Style 1 always chars, style 2 does not, and style 0 chars only if the dirt is not set
    // to fall.
    if (e.charred == 0 && e.drawIndex == e.count - 1 &&
        (def.charStyle == 1 || (def.charStyle == 0 && def.dirtFall == 0)))
        charLand(e, cx, cy);
    // The ring is coloured before the index moves, so the one at drawEnd itself stays empty; the
    // erasing step below stops short of its end in the same way.
    if (e.drawIndex != e.drawEnd)
    {
        e.rings[size_t(e.drawIndex)] = uint32_t(def.drawColour);
        e.drawIndex += def.drawDirection;
        if (def.eraseTerrain == 1)
            growTerrain(e, cx, cy);
    }
    // The comparison is strict: with a delay of 10 the first ring is cleared in the twelfth frame,
    // when frames is 11.
    if (e.frames > e.eraseDelayScaled && e.eraseIndex != e.eraseEnd)
    {
        e.rings[size_t(e.eraseIndex)] = 0;
        e.eraseIndex += def.eraseDirection;
    }
    hitTanks(e, cx, cy);
    e.frames += 1;
}

} // namespace

// Only the word SCALED gives throw style 0; another word gives 1, the fixed magnitude. If the key
// is absent the field keeps its default, which for an explosion is 0 and so also scaled.
bool readBlastKey(BlockReader& block, const BlastFields& fields)
{
    if (block.keyIs("RADIUS:"))
        fields.radius = block.integer();
    else if (block.keyIs("DAMAGE:"))
        fields.damage = block.integer();
    else if (block.keyIs("THROW_TANK_FLAG:"))
        fields.throwTank = block.flag();
    else if (block.keyIs("THROW_TANK_STYLE:"))
        fields.throwStyle = block.choice({{"SCALED", 0}}, 1);
    else if (block.keyIs("THROW_TANK_MAGNITUDE:"))
        fields.throwMagnitude = block.real();
    else if (block.keyIs("THROW_TANK_ANGLE_FLAG:"))
        fields.throwAngleFlag = block.flag();
    else if (block.keyIs("THROW_TANK_ANGLE:"))
        fields.throwAngle = block.real();
    else if (block.keyIs("SOUND_EFFECT:"))
        fields.sound = block.sound();
    else
        return false;
    return true;
}

void boundBlastRadius(BlockReader& block, int32_t& radius)
{
    if (radius >= 1)
        return;
    block.fault("RADIUS: %d is below 1: 1 is used", radius);
    radius = 1;
}

// Works in doubles so that widely separated centres cannot overflow, then drops the fraction: 30
// across and 40 down give 50, and 14.9 gives 14.
int64_t blastDistance(int32_t cx, int32_t cy, const Tank& tank)
{
    const double dx = double(cx) - double(truncateToInt32(tank.m_centreX));
    const double dy = double(cy) - double(truncateToInt32(tank.m_centreY));
    return int64_t(std::trunc(std::sqrt(dx * dx + dy * dy)));
}

// The first 15 pixels cost nothing. Damage 100 with reach 50 at distance 40 gives 100 * (50 - 25)
// / 50 = 50. Past reach + 15 the result turns negative, so the caller must test the distance
// first, as hitTanks does.
int32_t blastPoints(int32_t damage, int32_t reach, int64_t distance)
{
    const int64_t falloff = std::max<int64_t>(distance - 15, 0);
    return clampToInt32(int64_t(damage) * (int64_t(reach) - falloff) / reach);
}

float blastDirectionDegrees(int64_t dy, int64_t dx)
{
    return float(std::atan2(double(dy), double(dx)) * 180 / 3.141592653589793);
}

// Folds the direction into 0 to 180, so a tank above the blast and one below it get the same
// angle. A tank straight to the right has direction 0 and is thrown at 315, one to the left at
// 225, and one directly above or below at 270.
double throwAngleAwayFrom(int32_t cx, int32_t cy, const Tank& tank)
{
    float a = blastDirectionDegrees(int64_t(truncateToInt32(tank.y)) - cy,
                                    int64_t(truncateToInt32(tank.x)) - cx);
    if (a < 0)
        a += 360;
    if (a >= 180)
        a = 360 - a;
    return 315 - a / 2;
}

// Adding 1 to the kick setting keeps its lowest row, 0, from cancelling the throw, and a magnitude
// of 0 counts as 1. Kick 1, no magnitude and 50 points give 0.038 * 2 * 1 * 50 = 3.8.
double throwForce(int32_t style, double magnitude, int32_t points)
{
    if (style == 1)
        return magnitude;
    const double factor = magnitude != 0 ? magnitude : 1;
    return 0.038 * (gameOptionRows[kKickOptionRow].value + 1) * factor * points;
}

void* parseExplosionDef(BlockReader& block, const char* name)
{
    ExplosionDef& def = readPartSection(explosionDefs, block, name, readKey);
    checkDefinition(block, def);
    return &def;
}

// Pointers returned by parseExplosionDef dangle after this, so whatever keeps them must be reset
// along with it.
void freeExplosionDefs()
{
    clearAllExplosions();
    explosionDefs.clear();
}

// The returned reference survives later spawns, because the vector holds pointers, but it ends
// when updateAllExplosions removes the finished explosion.
Explosion& spawnExplosion(double x, double y, const ExplosionDef& definition)
{
    Explosion& e = *explosions.emplace_back(std::make_unique<Explosion>());
    launch(e, x, y, definition);
    if (definition.sound.on)
        playSample(definition.sound.sampleIndex);
    return e;
}

void spawnExplosionPart(const void* definition, const SpawnRequest& request)
{
    spawnExplosion(request.x, request.y, *static_cast<const ExplosionDef*>(definition));
}

void updateExplosion(Explosion& e, double dt)
{
    if (e.finished)
        return;
    e.timer += dt;
    // Time left over stays in the timer, so frames keep their average rate whatever dt is; at
    // 0.004 s a call, one frame runs about every five calls.
    while (e.timer > kExplosionFrameSeconds)
    {
        e.timer -= kExplosionFrameSeconds;
        runFrame(e);
    }
}

// The loop holds iterators into explosions, so nothing reached from runFrame may add or remove
// entries. Finished ones are erased only after the walk, and the others keep their order.
void updateAllExplosions()
{
    for (const auto& e : explosions)
        updateExplosion(*e, 0.004);
    std::erase_if(explosions, [](const auto& e) { return e->finished != 0; });
}

void drawExplosion(const Explosion& e, uint8_t* target, int32_t pitch)
{
    if (e.finished || !target)
        return;
    const ExplosionDef& def = e.def;
    const uint8_t* palette = def.paletteImage && def.paletteImage->sourcePalette
                                 ? def.paletteImage->sourcePalette
                                 : currentPalette;
    const uint8_t* alphas = def.paletteMaskImage && def.paletteMaskImage->sourcePalette
                                ? def.paletteMaskImage->sourcePalette
                                : greyRamp.data();
    const int32_t cx = truncateToInt32(e.x), cy = truncateToInt32(e.y);
    const int32_t copies = def.doubleUp == 1 ? 2 : 1;
    aimRaster(target, pitch, kFieldWidth, kFieldHeight, *currentPixelFormat);
    // With a mask image each ring is blended separately, taking its strength from the first byte
    // of the mask palette's entry, or from the grey ramp if that image has no palette. Without
    // one, the outermost coloured ring becomes a solid disc, so clearing inner rings first changes
    // nothing on screen.
    if (def.paletteMaskImage)
    {
        for (int32_t i = 0; i < e.count; ++i)
        {
            const uint32_t v = e.rings[size_t(i)];
            if (v == 0)
                continue;
            uint8_t r, g, b;
            paletteColour(palette, v, r, g, b);
            const uint8_t a = alphas[4 * size_t(v & 0xFF)];
            for (int32_t n = 0; n < copies; ++n)
                blendCircle(clampToInt32(int64_t(cx) + n), cy, i, r, g, b, a);
        }
    }
    else
    {
        // Discs drawn in growing radius end as the outermost coloured disc alone.
        for (int32_t i = e.count - 1; i >= 0; --i)
        {
            const uint32_t v = e.rings[size_t(i)];
            if (v == 0)
                continue;
            uint8_t r, g, b;
            paletteColour(palette, v, r, g, b);
            for (int32_t n = 0; n < copies; ++n)
                fillCircle(i, clampToInt32(int64_t(cx) + n), cy, r, g, b);
            break;
        }
    }
    const int64_t side = 2 * int64_t(e.count);
    reportPlayfieldRect(int64_t(cx) - e.count, side, int64_t(cy) - e.count, side);
}

void drawAllExplosions(uint8_t* target, int32_t pitch)
{
    for (const auto& e : explosions)
        drawExplosion(*e, target, pitch);
}

// Drops running explosions where they stand: the dirt fall that a last frame would have marked
// does not happen.
void clearAllExplosions()
{
    explosions.clear();
}

bool anyExplosionActive()
{
    return !explosions.empty();
}
