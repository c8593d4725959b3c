/*
 * Runs lightning bolts from launch to expiry. launchLightning copies the definition, cuts the
 * segment to the neighbourhood of the field and draws a first shape into the bolt's own surface.
 * updateLightning then works by countdowns, in steps: it redraws the shape, hits the tanks once,
 * renews the surface, flashes the bolt on and off and ends it. Two sets of points run side by
 * side: damage uses the full segment, drawing the cut one. drawAllLightning blits the visible
 * surfaces and reports their rectangles to the screen's grid.
 */
#include "src/battle/lightning.h"

#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "src/battle/common.h"
#include "src/battle/expressions.h"
#include "src/battle/tank.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

std::list<Lightning> lightnings;

namespace {

constexpr int32_t kMinSurfaceHeight = 30;
constexpr int32_t kDrawMargin = 64; // past the field, so that a bolt's glow enters it whole
constexpr double kHitDistance = 10;
// A countdown acts only once it is below zero, so a value of n repeats every n + 2 steps: 10
// redraws every 12th step and 7 flashes every 9th.
constexpr double kRedrawSteps = 10;
constexpr double kResetSteps = 1000;
constexpr double kFlashSteps = 7;

// Stable addresses: the action registry keeps pointers to them.
std::deque<LightningDef> lightningDefs;

// Rounds -5 to -2, where a shift would give -3. drawBolt and drawAllLightning both halve `dx` with
// it, and they must agree or the bolt lands beside its end point.
int32_t halfTowardsZero(int64_t value)
{
    return int32_t(value / 2);
}

// Cuts the segment to the field grown by the margin (Liang-Barsky); false when nothing of it is
// left.
bool clipToDrawBox(double& ax, double& ay, double& bx, double& by)
{
    const double low[2] = {PlayfieldRect.left - kDrawMargin, PlayfieldRect.top - kDrawMargin};
    const double high[2] = {PlayfieldRect.right + kDrawMargin, PlayfieldRect.bottom + kDrawMargin};
    const double start[2] = {ax, ay};
    const double delta[2] = {bx - ax, by - ay};
    // The part still kept, as fractions of the segment: 0 is its start and 1 its end.
    double t0 = 0, t1 = 1;
    for (int axis = 0; axis < 2; ++axis)
    {
        // A segment parallel to this pair of edges lies between them or wholly outside; dividing
        // by its zero delta would tell neither.
        if (delta[axis] == 0)
        {
            if (start[axis] < low[axis] || start[axis] > high[axis])
                return false;
            continue;
        }
        // With edges at -64 and 864, a start of -1000 and a delta of 2000 enter at 936 / 2000 =
        // 0.468 and leave at 1864 / 2000 = 0.932.
        double near = (low[axis] - start[axis]) / delta[axis];
        double far = (high[axis] - start[axis]) / delta[axis];
        // A negative delta meets the high edge first.
        if (near > far)
            std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        // It leaves one pair of edges before it enters the other, so it passes the box by.
        if (t0 > t1)
            return false;
    }
    // Both ends come from the saved start and delta, as `ax` and `ay` are overwritten here.
    ax = start[0] + t0 * delta[0];
    ay = start[1] + t0 * delta[1];
    bx = start[0] + t1 * delta[0];
    by = start[1] + t1 * delta[1];
    return true;
}

// A new bolt shape between the drawn points, drawn into the surface.
void drawBolt(Lightning& lightning)
{
    // The surface runs from the upper point to the lower one, so the two columns change places
    // when the second point is the upper. A width of 100 and a dx of 40 give columns 30 and 70
    // going down, 70 and 30 going up.
    const int32_t centre = lightning.width / 2;
    const int32_t halfDx = halfTowardsZero(lightning.dx);
    const int32_t from = lightning.dy >= 0 ? centre - halfDx : centre + halfDx;
    const int32_t to = lightning.dy >= 0 ? centre + halfDx : centre - halfDx;
    lightning.bolt.Generate(from, to, std::abs(lightning.dy));
    Image& image = lightning.image;
    lightning.bolt.Draw(image.format, image.pixels, image.pitch,
                        {0, 0, image.width - 1, image.height - 1});
}

void createSurface(Lightning& lightning)
{
    // The old surface is released first, because a reset comes here with a live one.
    lightning.image.Destroy();
    lightning.image.Init();
    // One more each way, since both end columns are used: a dx of 100 at width 100 runs from
    // column 0 to column 100.
    lightning.image.Create(nullptr, lightning.width + 1, lightning.height + 1);
    if (lightning.image.pixels)
        std::memset(lightning.image.pixels, 0,
                    size_t(lightning.image.pitch) * size_t(lightning.image.height));
}

// Tests every tank, the owner included, against the full segment rather than the drawn piece. The
// limit is strict: a centre at a distance of exactly 10 is missed.
void scoreAlongTheSegment(const Lightning& lightning)
{
    for (int32_t index = 0; index < tankCount(); ++index)
    {
        const Tank* tank = tankByIndex(index);
        if (!tank)
            continue;
        const int32_t cx = saturatingInt32(tank->m_centreX);
        const int32_t cy = saturatingInt32(tank->m_centreY);
        if (distanceToSegment(lightning.x2, lightning.y2, lightning.x, lightning.y, cx, cy) <
            kHitDistance)
            awardHitPoints(lightning.definition.damage, index);
    }
}

// Reads one integer key into `field`, raised to 1 when `atLeastOne` and logged.
void readInteger(BlockReader& block, int32_t& field, bool atLeastOne)
{
    field = block.integer();
    if (atLeastOne && field < 1)
    {
        block.fault("%s %d is raised to 1", block.key(), field);
        field = 1;
    }
}

uint8_t byteOf(BlockReader& block)
{
    // Keeps the low byte: 300 gives 44 and -1 gives 255.
    return uint8_t(uint32_t(block.integer()) & 0xFF);
}

} // namespace

void* parseLightningDef(BlockReader& block, const char* name)
{
    LightningDef& d = lightningDefs.emplace_back();
    block.keep(d.name, sizeof d.name, name, "name");
    if (!block.open())
        return &d;
    // One row per plain integer key: its name, the member it fills and whether values below 1 are
    // raised. The colours are bytes and the sound is a reference, so those keys are read on their
    // own below.
    struct IntegerKey
    {
        const char* key;
        int32_t LightningDef::*field;
        bool atLeastOne;
    };
    static constexpr IntegerKey kIntegerKeys[] = {
        {"RUN_LENGTH_MIN:", &LightningDef::runLengthMin, true},
        {"RUN_LENGTH_MAX:", &LightningDef::runLengthMax, true},
        {"JUMP_LENGTH_MIN:", &LightningDef::jumpLengthMin, true},
        {"JUMP_LENGTH_MAX:", &LightningDef::jumpLengthMax, true},
        {"JUMP_MAX_Y_DELTA:", &LightningDef::jumpMaxYDelta, true},
        {"V_POSITION_TOP:", &LightningDef::vPositionTop, false},
        {"V_POSITION_BOTTOM:", &LightningDef::vPositionBottom, false},
        {"V_POSITION_START:", &LightningDef::vPositionStart, false},
        {"V_POSITION_CENTER:", &LightningDef::vPositionCenter, false},
        {"RENDER_FRAME_WIDTH:", &LightningDef::renderFrameWidth, true},
        {"DURATION:", &LightningDef::duration, true},
        {"DAMAGE:", &LightningDef::damage, false},
    };
    while (block.nextKey())
    {
        if (block.keyIs("SOUND_EFFECT:"))
            d.sound = block.sound();
        else if (block.keyIs("COLOR_START_RED:"))
            d.startColour.red = byteOf(block);
        else if (block.keyIs("COLOR_START_BLUE:"))
            d.startColour.blue = byteOf(block);
        else if (block.keyIs("COLOR_START_GREEN:"))
            d.startColour.green = byteOf(block);
        else if (block.keyIs("COLOR_END_RED:"))
            d.endColour.red = byteOf(block);
        else if (block.keyIs("COLOR_END_BLUE:"))
            d.endColour.blue = byteOf(block);
        else if (block.keyIs("COLOR_END_GREEN:"))
            d.endColour.green = byteOf(block);
        else
            for (const IntegerKey& key : kIntegerKeys)
                if (block.keyIs(key.key))
                {
                    readInteger(block, d.*key.field, key.atLeastOne);
                    break;
                }
    }
    return &d;
}

void freeLightningDefs()
{
    // The bolts go before the definitions they were launched from.
    clearAllLightning();
    lightningDefs.clear();
}

void launchLightning(Lightning& lightning, const LightningDef& definition, int32_t tank, double x,
                     double y, double x2, double y2)
{
    lightning.tank = tank;
    lightning.x = saturatingInt32(x);
    lightning.y = saturatingInt32(y);
    lightning.x2 = saturatingInt32(x2);
    lightning.y2 = saturatingInt32(y2);
    // Both points in one pixel would leave a segment without length or direction, so the second
    // moves one pixel sideways: 400 becomes 401 and 798 becomes 797.
    if (lightning.x == lightning.x2 && lightning.y == lightning.y2)
        lightning.x2 += lightning.x2 < 798 ? 1 : -1;
    // A copy, so the bolt does not depend on the caller's definition afterwards.
    lightning.definition = definition;
    lightning.durationLeft = definition.duration;
    // Zero makes them due in the second update, since the first only takes them to -1. That second
    // update is also when the damage falls.
    lightning.redrawCountdown = lightning.resetCountdown = lightning.flashCountdown = 0;
    lightning.visible = lightning.finished = lightning.damageDone = 0;

    LightningBolt& bolt = lightning.bolt;
    bolt.startOffset = definition.vPositionStart;
    bolt.top = definition.vPositionTop;
    bolt.centre = definition.vPositionCenter;
    bolt.bottom = definition.vPositionBottom;
    bolt.runMinimum = definition.runLengthMin;
    bolt.runMaximum = definition.runLengthMax;
    bolt.jumpMinimum = definition.jumpLengthMin;
    bolt.jumpMaximum = definition.jumpLengthMax;
    bolt.jumpYDelta = definition.jumpMaxYDelta;
    const Colour& end = definition.endColour;
    const Colour& start = definition.startColour;
    // Room for 256 entries of four bytes. They are converted to the frame's pixel format because
    // the bolt is blended into a frame of that format.
    uint8_t entries[1024] = {};
    fillColorRamp(255, 0, entries, end.red, end.green, end.blue, start.red, start.green,
                  start.blue);
    convertPaletteBlock(frameImage.format, entries, bolt.palette);

    // Only the piece near the field is drawn: a point a billion pixels away must not size the
    // surface or the bolt's points.
    double ax = lightning.x, ay = lightning.y, bx = lightning.x2, by = lightning.y2;
    lightning.drawn = clipToDrawBox(ax, ay, bx, by);
    // A bolt wholly outside the box gets no surface, but it still lives its duration and hits
    // tanks along its full segment.
    if (!lightning.drawn)
        return;
    lightning.drawX = int32_t(ax);
    lightning.drawY = int32_t(ay);
    lightning.drawX2 = int32_t(bx);
    lightning.drawY2 = int32_t(by);
    // Taken from the cut points, so the surface size follows the drawn piece and not the segment.
    lightning.dx = lightning.drawX2 - lightning.drawX;
    lightning.dy = lightning.drawY2 - lightning.drawY;
    // Wide enough for the bolt's slant or the definition's frame, whichever is more: a dx of 40
    // with a frame of 64 gives 64. The limit is applied last and so wins over both.
    lightning.width =
        std::min(std::max(std::abs(lightning.dx), definition.renderFrameWidth), kMaxBoltSurface);
    // A nearly level bolt still gets 30 rows to draw in.
    lightning.height = std::max(std::abs(lightning.dy), kMinSurfaceHeight);
    createSurface(lightning);
    drawBolt(lightning);
    // The first shape gets three passes, where a later redraw gets one.
    blurImageRepeatedly(lightning.image, 3);
    setPaletteAndSelfMask(&bolt, lightning.image);
}

void spawnLightning(const LightningDef& definition, int32_t tank, double x, double y, double x2,
                    double y2)
{
    launchLightning(lightnings.emplace_back(), definition, tank, x, y, x2, y2);
}

// `definition` must point to a LightningDef, since the cast cannot check it.
void spawnLightningPart(const void* definition, const SpawnRequest& request)
{
    spawnLightning(*static_cast<const LightningDef*>(definition), request.tank, request.x,
                   request.y, request.x2, request.y2);
}

void updateLightning(Lightning& lightning)
{
    if (lightning.redrawCountdown >= 0)
        lightning.redrawCountdown -= 1;
    else
    {
        if (lightning.drawn)
        {
            // The surface is not cleared first, so earlier shapes stay under the new one and are
            // blurred along with it.
            drawBolt(lightning);
            blurImageRepeatedly(lightning.image, 1);
            setPaletteAndSelfMask(&lightning.bolt, lightning.image);
        }
        lightning.redrawCountdown = kRedrawSteps;
        if (!lightning.damageDone)
        {
            // Set whether or not a tank was near: the bolt tests once in its life, and a tank that
            // comes closer later is not hit.
            lightning.damageDone = 1;
            scoreAlongTheSegment(lightning);
        }
    }
    if (lightning.resetCountdown >= 0)
        lightning.resetCountdown -= 1;
    else
    {
        // At the size the bolt is drawn for.
        if (lightning.drawn)
        {
            // A cleared surface drops what the redraws have piled up; as a new image it needs its
            // palette and mask set again.
            createSurface(lightning);
            setPaletteAndSelfMask(&lightning.bolt, lightning.image);
        }
        lightning.resetCountdown = kResetSteps;
    }
    if (lightning.flashCountdown >= 0)
        lightning.flashCountdown -= 1;
    else
    {
        lightning.flashCountdown = kFlashSteps;
        lightning.visible = !lightning.visible;
    }
    // A duration of 100 finishes the bolt in its 102nd update.
    if (lightning.durationLeft >= 0)
        lightning.durationLeft -= 1;
    else
        lightning.finished = 1;
}

void updateAllLightning()
{
    for (auto it = lightnings.begin(); it != lightnings.end();)
    {
        updateLightning(*it);
        // The next position is taken from erase itself, as the erased iterator is no longer valid.
        it = it->finished ? lightnings.erase(it) : std::next(it);
    }
}

bool anyLightningActive()
{
    // A bolt in the dark part of its flashing, or outside the field, counts too.
    return !lightnings.empty();
}

void drawAllLightning(uint8_t* target, int32_t targetPitch)
{
    if (!target)
        return;
    for (const Lightning& lightning : lightnings)
    {
        // Surface creation may have left no pixels; such a bolt is passed over here.
        if (!lightning.visible || !lightning.drawn || !lightning.image.pixels)
            continue;
        // Puts the second point's column onto `drawX2`: with a width of 100 and a dx of 40 that
        // column is 70, so the surface starts 70 to the left of the point.
        const int32_t left = lightning.drawX2 - lightning.width / 2 - halfTowardsZero(lightning.dx);
        // Row 0 of the surface belongs to the upper of the two points, whichever that is.
        const int32_t top = std::min(lightning.drawY, lightning.drawY2);
        lightning.image.BlitAlphaClipped(target, targetPitch, left, top, PlayfieldRect,
                                         &frameImage.format);
        // The whole surface is reported at the place it was blitted to, with the same field
        // rectangle as its limit.
        addDirtyRect(PlayfieldRect, screenGrid, left, top, lightning.image.width,
                     lightning.image.height);
    }
}

void clearAllLightning()
{
    lightnings.clear();
}
