// The weapon folder fixture with the real trigger row and a recording spawn in every other
// kind's row: each part a command starts is kept with what the command handed it.
#pragma once
#include "src/battle/synclog.h"
#include "src/battle/triggerrun.h"
#include "src/settings/gameconfig.h"
#include "tests/src/battle/weaponfixture.h"

#include <string>
#include <vector>

namespace triggerfixture {

struct Spawned
{
    std::string keyword; // of the section the command resolved to
    std::string name;
    SpawnRequest request;
};

inline std::vector<Spawned> spawned;

inline void recordSpawn(const void* definition, const SpawnRequest& request)
{
    const auto* section = static_cast<const weaponfixture::RecordedSection*>(definition);
    spawned.push_back({section->keyword, section->name, request});
}

class TriggerTest : public weaponfixture::WeaponFolderTest
{
protected:
    void SetUp() override
    {
        WeaponFolderTest::SetUp();
        partKindTable[0] = savedRows[0];
        for (int row = 1; row < kPartKindRowCount; ++row)
            partKindTable[row].spawn = recordSpawn;
        spawned.clear();
        savedConfig = gameConfig;
        savedPivots = barrelPivotSource;
        syncStepCounter = 0;
    }
    void TearDown() override
    {
        clearAllTriggers();
        closeSyncLogs();
        gameConfig = savedConfig;
        barrelPivotSource = savedPivots;
        spawned.clear();
        WeaponFolderTest::TearDown();
    }
    // One pack of `sections`, loaded as the game loads its files.
    void load(const std::string& sections)
    {
        writeWeaponFile("test.wep", "Test Pack\n1\n" + sections + "\nDONE\n");
        loadWeapons();
    }
    void launch(const char* name, double x = 0, double y = 0, double ax = 0, int32_t tank = 0)
    {
        launchTrigger(name, x, y, 45, 10, ax, 0, tank);
    }
    // Steps until no trigger runs (at most `limit`); how many it took.
    int runToEnd(int limit = 1000)
    {
        int steps = 0;
        while (anyTriggerRunning() && steps < limit)
        {
            step();
            ++steps;
        }
        return steps;
    }
    void step()
    {
        updateTriggers();
        if (gameConfig.syncLogTxt)
            ++syncStepCounter;
    }
    std::vector<std::string> spawnedNames() const
    {
        std::vector<std::string> names;
        for (const Spawned& part : spawned)
            names.push_back(part.name);
        return names;
    }

    GameConfig savedConfig;
    BarrelPivotSource savedPivots = nullptr;
};

} // namespace triggerfixture
