// Every weapon of our packs in a target-practice match played through the game's own frames:
// fixed seed, the Flats ground, no wind, explosion size and kick Medium, the tanks at columns 200
// and 600, aimed from design.tsv and fired as the fire key fires, then 16 ms frames until the
// turn is over.
#include "engine/image.h"
#include "platform/bbuf.h"
#include "platform/paths.h"
#include "src/battle/partkinds.h"
#include "src/battle/synclog.h"
#include "src/battle/tank.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/match.h"
#include "src/screens/matchcontrols.h"
#include "src/screens/turns.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/support/design_table.h"
#include "tests/support/match_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

// Spawns per kind-table row, counted by wrappers around the rows' own spawns.
std::array<PartKindRow, kPartKindRowCount> realRows;
std::array<int, kPartKindRowCount> spawnCounts;

template <int Row> void countingSpawn(const void* definition, const SpawnRequest& request)
{
    ++spawnCounts[Row];
    realRows[Row].spawn(definition, request);
}

template <size_t... Rows> void plugCounters(std::index_sequence<Rows...>)
{
    ((partKindTable[Rows].spawn = realRows[Rows].spawn ? countingSpawn<int(Rows)> : nullptr), ...);
}

std::string keywordOf(const PartKindRow& row)
{
    return std::string(row.keyword, std::strlen(row.keyword) - 1); // without the colon
}

constexpr uint32_t kSeed = 31;
constexpr int32_t kStartScore = 1000000;
constexpr int kFlats = 3, kMedium = 1;
constexpr int kTerrainRow = 0, kSizeRow = 1, kKickRow = 2, kWindSpeedRow = 4,
              kWindVariabilityRow = 5, kWindChangeRow = 6;

struct PracticeShot
{
    bool ended = false;
    double seconds = 0;
    // The shooter's score read every frame: its rises are hits on the target, its falls hits on
    // the shooter's own tank (a frame that holds both shows their difference).
    long damageToTarget = 0, damageToSelf = 0;
    long removed = 0, added = 0;
    long rubber = 0, glue = 0; // dirt bytes coated by the shot
    bool readoutShowsIcon = false;
    double ownTankMoved = 0;
    bool partsLeft = false;
    std::set<std::string> kinds; // the keywords of the kinds it spawned
    std::string log, syncLog;
};

class OurWeaponsPracticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        timer.Start(); // the frames read the fake clock
        ASSERT_TRUE(driver.start());
        realRows = std::to_array(partKindTable);
        plugCounters(std::make_index_sequence<kPartKindRowCount>());
    }
    void TearDown() override
    {
        std::copy(realRows.begin(), realRows.end(), partKindTable);
        driver.stop();
        closeSyncLogs();
    }

    static int enabledPosition(const std::string& name)
    {
        for (int n = 0; const WeaponInfo* weapon = enabledWeaponAt(n); ++n)
            if (name == weapon->name)
                return n;
        return -1;
    }
    static std::vector<uint8_t> mask()
    {
        return {terrain.m_dirtMask.pixels,
                terrain.m_dirtMask.pixels + size_t(terrain.m_dirtMask.pitch) * 450};
    }

    // The weapon read-out of the presented frame shows the weapon's icon, pixel for pixel.
    static bool readoutShowsIcon(const std::string& name)
    {
        const WeaponInfo* weapon = findWeaponByName(name.c_str());
        if (!weapon || !weapon->icon || weapon->icon->format.bitsPerPixel != 32)
            return false;
        const Image& icon = *weapon->icon;
        for (int32_t y = 0; y < icon.height; ++y)
            for (int32_t x = 0; x < icon.width; ++x)
            {
                const uint8_t* shown =
                    &bbuf.dib.bits[size_t(556 + y) * size_t(bbuf.dib.pitch) + size_t(246 + x) * 4];
                const uint8_t* drawn = &icon.pixels[size_t(y) * size_t(icon.pitch) + size_t(x) * 4];
                if (std::memcmp(shown, drawn, 3) != 0)
                    return false;
            }
        return true;
    }

    PracticeShot shoot(const DesignRow& row)
    {
        PracticeShot shot;
        // Each shot has a match of its own, entered from the menu; the menu reads the settings
        // and configuration files again, so the options and the sync log are set after it.
        requestedScene = SCENE_MENU;
        if (!driver.runUntil([] { return currentScene == SCENE_MENU && !transitionRunning; }))
            return shot;
        gameConfig.syncLogTxt = 1;
        gameOptionRows[kTerrainRow].value = kFlats;
        gameOptionRows[kSizeRow].value = kMedium;
        gameOptionRows[kKickRow].value = kMedium;
        gameOptionRows[kWindSpeedRow].value = 0;
        gameOptionRows[kWindVariabilityRow].value = 0;
        gameOptionRows[kWindChangeRow].value = 0;
        MatchSetup setup = hotSeatSetup(kSeed);
        setup.mode = MODE_TARGET_PRACTICE;
        if (!driver.enter(setup))
            return shot;
        Tank& own = *tankByIndex(0);
        own.PlaceAtColumn(200);
        tankByIndex(1)->PlaceAtColumn(600);
        own.m_barrelAngle = row.angle;
        own.m_power = row.power;
        own.m_weapon = enabledPosition(row.name);
        drawWeaponReadout();
        driver.frame();
        shot.readoutShowsIcon = readoutShowsIcon(row.name);
        playerRecords[0].score = kStartScore;
        const double startX = own.x;
        captureGameState(); // the sync log starts here
        const std::vector<uint8_t> before = mask();
        const size_t logStart = readFile(userFilePath("log.txt")).size();
        spawnCounts.fill(0);
        fireShot();
        int frames = 0;
        long score = kStartScore;
        shot.ended = driver.runUntil(
            [&]
            {
                ++frames;
                const long change = long(playerRecords[0].score) - score;
                score += change;
                (change > 0 ? shot.damageToTarget : shot.damageToSelf) += std::abs(change);
                return shotInProgress == 0;
            },
            60000 / MatchDriver::kFrameMs);
        shot.seconds = (frames - 1) * MatchDriver::kFrameMs / 1000.0;
        const std::vector<uint8_t> after = mask();
        for (size_t i = 0; i < before.size(); ++i)
        {
            shot.removed += before[i] && !after[i];
            shot.added += !before[i] && after[i];
            shot.rubber += (after[i] & 0x40) && !(before[i] & 0x40);
            shot.glue += (after[i] & 0x20) && !(before[i] & 0x20);
        }
        shot.ownTankMoved = std::fabs(tankByIndex(0)->x - startX);
        for (const PartKindRow& kind : partKindTable)
            shot.partsLeft = shot.partsLeft || (kind.anyActive && kind.anyActive());
        for (int kind = 1; kind < kPartKindRowCount; ++kind)
            if (spawnCounts[size_t(kind)])
                shot.kinds.insert(keywordOf(partKindTable[kind]));
        const std::string log = readFile(userFilePath("log.txt"));
        shot.log = log.size() >= logStart ? log.substr(logStart) : log;
        // From the capture before the shot to the one its end of turn writes.
        shot.syncLog = readFile(userFilePath("synclog.txt"));
        const size_t end = shot.syncLog.find("<\\GAMESTATE>", shot.syncLog.find("<ENDOFTURN "));
        if (end != std::string::npos)
            shot.syncLog.resize(end);
        return shot;
    }

    MatchDriver driver;
    const std::vector<DesignRow> design = readDesignTable();
};

TEST_F(OurWeaponsPracticeTest, EveryWeaponEndsItsTurnWithTheOutcomesOfItsRow)
{
    ASSERT_FALSE(design.empty());
    std::set<std::string> kindsSpawned;
    for (const DesignRow& row : design)
    {
        SCOPED_TRACE(row.name);
        ASSERT_GE(enabledPosition(row.name), 0);
        const PracticeShot shot = shoot(row);
        ASSERT_TRUE(shot.ended) << "the turn did not end within a minute";
        EXPECT_LE(shot.seconds, row.settleSeconds);
        EXPECT_FALSE(shot.partsLeft);
        for (const char* fault : {"Unable to launch", "Unable to register", "Unknown operator"})
            EXPECT_EQ(shot.log.find(fault), std::string::npos) << shot.log;
        EXPECT_TRUE(row.damageToTarget.holds(shot.damageToTarget)) << shot.damageToTarget;
        EXPECT_TRUE(row.damageToSelf.holds(shot.damageToSelf)) << shot.damageToSelf;
        EXPECT_TRUE(row.dirtRemoved.holds(shot.removed)) << shot.removed;
        EXPECT_TRUE(row.dirtAdded.holds(shot.added)) << shot.added;
        EXPECT_EQ(shot.kinds, row.kinds);
        EXPECT_TRUE(shot.readoutShowsIcon);
        // The coating balls leave their coat on the dirt they touched, and only they do.
        const bool rubber = row.surprise.find("rubber") != std::string::npos;
        const bool glue = row.surprise.find("glue") != std::string::npos;
        EXPECT_EQ(shot.rubber > 0, rubber) << shot.rubber;
        EXPECT_EQ(shot.glue > 0, glue) << shot.glue;
        kindsSpawned.insert(shot.kinds.begin(), shot.kinds.end());
        if (row.kinds.count("JUMPJETS"))
            EXPECT_GT(shot.ownTankMoved, 20.0);
        else
            EXPECT_LT(shot.ownTankMoved, 1.0);
        EXPECT_NE(shot.syncLog.find("<FIRE "), std::string::npos);
        EXPECT_NE(shot.syncLog.find("<ENDOFTURN "), std::string::npos);
        const PracticeShot again = shoot(row);
        EXPECT_TRUE(shot.syncLog == again.syncLog) << "the second run's sync log differs";
    }
    for (int kind = 1; kind < kPartKindRowCount; ++kind)
        EXPECT_TRUE(kindsSpawned.count(keywordOf(partKindTable[kind])))
            << partKindTable[kind].keyword << " is spawned by no weapon";
}

} // namespace
