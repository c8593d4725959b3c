/*
 * Turns parsed sections into walls that rise through the terrain one row at a time.
 * parseMagicWallDef stores a definition, spawnMagicWall copies it into a new entry of magicWalls
 * through launchMagicWall, and updateAllMagicWalls steps the entries until they finish and are
 * erased. A step that builds a row writes the dirt mask and terrain image first, then repaints
 * that strip of the screen, then moves the colour and emitter on. The dirt is marked for falling
 * only once the last row stands.
 */
#include "src/battle/magicwall.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/dirtygrid.h"
#include "src/battle/common.h"
#include "src/battle/dirtfall.h"
#include "src/battle/expressions.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"

#include <algorithm>
#include <climits>
#include <deque>

std::vector<MagicWall> magicWalls;

namespace {

constexpr double kStepSeconds = 0.004;
constexpr double kRowSeconds = 0.02;
constexpr double kTopMargin = 15;

// Stable addresses: the action registry keeps pointers to them.
std::deque<MagicWallDef> magicWallDefs;

int32_t clampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The particle system an emitter type feeds, or none.
ParticleSystem* emitterSystem(int32_t type)
{
    switch (type)
    {
    case 0:
        return &noGravMaskParticles;
    case 1:
        return &noGravParticles;
    case 2:
        return &gravMaskParticles;
    case 3:
        return &gravParticles;
    default:
        return nullptr;
    }
}

// The gradient is kept in doubles; a channel is cut to 0..255 here so that the narrowing to a byte
// cannot wrap.
uint8_t channel(double value)
{
    return uint8_t(std::clamp(saturatingInt32(value), 0, 255));
}

// Row r from column c on, `width` columns: air becomes the wall's dirt in the mask and its
// colour in the terrain's image. Only the part inside the clip box is walked, since nothing is
// written outside it.
void buildRow(const MagicWall& wall, int32_t c, int32_t r, int32_t width)
{
    const int32_t* clip = terrain.m_clip;
    if (!terrain.HasField() || r < clip[1] || r > clip[3])
        return;
    // Both ends are inclusive and the sum is 64-bit, so a far right column cannot overflow. A
    // width of 0 or less leaves last below c, and nothing is written.
    const int64_t first = std::max<int64_t>(c, clip[0]);
    const int64_t last = std::min<int64_t>(int64_t(c) + width - 1, clip[2]);
    Image& image = terrain.m_image;
    uint8_t* maskRow = terrain.m_dirtMask.pixels + size_t(r) * size_t(terrain.m_dirtMask.pitch);
    const uint8_t red = channel(wall.red), green = channel(wall.green), blue = channel(wall.blue);
    for (int64_t column = first; column <= last; ++column)
    {
        // A nonzero mask value is dirt that stands already; it keeps both its index and its
        // colour.
        if (maskRow[column] != 0)
            continue;
        maskRow[column] = wall.definition.dirtIndex;
        if (image.pixels)
            writeRowPixel(image.format, image.pixels, image.pitch, r, int32_t(column), red, green,
                          blue);
    }
}

void updateMagicWall(MagicWall& wall)
{
    if (!wall.active)
        return;
    wall.rowTimer += kStepSeconds;
    // A step adds less than one row's time and the remainder is carried over, so a step builds at
    // most one row and the average is one row in five steps.
    if (!(wall.rowTimer > kRowSeconds))
        return;
    wall.rowTimer -= kRowSeconds;
    // Counted before the row is placed, so the first row lies one above the point: with y = 300 it
    // is row 299, and a height of 40 ends at row 260.
    wall.rowsBuilt += 1;
    const int32_t width = wall.definition.width;
    wall.width = width;

    const int32_t r = saturatingInt32(wall.y - wall.rowsBuilt);
    const int32_t c = saturatingInt32(wall.left);
    buildRow(wall, c, r, width);
    // The repaint and the report in the field's terms: far walls ask for anything.
    const int64_t left = std::max<int64_t>(c, PlayfieldRect.left);
    const int64_t right = std::min<int64_t>(int64_t(c) + width - 1, PlayfieldRect.right);
    const int64_t top = std::max<int64_t>(r, PlayfieldRect.top);
    // r + 1 takes in the row below the new one as well, so two rows are repainted where the field
    // allows.
    const int64_t bottom = std::min<int64_t>(int64_t(r) + 1, PlayfieldRect.bottom);
    if (left <= right && top <= bottom)
    {
        const int32_t w = int32_t(right - left + 1), h = int32_t(bottom - top + 1);
        // The two calls take their arguments in different orders: left, width, top, height here,
        // but left, top, width, height for the dirty rectangle.
        restorePlayfieldRect(int32_t(left), w, int32_t(top), h);
        addDirtyRect(PlayfieldRect, screenGrid, int32_t(left), int32_t(top), w, h);
    }

    wall.red += wall.redStep;
    wall.green += wall.greenStep;
    wall.blue += wall.blueStep;
    if (wall.emitter)
    {
        wall.emitter->x = wall.x;
        wall.emitter->y = wall.y - wall.rowsBuilt;
    }
    // Tested after the row is built, which is why even a height of 0 gets one row. The second test
    // stops a wall near the top of the field, whatever its height.
    if (wall.rowsBuilt >= wall.definition.height || wall.y - wall.rowsBuilt <= kTopMargin)
    {
        wall.active = 0;
        // The emitter must end here, since the wall holding this pointer is erased at the end of
        // the same step.
        destroyEmitter(wall.emitter);
        wall.emitter = nullptr;
        markDirtFallZone(c, r, clampToInt32(int64_t(c) + width + 1), saturatingInt32(wall.y));
    }
}

} // namespace

void* parseMagicWallDef(BlockReader& block, const char* name)
{
    MagicWallDef& definition = magicWallDefs.emplace_back();
    block.keep(definition.name, sizeof definition.name, name, "name");
    if (!block.open())
        return &definition;
    while (block.nextKey())
    {
        if (block.keyIs("WIDTH:"))
            definition.width = block.integer();
        else if (block.keyIs("HEIGHT:"))
        {
            // A height below 1 is reported but still stored; launchMagicWall gives it a colour
            // step of 0.
            definition.height = block.integer();
            if (definition.height < 1)
                block.fault("HEIGHT: %d builds one row", definition.height);
        }
        else if (block.keyIs("LOW_COLOR:"))
            definition.lowColour = block.colour();
        else if (block.keyIs("HIGH_COLOR:"))
            definition.highColour = block.colour();
        else if (block.keyIs("DIRT_INDEX:"))
            definition.dirtIndex = uint8_t(uint32_t(block.integer()) & 0xFF);
        else if (block.keyIs("EMITTER_NAME:"))
            block.name(definition.emitterName);
        else if (block.keyIs("EMITTER_TYPE:"))
            definition.emitterType =
                block.choice({{"NOGRAV_MASK", 0}, {"NOGRAV", 1}, {"GRAV_MASK", 2}, {"GRAV", 3}},
                             definition.emitterType);
        else if (block.keyIs("SOUND_EFFECT:"))
            definition.sound = block.sound();
    }
    return &definition;
}

void freeMagicWallDefs()
{
    clearAllMagicWalls();
    magicWallDefs.clear();
}

void launchMagicWall(MagicWall& wall, const MagicWallDef& definition, int32_t tank, double x,
                     double y)
{
    wall.x = x;
    wall.y = y;
    wall.tank = tank;
    wall.active = 1;
    wall.definition = definition;
    wall.rowsBuilt = 0;
    wall.rowTimer = 0;
    wall.width = definition.width;
    // Width 40 at x = 100 gives left 80 and right 120, so columns 80 to 119 are filled.
    wall.left = x - definition.width * 0.5;
    wall.right = wall.left + definition.width;
    wall.red = definition.lowColour.red;
    wall.green = definition.lowColour.green;
    wall.blue = definition.lowColour.blue;
    // A height below 1 builds its one row in the low colour.
    const int32_t rows = definition.height;
    // The division is in whole numbers before it becomes a double: 0 to 255 over 100 rows steps by
    // 2, so the last row is painted at 198. A difference smaller than the row count gives no
    // gradient.
    const auto step = [rows](uint8_t low, uint8_t high)
    { return rows < 1 ? 0.0 : double((int32_t(high) - int32_t(low)) / rows); };
    wall.redStep = step(definition.lowColour.red, definition.highColour.red);
    wall.greenStep = step(definition.lowColour.green, definition.highColour.green);
    wall.blueStep = step(definition.lowColour.blue, definition.highColour.blue);
    // An earlier emitter is forgotten, not destroyed, so the wall passed in must be new or
    // finished.
    wall.emitter = nullptr;
    if (definition.emitterName[0])
        if (ParticleSystem* system = emitterSystem(definition.emitterType))
            wall.emitter = createEmitter(*system, x, y, 0, definition.emitterName);
}

void spawnMagicWall(const MagicWallDef& definition, int32_t tank, double x, double y)
{
    launchMagicWall(magicWalls.emplace_back(), definition, tank, x, y);
    if (definition.sound.on == 1)
        playSample(definition.sound.sampleIndex);
}

void spawnMagicWallPart(const void* definition, const SpawnRequest& request)
{
    spawnMagicWall(*static_cast<const MagicWallDef*>(definition), request.tank, request.x,
                   request.y);
}

void updateAllMagicWalls()
{
    for (MagicWall& wall : magicWalls)
        updateMagicWall(wall);
    // Erasing waits for the loop to end, because it moves the entries behind a removed one.
    std::erase_if(magicWalls, [](const MagicWall& wall) { return !wall.active; });
}

bool anyMagicWallActive()
{
    return !magicWalls.empty();
}

void clearAllMagicWalls()
{
    magicWalls.clear();
}
