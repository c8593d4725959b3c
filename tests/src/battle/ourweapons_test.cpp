// Every weapon of our three packs fired through the real kinds as design.tsv aims it, and the
// table itself held to the rules that make the set good to play.
#include "platform/paths.h"
#include "src/battle/netrandom.h"
#include "tests/src/battle/ourpacksfixture.h"
#include "tests/support/design_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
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

struct Outcome
{
    int steps = -1;
    long damage = 0; // the shooter's score change: hits on the target less hits on itself
    long removed = 0, added = 0;
    double ownTankMoved = 0;
    std::set<std::string> kinds;
    std::string log;
    // What a second run must repeat exactly.
    std::vector<uint8_t> mask;
    uint32_t generator = 0;
    double tankX[2] = {}, tankY[2] = {};
};

class OurWeaponsTest : public OurPacksTest
{
protected:
    static constexpr int32_t kStartScore = 1000000;
    static constexpr int kMaxSteps = 60 * 250; // a minute of play
    static constexpr uint32_t kSeed = 20261219;

    void SetUp() override
    {
        OurPacksTest::SetUp();
        realRows = std::to_array(partKindTable);
        plugCounters(std::make_index_sequence<kPartKindRowCount>());
    }
    void TearDown() override
    {
        std::copy(realRows.begin(), realRows.end(), partKindTable);
        OurPacksTest::TearDown();
    }
    static size_t logSize() { return readFile(userFilePath("log.txt")).size(); }

    Outcome play(const WeaponInfo& weapon, double angle, double power)
    {
        level(kStartScore);
        const std::vector<uint8_t> before = maskCopy();
        const double startX = tankByIndex(0)->x;
        spawnCounts.fill(0);
        netRandomState = kSeed;
        resetDirtFallSounds(); // falling dirt's clock starts again, as at a match's start
        const size_t logStart = logSize();
        fire(weapon, angle, power);
        Outcome outcome;
        outcome.steps = runShot(kMaxSteps);
        const std::vector<uint8_t> after = maskCopy();
        for (size_t i = 0; i < before.size(); ++i)
        {
            outcome.removed += before[i] && !after[i];
            outcome.added += !before[i] && after[i];
        }
        outcome.damage = long(playerRecords[0].score) - kStartScore;
        outcome.ownTankMoved = std::fabs(tankByIndex(0)->x - startX);
        outcome.mask = after;
        outcome.generator = netRandomState;
        for (int32_t i = 0; i < 2; ++i)
        {
            outcome.tankX[i] = tankByIndex(i)->x;
            outcome.tankY[i] = tankByIndex(i)->y;
        }
        for (int row = 1; row < kPartKindRowCount; ++row)
            if (spawnCounts[size_t(row)])
                outcome.kinds.insert(keywordOf(partKindTable[row]));
        const std::string log = readFile(userFilePath("log.txt"));
        outcome.log = log.size() >= logStart ? log.substr(logStart) : log;
        for (PartKindRow& row : partKindTable)
            if (row.clear)
                row.clear();
        return outcome;
    }

    const std::vector<DesignRow> design = readDesignTable();
};

TEST_F(OurWeaponsTest, EveryWeaponSettlesWithTheOutcomesOfItsRow)
{
    std::set<std::string> kindsSpawned;
    for (const DesignRow& row : design)
    {
        SCOPED_TRACE(row.name);
        const WeaponInfo* weapon = findWeaponByName(row.name.c_str());
        ASSERT_NE(weapon, nullptr);
        const Outcome outcome = play(*weapon, row.angle, row.power);
        ASSERT_GT(outcome.steps, 0) << "still running after a minute";
        EXPECT_LE(outcome.steps * kStep, row.settleSeconds);
        for (const char* fault : {"Unable to launch", "Unable to register", "Unknown operator"})
            EXPECT_EQ(outcome.log.find(fault), std::string::npos) << outcome.log;
        EXPECT_TRUE(row.damageToTarget.holds(outcome.damage)) << outcome.damage;
        EXPECT_TRUE(row.dirtRemoved.holds(outcome.removed)) << outcome.removed;
        EXPECT_TRUE(row.dirtAdded.holds(outcome.added)) << outcome.added;
        EXPECT_EQ(outcome.kinds, row.kinds);
        if (row.kinds.count("JUMPJETS"))
            EXPECT_GT(outcome.ownTankMoved, 20.0);
        else
            EXPECT_LT(outcome.ownTankMoved, 1.0);
        kindsSpawned.insert(outcome.kinds.begin(), outcome.kinds.end());
    }
    for (int row = 1; row < kPartKindRowCount; ++row)
        EXPECT_TRUE(kindsSpawned.count(keywordOf(partKindTable[row])))
            << partKindTable[row].keyword << " is spawned by no weapon";
}

TEST_F(OurWeaponsTest, EveryWeaponPlaysTheSameTwice)
{
    for (const DesignRow& row : design)
    {
        SCOPED_TRACE(row.name);
        const WeaponInfo* weapon = findWeaponByName(row.name.c_str());
        ASSERT_NE(weapon, nullptr);
        const Outcome first = play(*weapon, row.angle, row.power);
        const Outcome second = play(*weapon, row.angle, row.power);
        EXPECT_EQ(first.steps, second.steps);
        EXPECT_EQ(first.damage, second.damage);
        EXPECT_TRUE(first.mask == second.mask);
        EXPECT_EQ(first.generator, second.generator);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(first.tankX[i], second.tankX[i]);
            EXPECT_EQ(first.tankY[i], second.tankY[i]);
        }
    }
}

TEST_F(OurWeaponsTest, TheLowestRatedWeaponDigsOutATankBuriedToItsBarrel)
{
    const WeaponInfo* lowest = nullptr;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        if (!lowest || node->element.dirtRemovalRating < lowest->dirtRemovalRating)
            lowest = &node->element;
    ASSERT_NE(lowest, nullptr);
    level();
    fill(150, kGround - 30, 250, kGround - 1, kGeneratedDirt);
    ASSERT_TRUE(tankByIndex(0)->IsBuried());
    fire(*lowest, 315, 1);
    ASSERT_GT(runShot(kMaxSteps), 0);
    EXPECT_FALSE(tankByIndex(0)->IsBuried()) << lowest->name;
}

TEST_F(OurWeaponsTest, LineOfSightWeaponsFiredStraightOverOpenGroundHit)
{
    int straight = 0;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
    {
        const WeaponInfo& weapon = node->element;
        if (weapon.lineOfSight != 1)
            continue;
        SCOPED_TRACE(weapon.name);
        ++straight;
        level();
        const Tank& own = *tankByIndex(0);
        const Tank& other = *tankByIndex(1);
        // The computer's straight aim: from tank to tank.
        const double angle =
            std::fmod(std::atan2(other.y - own.y, other.x - own.x) * 180 / 3.1415927 + 360, 360);
        const Outcome outcome = play(weapon, angle, 50);
        EXPECT_GT(outcome.damage, 0);
    }
    EXPECT_GT(straight, 0);
}

TEST_F(OurWeaponsTest, TheTableAndTheCatalogueAgree)
{
    std::set<std::string> named;
    for (const DesignRow& row : design)
    {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(named.insert(row.name).second) << "two rows";
        const WeaponInfo* weapon = findWeaponByName(row.name.c_str());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->cost, row.cost);
        EXPECT_EQ(weapon->weight, row.weight);
        EXPECT_DOUBLE_EQ(weapon->dirtRemovalRating, row.rating);
        EXPECT_EQ(weapon->lineOfSight, row.lineOfSight);
        EXPECT_EQ(weapon->airDirtCount, row.airDirt);
        EXPECT_NE(weapon->icon, nullptr);
        EXPECT_NE(weapon->description[0], '\0');
    }
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        EXPECT_TRUE(named.count(node->element.name)) << node->element.name << " has no row";
}

// The rules the set is designed to: a spread of power and price, dirt against damage, a few
// surprises, the pace of a turn.
TEST_F(OurWeaponsTest, TheTableKeepsTheDesignRules)
{
    ASSERT_GE(design.size(), 30u);
    int light = 0, medium = 0, heavy = 0, adders = 0, gentleRemovers = 0, surprises = 0;
    long cheapest = design[0].cost, dearest = design[0].cost;
    double lowestAdderRating = 1e9, highestOtherRating = -1e9;
    std::vector<const DesignRow*> byWeight;
    for (const DesignRow& row : design)
    {
        SCOPED_TRACE(row.name);
        const long hit = row.damageToTarget.high;
        light += hit > 0 && hit <= 25;
        medium += hit > 25 && hit < 70;
        heavy += hit >= 70;
        cheapest = std::min(cheapest, row.cost);
        dearest = std::max(dearest, row.cost);
        const bool adds = row.dirtAdded.low > 0;
        adders += adds;
        gentleRemovers += row.dirtRemoved.low > 0 && hit <= 15;
        if (adds)
            lowestAdderRating = std::min(lowestAdderRating, row.rating);
        else
            highestOtherRating = std::max(highestOtherRating, row.rating);
        surprises += row.surprise != "-";
        EXPECT_LE(row.settleSeconds, 45);
        if (row.lineOfSight)
        {
            EXPECT_TRUE(row.kinds.count("ZAPPER") || row.kinds.count("BULLET"));
        }
        byWeight.push_back(&row);
    }
    EXPECT_GE(light, 6);
    EXPECT_GE(medium, 8);
    EXPECT_GE(heavy, 4);
    EXPECT_GE(dearest, 20 * cheapest);
    EXPECT_GE(adders, 4);
    EXPECT_GE(gentleRemovers, 4);
    EXPECT_GT(lowestAdderRating, highestOtherRating);
    EXPECT_GE(surprises, 4);
    const long slow = std::count_if(design.begin(), design.end(),
                                    [](const DesignRow& row) { return row.settleSeconds > 20; });
    EXPECT_LE(slow, 3);

    // The computer buys by weight: the top five differ, and of two weapons a clearly stronger
    // one weighs more.
    std::sort(byWeight.begin(), byWeight.end(),
              [](const DesignRow* a, const DesignRow* b) { return a->weight > b->weight; });
    for (size_t i = 1; i < 5; ++i)
        EXPECT_GT(byWeight[i - 1]->weight, byWeight[i]->weight) << byWeight[i]->name;
    for (const DesignRow& a : design)
        for (const DesignRow& b : design)
            if (a.damageToTarget.high >= b.damageToTarget.high + 30)
            {
                EXPECT_GT(a.weight, b.weight) << a.name << " against " << b.name;
            }
    // A buried computer takes the lowest rating: exactly one weapon holds it.
    std::vector<double> ratings;
    for (const DesignRow& row : design)
        ratings.push_back(row.rating);
    std::sort(ratings.begin(), ratings.end());
    EXPECT_LT(ratings[0], ratings[1]);
}

} // namespace
