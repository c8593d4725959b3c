// Our earth pack as the build made it, fired with the real part kinds on a level field with two
// tanks: every weapon runs out and leaves the dirt or the score it is made for.
#include "engine/imagecache.h"
#include "platform/mathutil.h"
#include "src/battle/dirtfall.h"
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
    // Steps until the shot is over; false when it outlives the bound.
    static bool runShot()
    {
        for (int step = 0; step < 200000; ++step)
        {
            for (const PartKindRow& row : partKindTable)
                if (row.update)
                    row.update();
            updateDirtFall();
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

} // namespace
