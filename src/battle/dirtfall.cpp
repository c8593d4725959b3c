#include "src/battle/dirtfall.h"

#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/sound.h"
#include "src/battle/common.h"
#include "src/battle/synclog.h"
#include "src/battle/terrain.h"
#include "src/battle/weaponcatalogue.h"
#include "src/settings/gameconfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr double kPassSeconds = 1 / 30.0;
constexpr double kRockSoundSeconds = 0.774;

bool isDirt(const Terrain& t, int32_t x, int32_t y)
{
    return t.m_dirtMask.pixels[size_t(y) * t.m_dirtMask.pitch + size_t(x)] != 0;
}

// The air row directly above the dirt run at or below `row`; the bottom row when only air lies
// below it.
int32_t airAboveDirt(const Terrain& t, int32_t x, int32_t row)
{
    const int32_t last = t.m_height - 1;
    while (row < last && !isDirt(t, x, row))
        ++row;
    if (!isDirt(t, x, row))
        return row;
    while (row > 0 && isDirt(t, x, row - 1))
        --row;
    return row > 0 ? row - 1 : 0;
}

// While dirt lies on the gap's lowest row, the gap ends above it.
void raiseBottomPastDirt(const Terrain& t, int32_t x, TerrainColumn& column)
{
    while (column.bottom > column.top && isDirt(t, x, column.bottom))
        --column.bottom;
}

// Rows top + 1 .. bottom of a strip `bytes` wide take the rows above them; row top becomes zero.
template <class Bytes>
void shiftRows(uint8_t* strip, size_t pitch, Bytes bytes, int32_t top, int32_t bottom)
{
    for (int32_t row = bottom; row > top; --row)
        std::memcpy(strip + size_t(row) * pitch, strip + size_t(row - 1) * pitch, bytes);
    std::memset(strip + size_t(top) * pitch, 0, bytes);
}

// Most falls are one column wide: with the width a constant each row's copy stays inline, where
// a call would cost more than the copy.
void shiftStrip(uint8_t* strip, size_t pitch, size_t bytes, int32_t top, int32_t bottom)
{
    switch (bytes)
    {
    case 1:
        return shiftRows(strip, pitch, std::integral_constant<size_t, 1>{}, top, bottom);
    case 2:
        return shiftRows(strip, pitch, std::integral_constant<size_t, 2>{}, top, bottom);
    case 3:
        return shiftRows(strip, pitch, std::integral_constant<size_t, 3>{}, top, bottom);
    case 4:
        return shiftRows(strip, pitch, std::integral_constant<size_t, 4>{}, top, bottom);
    }
    shiftRows(strip, pitch, bytes, top, bottom);
}

// Rows top .. bottom - 1 of columns x .. x + count - 1 one row down, in the mask and the colour
// image; row top becomes air. Neighbouring columns with the same span move as row blocks.
void moveColumnsDown(Terrain& t, int32_t x, int32_t count, int32_t top, int32_t bottom)
{
    shiftStrip(t.m_dirtMask.pixels + x, size_t(t.m_dirtMask.pitch), size_t(count), top, bottom);
    const Image& image = t.m_image;
    const int32_t depth = image.format.bitsPerPixel / 8;
    if (image.pixels && depth >= 2 && image.width >= t.m_width && image.height >= t.m_height)
        shiftStrip(image.pixels + size_t(x) * size_t(depth), size_t(image.pitch),
                   size_t(count) * size_t(depth), top, bottom);
}

// The falling columns' spans before the pass, and whether each moves.
struct PassColumn
{
    int32_t falling;
    int32_t moves;
};

// Calls act(first, count) for each run of neighbouring columns of from .. to - 1 that are `in`
// and share `key`.
template <class In, class Key, class Act>
void forEachRun(int32_t from, int32_t to, In in, Key key, Act act)
{
    for (int32_t x = from; x < to;)
    {
        if (!in(x))
        {
            ++x;
            continue;
        }
        int32_t end = x + 1;
        while (end < to && in(end) && key(end) == key(x))
            ++end;
        act(x, end - x);
        x = end;
    }
}

// A column still open when the strips are repainted: from `x` on, rows down to `bottom`.
struct OpenStrip
{
    int32_t x;
    int32_t bottom;
};

// Every falling column lies in from .. to - 1: zones widen the range, each pass cuts it to the
// columns still falling. Only this module starts a fall, so the passes and the test for one look
// at those columns alone, and at none on the many steps where nothing falls.
struct FallRange
{
    int32_t from;
    int32_t to;
};
FallRange fallRange = {0, 0};

// The range cut to its first and last falling column; empty when none falls.
void narrowFallRange(const Terrain& t)
{
    int32_t from = std::max(fallRange.from, 0);
    int32_t to = std::min(fallRange.to, t.m_width);
    while (from < to && t.m_columns[size_t(from)].Active != 1)
        ++from;
    while (to > from && t.m_columns[size_t(to - 1)].Active != 1)
        --to;
    fallRange = from < to ? FallRange{from, to} : FallRange{0, 0};
}

// Kept between passes so that a pass allocates nothing.
std::vector<PassColumn> passColumns;
std::vector<OpenStrip> openStrips;

// Repaints rows top .. drawBottom of columns x .. x + count - 1, which share their drawTop, in
// wide blocks: the rows all of them reach in one, the rows only some reach in blocks of their
// own, at most one block per column. One-column strips would cost a call per row of each
// column. Every pixel is repainted from the field alone, so the blocks give the strips' picture.
void restoreStrips(const Terrain& t, int32_t x, int32_t count, int32_t top)
{
    std::vector<OpenStrip>& open = openStrips;
    open.clear();
    const int32_t floor = top - 1;
    const int32_t end = x + count;
    for (int32_t c = x; c <= end; ++c)
    {
        const int32_t bottom = c < end ? std::max(t.m_columns[size_t(c)].drawBottom, floor) : floor;
        int32_t from = c;
        while (!open.empty() && open.back().bottom > bottom)
        {
            const OpenStrip strip = open.back();
            open.pop_back();
            const int32_t above = std::max(bottom, open.empty() ? floor : open.back().bottom);
            restorePlayfieldRect(strip.x, c - strip.x, above + 1, strip.bottom - above);
            from = strip.x;
        }
        if (bottom > (open.empty() ? floor : open.back().bottom))
            open.push_back({from, bottom});
    }
}

void fallPass(Terrain& t, std::vector<PassColumn>& pass)
{
    narrowFallRange(t);
    const int32_t first = fallRange.from;
    const int32_t last = fallRange.to;
    dirtFall.anyFalling = first < last;
    if (first == last)
        return;
    const bool logged = gameConfig.syncLogTxt == 1;
    pass.assign(size_t(last - first), PassColumn{0, 0});
    const auto at = [&](int32_t x) -> PassColumn& { return pass[size_t(x - first)]; };
    for (int32_t x = first; x < last; ++x)
    {
        TerrainColumn& column = t.m_columns[size_t(x)];
        if (column.Active != 1)
            continue;
        at(x).falling = 1;
        if (logged)
            writeSyncLog(
                "<DIRTFALL XPos=\"%d\" loopCounter=\"%d\">\n\t<YPos Active=\"%d\" y=\"%d\" "
                "type=\"%s\" top=\"%d\" bottom=\"%d\" drawTop=\"%d\" "
                "drawBottom=\"%d\"\\>\n<\\DIRTFALL>\n",
                x, syncStepCounter, 1, column.y, "Earth", column.top, column.bottom, column.drawTop,
                column.drawBottom);
        // Dirt laid on the gap's lowest row since the last pass stays where it landed.
        if (column.top < column.bottom)
            raiseBottomPastDirt(t, x, column);
        at(x).moves = column.top < column.bottom;
    }
    // Each column only touches its own pixels, so runs of equal spans move together.
    forEachRun(
        first, last, [&](int32_t x) { return at(x).moves != 0; },
        [&](int32_t x)
        { return std::pair(t.m_columns[size_t(x)].top, t.m_columns[size_t(x)].bottom); },
        [&](int32_t x, int32_t count)
        {
            const TerrainColumn& column = t.m_columns[size_t(x)];
            moveColumnsDown(t, x, count, column.top, column.bottom);
        });
    for (int32_t x = first; x < last; ++x)
    {
        if (!at(x).falling)
            continue;
        TerrainColumn& column = t.m_columns[size_t(x)];
        if (at(x).moves)
        {
            ++column.top;
            raiseBottomPastDirt(t, x, column);
            column.y = column.top;
        }
        if (column.top >= column.bottom)
            column.Active = 0;
        column.redraw = 1;
        column.drawTop = std::min(column.drawTop, column.top);
        column.drawBottom = std::max(column.drawBottom, column.bottom);
    }
    // The strips of the columns that fell, from their drawTop down to their drawBottom.
    forEachRun(
        first, last, [&](int32_t x) { return at(x).falling != 0; },
        [&](int32_t x) { return t.m_columns[size_t(x)].drawTop; },
        [&](int32_t x, int32_t count)
        { restoreStrips(t, x, count, t.m_columns[size_t(x)].drawTop); });
    narrowFallRange(t);
}

} // namespace

DirtFallState dirtFall = {0, 0, kRockSoundCount, kRockSoundSeconds, {-1, -1, -1, -1, -1, -1}, 0};

void resetDirtFallSounds()
{
    terrainFallingTest = anyDirtFalling;
    dirtFall.accumulator = 0;
    dirtFall.anyFalling = 0;
    dirtFall.soundIndex = kRockSoundCount;
    dirtFall.soundTimer = kRockSoundSeconds;
    // Once per match: a missing file is not looked for again at every shot.
    if (dirtFall.samplesLoaded)
        return;
    dirtFall.samplesLoaded = 1;
    for (int32_t i = 0; i < kRockSoundCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "sfx\\rocks_%d.wav", int(i + 1));
        dirtFall.samples[i] = cp_loadWave(name);
    }
}

void freeDirtFallSounds()
{
    stopAllSounds();
    for (int32_t& sample : dirtFall.samples)
    {
        if (sample >= 0)
            freeSample(sample);
        sample = -1;
    }
    dirtFall.samplesLoaded = 0;
}

void markDirtFallZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Terrain& t = terrain;
    if (!t.HasField() || !t.m_dirtMask.pixels)
        return;
    if (gameConfig.syncLogTxt == 1)
        writeSyncLog("<DIRTZONE x=\"%d\" y=\"%d\" k=\"%d\" l=\"%d\" loopCounter=\"%d\"\\>\n", x1,
                     y1, x2, y2, syncStepCounter);
    x1 = std::clamp(x1, 0, t.m_width - 1);
    x2 = std::clamp(x2, x1, t.m_width - 1);
    y1 = std::clamp(y1, 0, t.m_height - 1);
    y2 = std::clamp(y2, y1, t.m_height - 1);
    for (int32_t x = x1; x <= x2; ++x)
    {
        TerrainColumn& column = t.m_columns[size_t(x)];
        if (column.Active == 1)
        {
            column.top = std::min(column.top, y1);
            column.bottom = std::max(column.bottom, y2);
        }
        else
        {
            column.top = y1;
            column.bottom = y2;
            column.Active = 1;
        }
        column.top = airAboveDirt(t, x, column.top);
        column.bottom = airAboveDirt(t, x, column.bottom);
        column.y = column.top;
        if (column.top >= column.bottom)
            column.Active = 0;
        else
        {
            column.redraw = 1;
            column.drawTop = std::min(column.drawTop, column.top);
            column.drawBottom = std::max(column.drawBottom, column.bottom);
        }
    }
    fallRange = fallRange.from < fallRange.to
                    ? FallRange{std::min(fallRange.from, x1), std::max(fallRange.to, x2 + 1)}
                    : FallRange{x1, x2 + 1};
}

void updateDirtFall()
{
    Terrain& t = terrain;
    if (!t.HasField() || !t.m_dirtMask.pixels)
        return;
    dirtFall.accumulator += stepSeconds;
    while (dirtFall.accumulator > kPassSeconds)
    {
        dirtFall.accumulator -= kPassSeconds;
        fallPass(t, passColumns);
    }
    if (dirtFall.anyFalling != 1.0)
    {
        dirtFall.soundIndex = kRockSoundCount;
        dirtFall.soundTimer = kRockSoundSeconds;
        return;
    }
    dirtFall.soundTimer += stepSeconds;
    if (dirtFall.soundTimer < kRockSoundSeconds)
        return;
    do
    {
        // From idle (6) the cycle starts again at the first sound.
        dirtFall.soundIndex =
            dirtFall.soundIndex + 1 >= kRockSoundCount ? 0 : dirtFall.soundIndex + 1;
        dirtFall.soundTimer -= kRockSoundSeconds;
    } while (dirtFall.soundTimer >= kRockSoundSeconds);
    playSample(dirtFall.samples[dirtFall.soundIndex]);
}

void drawDirtFall()
{
    Terrain& t = terrain;
    if (!t.HasField())
        return;
    for (int32_t x = 0; x < t.m_width; ++x)
    {
        TerrainColumn& column = t.m_columns[size_t(x)];
        if (column.redraw != 1)
            continue;
        addScreenDirtyRect(PlayfieldRect, x, column.drawTop, 1,
                           int32_t(int64_t(column.drawBottom) - column.drawTop + 1));
        if (column.Active == 0)
            column.redraw = 0;
    }
}

bool anyDirtFalling()
{
    const Terrain& t = terrain;
    if (!t.HasField())
        return false;
    const int32_t to = std::min(fallRange.to, int32_t(t.m_columns.size()));
    for (int32_t x = std::max(fallRange.from, 0); x < to; ++x)
        if (t.m_columns[size_t(x)].Active == 1)
            return true;
    return false;
}
