// Our weapon packs as the build made them, loaded from the game folder and fired with the real
// part kinds on a level field: ground at row 300, tanks at columns 200 and 600, tank 0 shooting.
#pragma once
#include "engine/imagecache.h"
#include "engine/soundcache.h"
#include "platform/mathutil.h"
#include "platform/os/null/records.h"
#include "platform/timer.h"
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
#include <vector>

class OurPacksTest : public EmptyFieldTest
{
protected:
    static constexpr int32_t kGround = 300;
    static constexpr double kStep = 0.004;

    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        timer.Start(); // the tanks' grace time reads the fake clock, which each step advances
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
    // Air above row kGround, dirt below it; the two tanks standing on it; scores at `score`.
    void level(int32_t score = 0)
    {
        fill(0, 0, 799, 449, 0);
        fill(0, kGround, 799, 449, kGeneratedDirt);
        freeAllTanks();
        for (double x : {200.0, 600.0})
        {
            Tank& tank = *addTank();
            tank.m_index = tankCount() - 1;
            tank.x = tank.m_centreX = x;
            tank.y = kGround;
            tank.m_centreY = kGround - 8;
        }
        currentTankIndex = 0;
        playerRecords[0].score = playerRecords[1].score = score;
    }
    static bool anythingActive()
    {
        for (const PartKindRow& row : partKindTable)
            if (row.anyActive && row.anyActive())
                return true;
        return anyDirtFalling() || tanksStillMoving();
    }
    // One fixed step of everything a shot runs, in the match's order of kinds.
    static void step()
    {
        for (const PartKindRow& row : partKindTable)
            if (row.update)
                row.update();
        updateDirtFall();
        for (int32_t i = 0; i < tankCount(); ++i)
            tankByIndex(i)->Update(kStep);
        os::fakeClock.advance(4);
    }
    // Steps until the shot is over; the steps taken, or -1 when it outlives `maxSteps`. Each
    // step runs `afterStep` when given (drawing, for one).
    template <typename AfterStep> static int runShot(int maxSteps, AfterStep afterStep)
    {
        for (int steps = 1; steps <= maxSteps; ++steps)
        {
            step();
            afterStep();
            if (!anythingActive())
                return steps;
        }
        return -1;
    }
    static int runShot(int maxSteps = 200000)
    {
        return runShot(maxSteps, [] {});
    }
    int32_t dirt()
    {
        int32_t n = 0;
        for (int32_t y = 0; y < 450; ++y)
            for (int32_t x = 0; x < 800; ++x)
                n += mask(x, y) != 0;
        return n;
    }
    std::vector<uint8_t> maskCopy() const
    {
        return {terrain.m_dirtMask.pixels,
                terrain.m_dirtMask.pixels + size_t(terrain.m_dirtMask.pitch) * 450};
    }
    // Fires the weapon from tank 0's barrel tip at that aim.
    static void fire(const WeaponInfo& weapon, double angle, double power)
    {
        Tank& tank = *tankByIndex(0);
        tank.m_barrelAngle = angle;
        tank.m_power = power;
        launchTrigger(weapon.trigger, tank.BarrelTipX(), tank.BarrelTipY(), angle, power, 0, 0, 0);
    }

    std::filesystem::path previous;
};
