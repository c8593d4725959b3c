/*
 * Rolls the wind when a match starts, steps it at turn ends, shows it, scores hits and repaints
 * pieces of the play field. initWind has to run before changeWind, which counts down the turns
 * stored there and keeps the new wind within the stored maximum. The rolls come from netRandom,
 * the synchronised generator, so the order and number of its calls belong to the match state and
 * must not depend on anything local.
 */
#include "src/battle/common.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/sound.h"
#include "src/battle/netrandom.h"
#include "src/battle/terrain.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"

#include <algorithm>
#include <cstdio>

Wind battleWind = {0, 0, 0};

namespace {

constexpr const char* kTag = "common";
constexpr int kWindSpeedRow = 4;
constexpr int kWindVariabilityRow = 5;
constexpr int kWindChangeRow = 6;
constexpr double kWindMaximum[4] = {0, 30, 60, 100};
constexpr uint32_t kWindStep[4] = {0, 5, 10, 20};
constexpr int32_t kRandomChange = 3;
constexpr int32_t kWindX = 735;
constexpr int32_t kWindY = 462;

// A setting out of its range counts as the nearest of its values.
int32_t setting(int row)
{
    // A row without values has valueCount 0; the inner max then keeps the upper bound at 0, since
    // clamp needs low <= high.
    const GameOptionRow& r = gameOptionRows[row];
    return std::clamp(r.value, 0, std::max(r.valueCount - 1, 0));
}

} // namespace

void initWind()
{
    battleWind.maximum = kWindMaximum[std::min(setting(kWindSpeedRow), 3)];
    battleWind.wind = netRandom(uint32_t(battleWind.maximum + 1), kTag, 1422);
    // The sign is rolled even when the wind came out as 0, so the number of draws doesn't depend
    // on the result.
    if (netRandom(2, kTag, 1423) == 0)
        battleWind.wind = -battleWind.wind;
    const int32_t change = setting(kWindChangeRow);
    battleWind.turnsUntilChange =
        change == kRandomChange ? int32_t(netRandom(5, kTag, 1444)) + 1 : change;
}

void changeWind()
{
    // Wind change 0 is shown as "Never": the wind keeps its start value all match.
    const int32_t change = setting(kWindChangeRow);
    if (setting(kWindSpeedRow) == 0 || change == 0)
        return;
    --battleWind.turnsUntilChange;
    if (battleWind.turnsUntilChange > 0)
        return;
    // Reloaded before the variability test, so a random change interval makes its draw even when
    // the wind itself can't change.
    battleWind.turnsUntilChange =
        change == kRandomChange ? int32_t(netRandom(4, kTag, 1500)) + 1 : change;
    const int32_t variability = std::min(setting(kWindVariabilityRow), 3);
    if (variability == 0)
        return;
    const uint32_t largest = kWindStep[variability];
    double step = netRandom(largest + 1, kTag, 1527);
    if (netRandom(2, kTag, 1528) == 1)
        step = -step;
    // With a maximum of 30, a wind of 25 and a step of 10 end at 30 rather than 35.
    battleWind.wind = std::clamp(battleWind.wind + step, -battleWind.maximum, battleWind.maximum);
}

void drawWind(uint8_t* target, int32_t targetPitch)
{
    if (setting(kWindSpeedRow) == 0 || !target)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "Wind %d", int(battleWind.wind));
    Font& font = treb11Font;
    font.SetTarget(target, targetPitch, &frameImage.format, frameImage.width, frameImage.height);
    const int32_t width = font.DrawAligned(text, kWindX, kWindY, kAlignLeft);
    addDirtyRect(ScreenRect, screenGrid, kWindX, kWindY, width, font.TextHeight(text));
}

void awardHitPoints(int32_t points, int32_t hitTank)
{
    if (points <= 0 || currentTankIndex < 0 || currentTankIndex > 1)
        return;
    // Hitting one's own tank for 50 at a score of 30 gives -20, which the clamp turns into 0; 64
    // bits keep the sum from overflowing first.
    const int64_t change = hitTank == currentTankIndex ? -int64_t(points) : int64_t(points);
    PlayerRecord& player = playerRecords[currentTankIndex];
    player.score = int32_t(std::clamp<int64_t>(player.score + change, 0, INT32_MAX));
}

void restorePlayfieldRect(int32_t x, int32_t width, int32_t y, int32_t height)
{
    if (!terrain.HasField() || !frameImage.pixels || width <= 0 || height <= 0)
        return;
    // Parts in flight ask for anything: the far corner is found in 64 bits.
    const int64_t right = std::min<int64_t>(int64_t(x) + width - 1, PlayfieldRect.right);
    // Both edges are inclusive, hence the - 1: y 10 with height 5 ends at row 14.
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height - 1, PlayfieldRect.bottom);
    const int64_t left = std::max<int64_t>(x, PlayfieldRect.left);
    const int64_t top = std::max<int64_t>(y, PlayfieldRect.top);
    if (left > right || top > bottom)
        return;
    const Rect clip{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    terrain.m_image.BlitMaskedOverClipped(backgroundImage, frameImage.pixels, frameImage.pitch, 0,
                                          0, clip, &frameImage.format);
}

void playSample(int32_t index)
{
    playSound(index);
}
