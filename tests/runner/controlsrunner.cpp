// The game as the player starts it, but entering a hot-seat match from a fixed seed at once,
// each player dealt the first three weapons. Once the tanks have settled it prints where a
// click hits the angle and the weapon controls; after every frame in which the current tank's aim,
// power, weapon, moves or the phase changed, that state, as the panel shows it. The program's own
// main, renamed.
#include "src/battle/tank.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "tests/support/match_setup.h"

#define main programMain
#include "src/main/vardune.cpp"
#undef main

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kSeed = 20261219;
constexpr int kSettleFrames = 150;

int matchFrames = 0;
std::string lastState;

// The point of the node's pictures that hits it nearest their middle.
bool hitPoint(const PanelHotspot& node, int32_t& outX, int32_t& outY)
{
    const Image* image = node.images[0];
    if (!image)
        return false;
    const int32_t left = node.x + image->xOffset - image->hotspotX;
    const int32_t top = node.y + image->yOffset - image->hotspotY;
    const int32_t midX = left + image->width / 2, midY = top + image->height / 2;
    int64_t best = -1;
    for (int32_t y = top; y < top + image->height; ++y)
        for (int32_t x = left; x < left + image->width; ++x)
        {
            const int64_t d = int64_t(x - midX) * (x - midX) + int64_t(y - midY) * (y - midY);
            if (node.HitTest(x, y) && (best < 0 || d < best))
            {
                best = d;
                outX = x;
                outY = y;
            }
        }
    return best >= 0;
}

void printState()
{
    const Tank* tank = currentTank();
    if (!tank)
        return;
    const int32_t shownAngle = (360 - int32_t(tank->m_barrelAngle)) % 360;
    const WeaponInfo* weapon =
        popupWeapon(tank->m_weapon, playerRecords[currentTankIndex & 1], allWeaponsMode);
    char line[160];
    std::snprintf(line, sizeof line, "state angle %d power %d weapon %d %s moves %d phase %d",
                  shownAngle, int(tank->m_power), tank->m_weapon, weapon ? weapon->name : "-",
                  tank->m_movesLeft, gamePhase);
    if (lastState == line)
        return;
    lastState = line;
    std::printf("%s\n", line);
    // Where the crosshair of an angle drag belongs: 75 pixels from the barrel's pivot.
    if (gamePhase == PHASE_DRAG_ANGLE)
    {
        const double a = tank->BarrelWorldAngle() * 3.1415927 / 180.0;
        std::printf("aim %d %d\n", int(tank->BarrelPivotX()) + int(75 * std::cos(a)),
                    int(tank->BarrelPivotY()) + int(75 * std::sin(a)));
    }
    std::fflush(stdout);
}

void runnerUpdate()
{
    gameUpdate();
    if (++matchFrames == kSettleFrames)
    {
        for (auto* node = panelHotspots.head; node; node = node->next)
        {
            const PanelHotspot& hotspot = node->element;
            const char* name = hotspot.control == CONTROL_ANGLE_DRAG    ? "angle"
                               : hotspot.control == CONTROL_WEAPON_DRAG ? "weapon"
                                                                        : nullptr;
            int32_t x = 0, y = 0;
            if (name && hitPoint(hotspot, x, y))
                std::printf("%s control %d %d\n", name, x, y);
        }
        std::printf("ready\n");
        std::fflush(stdout);
    }
    if (matchFrames >= kSettleFrames)
        printState();
}

void runnerInitialize()
{
    const int32_t weapons[3] = {0, 1, 2};
    pendingMatchSetup = hotSeatSetup(kSeed, weapons, 3);
    initializeSetUpMatch();
}

} // namespace

int main(int argc, char** argv)
{
    requestSetUpMatch(hotSeatSetup(kSeed));
    sceneTable[SCENE_GAME].initialize = runnerInitialize;
    sceneTable[SCENE_GAME].update = runnerUpdate;
    return programMain(argc, argv);
}
