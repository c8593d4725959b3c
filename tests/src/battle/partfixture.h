// The real part rows under test on a field emptied to air, with an empty trigger for each
// event the parts launch: a launch is seen as a running instance of its trigger.
#pragma once
#include "platform/pixelformat.h"
#include "src/battle/bullet.h"
#include "src/battle/common.h"
#include "src/battle/cruiser.h"
#include "src/battle/fire.h"
#include "src/battle/superball.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/zapper.h"
#include "tests/src/battle/triggerfixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace partfixture {

using namespace triggerfixture;

struct Launch
{
    std::string name;
    double x, y, angle, power;
};

const std::string kTriggers = "TRIGGER: EXP\n{\n}\nTRIGGER: REP\n{\n}\nTRIGGER: BNC\n{\n}\n"
                              "TRIGGER: PRX\n{\n}\nTRIGGER: TIM\n{\n}\n";

class PartTest : public TriggerTest
{
protected:
    void SetUp() override
    {
        TriggerTest::SetUp();
        // The real rows of the kinds under test; the others keep recording.
        for (int row = 0; row < kPartKindRowCount; ++row)
            if (partKindTable[row].kind == PartKind::Bullet ||
                partKindTable[row].kind == PartKind::Cruiser ||
                partKindTable[row].kind == PartKind::SuperBall ||
                partKindTable[row].kind == PartKind::Zapper ||
                partKindTable[row].kind == PartKind::Fire)
                partKindTable[row] = savedRows[row];
        savedFormat = screenPixelFormat;
        screenPixelFormat = PixelFormat{};
        terrain.Generate();
        screenPixelFormat = savedFormat;
        std::memset(terrain.m_dirtMask.pixels, 0, size_t(terrain.m_dirtMask.pitch) * 450);
        savedWind = battleWind;
        battleWind.wind = 0;
        resetBullets();
        resetCruisers();
    }
    void TearDown() override
    {
        clearAllBullets();
        clearAllCruisers();
        clearAllSuperBalls();
        clearAllZappers();
        clearAllFires();
        freeAllTanks();
        battleWind = savedWind;
        terrain.DestroyImages();
        TriggerTest::TearDown();
    }
    uint8_t maskByte(int32_t x, int32_t y) const
    {
        return terrain.m_dirtMask.pixels[size_t(y) * terrain.m_dirtMask.pitch + size_t(x)];
    }
    void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value)
    {
        for (int32_t y = y1; y <= y2; ++y)
            std::memset(&terrain.m_dirtMask.pixels[size_t(y) * terrain.m_dirtMask.pitch + x1],
                        value, size_t(x2 - x1 + 1));
    }
    // Tank 0 (the owner of every part fired) at x 100, tank 1 at x 400, both on `row`.
    void placeTanks(double row)
    {
        for (const double x : {100.0, 400.0})
        {
            Tank* tank = addTank();
            tank->x = x;
            tank->y = row;
        }
    }
    std::vector<Launch> launches() const
    {
        std::vector<Launch> found;
        for (const auto& instance : triggerInstances)
            found.push_back({instance->trigger->name, instance->launchX, instance->launchY,
                             instance->launchAngle, instance->launchPower});
        return found;
    }
    PixelFormat savedFormat;
    Wind savedWind{};
};

} // namespace partfixture
