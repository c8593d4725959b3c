// Our earth pack as the build made it, fired with the real part kinds on a level field with two
// tanks: every weapon runs out and leaves the dirt or the score it is made for.
#include "engine/imagecache.h"
#include "engine/soundcache.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "src/battle/dirtfall.h"
#include "src/battle/dirtmover.h"
#include "src/battle/explosion.h"
#include "src/battle/netrandom.h"
#include "src/battle/partkinds.h"
#include "src/battle/tank.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponcatalogue.h"
#include "src/battle/weaponfiles.h"
#include "src/settings/players.h"
#include "tests/src/battle/fieldfixture.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class EarthPackTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(gameFolder());
        loadWeapons();
    }
    void TearDown() override
    {
        for (PartKindRow& row : partKindTable)
            if (row.clear)
                row.clear();
        unloadWeapons();
        imageCache.Destroy();
        soundCache.Destroy();
        freeAllTanks();
        std::filesystem::current_path(previous);
        playerRecords[0].score = playerRecords[1].score = 0;
        EmptyFieldTest::TearDown();
    }
    void level()
    {
        fill(0, 0, 799, 449, 0);
        fill(0, 300, 799, 449, kGeneratedDirt);
        freeAllTanks();
        for (double x : {200.0, 600.0})
        {
            Tank& tank = *addTank();
            tank.x = tank.m_centreX = x;
            tank.y = 300;
            tank.m_centreY = 292;
        }
        currentTankIndex = 0;
        playerRecords[0].score = playerRecords[1].score = 0;
    }
    static bool anythingActive()
    {
        for (const PartKindRow& row : partKindTable)
            if (row.anyActive && row.anyActive())
                return true;
        return anyDirtFalling();
    }
    // Steps until the shot is over; false when it outlives the bound. With `frame`, every
    // step also draws the explosions and movers into it.
    static bool runShot(std::vector<uint32_t>* frame = nullptr)
    {
        for (int step = 0; step < 200000; ++step)
        {
            for (const PartKindRow& row : partKindTable)
                if (row.update)
                    row.update();
            updateDirtFall();
            for (const auto& tank : {tankByIndex(0), tankByIndex(1)})
                tank->Update(0.004);
            if (frame)
            {
                drawAllExplosions(reinterpret_cast<uint8_t*>(frame->data()), 3200);
                drawAllDirtMovers(reinterpret_cast<uint8_t*>(frame->data()), 3200);
            }
            if (!anythingActive())
                return true;
        }
        return false;
    }
    int32_t dirt()
    {
        int32_t n = 0;
        for (int32_t y = 0; y < 450; ++y)
            for (int32_t x = 0; x < 800; ++x)
                n += mask(x, y) != 0;
        return n;
    }

    std::filesystem::path previous;
};

TEST_F(EarthPackTest, EveryWeaponRunsOutWithItsEffect)
{
    enum Effect
    {
        Adds,
        Removes,
        Scores,
    };
    const struct
    {
        const char* weapon;
        Effect effect;
    } cases[] = {
        {"Dirt Bomb", Adds}, {"Confuser", Removes}, {"Flak", Scores},   {"Clod", Adds},
        {"Rampart", Adds},   {"Wedge Toss", Adds},  {"Drill", Removes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weapon);
        level();
        const WeaponInfo* weapon = findWeaponByName(c.weapon);
        ASSERT_NE(weapon, nullptr);
        const int32_t before = dirt();
        launchTrigger(weapon->trigger, 200, 290, 315, 50, 0, 0, 0);
        ASSERT_TRUE(runShot());
        switch (c.effect)
        {
        case Adds:
            EXPECT_GT(dirt(), before);
            break;
        case Removes:
            EXPECT_LT(dirt(), before);
            break;
        case Scores:
            EXPECT_GT(playerRecords[0].score, 0);
            EXPECT_EQ(dirt(), before);
            break;
        }
    }
}

struct Outcome
{
    std::vector<uint8_t> mask;
    int32_t scores[2];
    double tankX[2], tankY[2], barrel[2];
    uint32_t generator;
    bool operator==(const Outcome&) const = default;
};

TEST_F(EarthPackTest, DrawingChangesNothingTheShotDecides)
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    PixelFormat* saved = currentPixelFormat;
    currentPixelFormat = &format;
    const auto play = [&](bool drawn)
    {
        level();
        netRandomState = 4242;
        std::vector<uint32_t> frame(800 * 450, 0);
        for (const char* weapon : {"Confuser", "Wedge Toss", "Drill"})
        {
            launchTrigger(findWeaponByName(weapon)->trigger, 200, 290, 315, 50, 0, 0, 0);
            EXPECT_TRUE(runShot(drawn ? &frame : nullptr)) << weapon;
        }
        Outcome outcome;
        outcome.mask.assign(terrain.m_dirtMask.pixels,
                            terrain.m_dirtMask.pixels + size_t(terrain.m_dirtMask.pitch) * 450);
        for (int32_t i = 0; i < 2; ++i)
        {
            outcome.scores[i] = playerRecords[i].score;
            outcome.tankX[i] = tankByIndex(i)->x;
            outcome.tankY[i] = tankByIndex(i)->y;
            outcome.barrel[i] = tankByIndex(i)->m_barrelAngle;
        }
        outcome.generator = netRandomState;
        return outcome;
    };
    const Outcome headless = play(false);
    const Outcome drawn = play(true);
    const Outcome again = play(false);
    currentPixelFormat = saved;
    EXPECT_TRUE(headless == drawn);
    EXPECT_TRUE(headless == again);
    EXPECT_NE(headless.generator, 4242u); // the confuser and the wedge drew from it
}

} // namespace
