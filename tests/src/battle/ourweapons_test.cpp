// Our three packs fired through the real kinds on level ground where the table's aims do not
// matter, and design.tsv held to the catalogue and to the rules that make the set good to play.
#include "tests/src/battle/ourpacksfixture.h"
#include "tests/support/design_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class OurWeaponsTest : public OurPacksTest
{
protected:
    static constexpr int32_t kStartScore = 1000000;
    static constexpr int kMaxSteps = 60 * 250; // a minute of play

    const std::vector<DesignRow> design = readDesignTable();
};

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
        level(kStartScore);
        fire(weapon, angle, 50);
        ASSERT_GT(runShot(kMaxSteps), 0);
        EXPECT_GT(playerRecords[0].score, kStartScore);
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
