/*
 * Checks the order in which updateShotParts and resetShotParts call the handlers in partKindTable.
 * The fixture swaps every row's update and clear handler for a recorder that appends the row's
 * keyword to the shared calls list, so a test only has to compare lists of strings. The table is
 * global, so it is copied before the recorders go in and copied back afterwards. One clear
 * recorder also looks at the emitters.
 */
#include "src/battle/shotparts.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "src/battle/partkinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> calls;
bool emittersLeftAtWallClear = true;

// The row is a template parameter because the table's handlers take no arguments: each row needs a
// function of its own to know its keyword.
template <int Row> void recordUpdate()
{
    calls.push_back(partKindTable[Row].keyword);
}
template <int Row> void recordClear()
{
    calls.push_back(partKindTable[Row].keyword);
    // The flag starts as true, so a reset that never reaches the magic walls fails the test as
    // well.
    if (partKindTable[Row].kind == PartKind::MagicWall)
        emittersLeftAtWallClear = emitterInstances.Count() != 0;
}
template <size_t... Rows> void plugRecorders(std::index_sequence<Rows...>)
{
    ((partKindTable[Rows].update = recordUpdate<int(Rows)>), ...);
    ((partKindTable[Rows].clear = recordClear<int(Rows)>), ...);
}

class ShotPartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::to_array(partKindTable);
        plugRecorders(std::make_index_sequence<kPartKindRowCount>());
        calls.clear();
        freeEmitters();
    }
    void TearDown() override
    {
        std::copy(saved.begin(), saved.end(), partKindTable);
        freeEmitters();
    }
    std::array<PartKindRow, kPartKindRowCount> saved{};
};

TEST_F(ShotPartsTest, KindsStepInTheMatchsOrder)
{
    updateShotParts();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "BULLET:", "EXPLOSION:", "SHRAPNEL:", "DIRTBALL:", "TRIGGER:", "CRUISER:",
                         "FIRE:", "FOG:", "SUPERBALL:", "ZAPPER:", "DIRTSLINGER:", "MAGICWALL:",
                         "DIRTMOVER:", "TRACER:", "LIGHTNING:"}));
}

TEST_F(ShotPartsTest, TheResetClearsTheEmittersBeforeTheWalls)
{
    // A live emitter has to exist before the reset; with none, the count would be zero at the
    // walls' turn whatever the order.
    parseEmitterText("<EMITTERS>\n<EMITTER name=\"glow\">\n<NODE />\n</EMITTER>\n</EMITTERS>\n");
    ASSERT_NE(createEmitter(particleSystems[1], 5, 5, 0, "glow"), nullptr);
    resetShotParts();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "TRIGGER:", "BULLET:", "EXPLOSION:", "SHRAPNEL:", "DIRTBALL:", "CRUISER:",
                         "FOG:", "SUPERBALL:", "FIRE:", "ZAPPER:", "DIRTSLINGER:", "MAGICWALL:",
                         "DIRTMOVER:", "TRACER:", "LIGHTNING:"}));
    EXPECT_FALSE(emittersLeftAtWallClear);
}

} // namespace
