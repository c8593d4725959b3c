/*
 * Drives fog clouds from their text definition through flight, rest, damage and drawing, on an
 * emptied field with a real gas layer. cloud() turns keys into a definition with one plain puff
 * image, spawnFog starts it, updateAllFogs moves it and hurts tanks in 4 ms steps, and the stamp
 * functions draw its puffs into a layer. Movement and damage are read from `fogs` and the tanks,
 * drawing from the sum of the gas pixels, so the tests can tell the two apart. The fogs, tanks and
 * layer are shared globals, which is why they are emptied between tests and between the cases of
 * one test.
 */
#include "src/battle/fog.h"

#include "engine/image.h"
#include "engine/plasma.h"
#include "platform/mathutil.h"
#include "src/battle/tank.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class FogTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        freeAllTanks();
        puff.Create(nullptr, 16, 16);
        // Every pixel is non-zero, so a puff that gets drawn can show up in the gas sum.
        std::memset(puff.pixels, 200, size_t(puff.pitch) * 16);
        puff.SetMask(&puff, 0, 0);
        gasLayer.Setup(800, 450, 100, 1);
    }
    void TearDown() override
    {
        // The fogs go before the puff is destroyed, because the definitions they were spawned from
        // point at it.
        clearAllFogs();
        freeFogDefs();
        freeAllTanks();
        gasLayer.Destroy();
        gasLayer.Construct();
        puff.Destroy();
        EmptyFieldTest::TearDown();
    }
    // One section read as the file reader hands it over: its name line read already.
    FogDef* parse(const std::string& block)
    {
        // Each text stays alive until the test ends, so a pointer into it stays good after the
        // reader is gone. The unique_ptr matters: a short string keeps its characters inside
        // itself, and they would move when the vector grows.
        texts.push_back(std::make_unique<std::string>(block));
        BlockReader reader(texts.back()->c_str(), "test.wep");
        reader.beginSection("FOG:", "Cloud");
        return static_cast<FogDef*>(parseFogDef(reader, "Cloud"));
    }
    FogDef cloud(const std::string& keys)
    {
        // The result is dereferenced unchecked, so the keys must not make the parser refuse the
        // section, as DRAW_ANIM: NONE does.
        FogDef definition = *parse("{\n " + keys + "\n}\n");
        definition.images[0] = &puff;
        definition.imageCount = 1;
        return definition;
    }
    int64_t gasSum() const
    {
        int64_t sum = 0;
        const Image& field = gasLayer.intensity;
        // The sum runs over the full pitch and height, so pixels written to the border or the row
        // padding count too.
        for (int32_t i = 0; i < field.pitch * field.height; ++i)
            sum += field.pixels[i];
        return sum;
    }
    Tank& tankCentredAt(double x, double y)
    {
        Tank& tank = *addTank();
        tank.m_centreX = x;
        tank.m_centreY = y;
        tank.m_pendingDamage = 0;
        return tank;
    }

    Image puff;
    std::vector<std::unique_ptr<std::string>> texts;
};

TEST_F(FogTest, ParsesItsWordsAndRefusesAMissingPuffList)
{
    const FogDef& d = *parse("{\n GRAVITY_FLAG: TRUE\n FLICKER_FLAG: yes\n BURN_TIME: 1500.9\n"
                             " BLIT_MODE: SOLID\n SOLID_COLOR: 90.7\n PLASMA_TYPE: FOG\n"
                             " FOG_SHAPE: SQUARE\n FOG_SHAPE: ROUND\n FOG_SIZE: 12.5\n"
                             " FOG_DENSITY: 3\n OUTLINE_FLAG: TRUE\n FOG_Y_OFFSET: 4\n"
                             " DAMAGE_PER_SECOND: 25\n DAMAGE_RADIUS: 10\n}\n");
    // Numbers for whole-number fields are cut, not rounded: 1500.9 gives 1500 and 90.7 gives 90.
    // The word yes does not switch a flag on.
    EXPECT_EQ(d.gravity, 1);
    EXPECT_EQ(d.flicker, 0);
    EXPECT_EQ(d.burnTime, 1500);
    EXPECT_EQ(d.blitMode, 2);
    EXPECT_EQ(d.solidColour, 90);
    EXPECT_EQ(d.plasmaType, 2);
    EXPECT_EQ(d.shape, 1); // an unknown word keeps it
    EXPECT_EQ(d.size, 12.5);
    EXPECT_EQ(d.outline, 1);
    EXPECT_EQ(d.damageRadius, 10);
    const FogDef& other = *parse("{\n BLIT_MODE: SMEAR\n PLASMA_TYPE: STEAM\n}\n");
    EXPECT_EQ(other.blitMode, 0);
    EXPECT_EQ(other.plasmaType, 1);

    EXPECT_EQ(parse("{\n DRAW_ANIM: NONE\n FOG_SIZE: 3\n}\n"), nullptr);
}

TEST_F(FogTest, FliesRestsAndFallsAgain)
{
    // Still without gravity or power, until the burn time runs out.
    spawnFog(cloud("BURN_TIME: 100"), 0, 300, 200, 45, 0);
    // A step is 4 ms, so 100 ms last 25 updates: the cloud is still there after 24 and gone after
    // the next.
    for (int step = 0; step < 24; ++step)
    {
        updateAllFogs();
        ASSERT_EQ(fogs.size(), 1u) << step;
        EXPECT_EQ(fogs[0].x, 300);
        EXPECT_EQ(fogs[0].y, 200);
    }
    updateAllFogs();
    EXPECT_TRUE(fogs.empty());

    // Sideways out of the field: gone at once.
    spawnFog(cloud("BURN_TIME: 10000"), 0, 797, 200, 0, 100);
    updateAllFogs();
    EXPECT_TRUE(fogs.empty());

    // Falling onto dirt: rests on its surface, and falls again when the dirt goes.
    fill(0, 300, 799, 449, kGeneratedDirt);
    spawnFog(cloud("BURN_TIME: 100000\n GRAVITY_FLAG: TRUE"), 0, 400, 100, 90, 0);
    // The burn time of 100000 ms is 25000 steps, more than both falls can use, so fogs[0] exists
    // throughout.
    for (int step = 0; step < 5000 && fogs[0].state == FOG_FLYING; ++step)
        updateAllFogs();
    ASSERT_EQ(fogs[0].state, FOG_RESTING);
    EXPECT_NEAR(fogs[0].y, 300, 1.5);
    // It comes to rest in the last air pixel above the dirt, not inside it.
    EXPECT_EQ(mask(400, int32_t(fogs[0].y)), 0);
    // Dirt from row 350 down is left as a second floor for the next fall.
    fill(0, 300, 799, 349, 0);
    // This update just notices that the ground is gone and switches the state. Gravity first acts
    // in the one after it, which adds 5.4 * 0.004 to a speed of zero.
    updateAllFogs();
    EXPECT_EQ(fogs[0].state, FOG_FLYING);
    EXPECT_EQ(fogs[0].vy, 0); // from rest
    updateAllFogs();
    EXPECT_EQ(fogs[0].vy, 5.4 * 0.004);
    for (int step = 0; step < 5000 && fogs[0].state == FOG_FLYING; ++step)
        updateAllFogs();
    EXPECT_NEAR(fogs[0].y, 350, 1.5);
}

TEST_F(FogTest, DamageComesFromThePositionAndItsShape)
{
    // The tank adds 15 pixels to the radius of 10. A circle hits below a distance of 25: 24 hits,
    // 25 misses, and 16.9 both ways is about 23.9 and hits. A square compares each axis alone and
    // includes the limit, so 24 both ways hits although it is about 33.9 away, 25 hits and 26
    // misses.
    struct Case
    {
        const char* name;
        const char* shape;
        double tankX, tankY;
        bool hit;
    } cases[] = {
        {"circle at 24 px", "CIRCLE", 424, 200, true},
        {"circle at 25 px", "CIRCLE", 425, 200, false},
        {"circle on a diagonal", "CIRCLE", 416.9, 216.9, true},
        {"square edge to edge", "SQUARE", 424, 224, true},
        {"squares side by side", "SQUARE", 425, 200, true},
        {"square a pixel apart", "SQUARE", 426, 200, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        freeAllTanks();
        clearAllFogs();
        Tank& tank = tankCentredAt(c.tankX, c.tankY);
        // Density 0 draws nothing but still hurts.
        spawnFog(cloud(std::string("BURN_TIME: 1000\n DAMAGE_PER_SECOND: 50\n DAMAGE_RADIUS: 10\n"
                                   " FOG_DENSITY: 0\n FOG_SHAPE: ") +
                       c.shape),
                 0, 400, 200, 0, 0);
        for (int step = 0; step < 10; ++step)
            updateAllFogs();
        // Ten steps at 50 per second make 10 * 50 * 0.004 = 2.
        EXPECT_NEAR(tank.m_pendingDamage, c.hit ? 10 * 50 * 0.004 : 0, 1e-9);
        stampFogsIntoGasLayer();
        EXPECT_EQ(gasSum(), 0);
    }
}

TEST_F(FogTest, PuffsGoOnlyIntoAirAndTheirOwnLayer)
{
    fill(0, 200, 799, 449, kGeneratedDirt);
    spawnFog(cloud("BURN_TIME: 1000\n FOG_DENSITY: 50\n FOG_SIZE: 30\n PLASMA_TYPE: GAS"), 0, 400,
             199, 0, 0);
    // The state is set by hand and no update runs, so the cloud stays in row 199, the last row of
    // air.
    fogs[0].state = FOG_RESTING;
    // A GAS cloud must be passed over by the other two stamps; had either drawn it into the gas
    // layer, the sum would no longer be 0.
    stampFogsIntoFireLayer();
    stampFogsIntoFogLayer();
    EXPECT_EQ(gasSum(), 0);
    stampFogsIntoGasLayer();
    EXPECT_GT(gasSum(), 0);
    // A puff's centre is in the air: nothing reaches more than half a puff into the dirt.
    const Image& field = gasLayer.intensity;
    // A puff is 16 pixels high, so from a centre in row 199 or above it reaches about 8 rows down,
    // and the check starts at row 209. The + 1 on row and column steps over the layer's one-pixel
    // border.
    for (int32_t row = 200 + 8 + 1; row < 450; ++row)
        for (int32_t column = 0; column < 800; ++column)
            ASSERT_EQ(field.pixels[size_t(row + 1) * field.pitch + size_t(column + 1)], 0) << row;
}

TEST_F(FogTest, HostileValuesStayBounded)
{
    struct Case
    {
        const char* name;
        const char* keys;
        double x, y, angle, power;
    } cases[] = {
        {"density 1e9", "FOG_DENSITY: 1000000000\n FOG_SIZE: 5", 400, 100, 0, 0},
        {"size 1e12 circle", "FOG_DENSITY: 20\n FOG_SIZE: 1000000000000", 400, 100, 0, 0},
        {"size -1e12 square",
         "FOG_DENSITY: 20\n FOG_SIZE: -1e12\n FOG_SHAPE: SQUARE\n"
         " OUTLINE_FLAG: TRUE",
         400, 100, 0, 0},
        {"speed 0 and nan", "FOG_DENSITY: 3\n DRAW_ANIM_SPEED: 0\n FOG_SIZE: nan", 400, 100, 0, 0},
        {"far point", "FOG_DENSITY: 3\n FOG_Y_OFFSET: -1e300", 1e300, -1e300, 1e300, 1e300},
        {"nan point", "FOG_DENSITY: 3\n DAMAGE_RADIUS: 2e9", std::nan(""), std::nan(""),
         std::nan(""), std::nan("")},
    };
    // Finishing in reasonable time is part of the check: a density of 1e9 must not mean that many
    // puffs per stamp. Even a cloud at a NaN position has to expire, and 40 ms is 10 steps, so the
    // limit of 20 leaves room.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        freeAllTanks();
        clearAllFogs();
        Tank& tank = tankCentredAt(400, 300);
        spawnFog(cloud(std::string("BURN_TIME: 40\n DAMAGE_PER_SECOND: 1\n") + c.keys), 0, c.x, c.y,
                 c.angle, c.power);
        for (int step = 0; step < 20 && !fogs.empty(); ++step)
        {
            updateAllFogs();
            stampFogsIntoGasLayer();
        }
        EXPECT_TRUE(fogs.empty());
        EXPECT_TRUE(std::isfinite(tank.m_pendingDamage));
    }
    // The frame never advances at speed 0.
    spawnFog(cloud("BURN_TIME: 1000\n DRAW_ANIM_SPEED: 0"), 0, 400, 100, 0, 0);
    // 100 steps are 400 ms of the 1000 ms burn time, so fogs[0] is still there to be read.
    for (int step = 0; step < 100; ++step)
        updateAllFogs();
    EXPECT_EQ(fogs[0].frame, 0);
    EXPECT_EQ(fogs[0].animTimer, fogs[0].animTimer); // not NaN
}

TEST_F(FogTest, TheEffectsSeedChangesOnlyThePuffs)
{
    fill(0, 300, 799, 449, kGeneratedDirt);
    struct Outcome
    {
        double x, y, damage;
        int64_t gas;
    };
    std::vector<Outcome> outcomes;
    // The path and the damage must come out the same under both seeds, so nothing that decides
    // them may draw from the effects generator; it may shape the puffs alone.
    for (uint32_t seed : {3u, 40000u})
    {
        seedRandom(seed);
        freeAllTanks();
        clearAllFogs();
        // The layer keeps what was stamped before, so without this the second sum would include
        // the first run's gas.
        std::memset(gasLayer.intensity.pixels, 0,
                    size_t(gasLayer.intensity.pitch) * size_t(gasLayer.intensity.height));
        Tank& tank = tankCentredAt(540, 290);
        spawnFog(cloud("BURN_TIME: 5000\n GRAVITY_FLAG: TRUE\n FLICKER_FLAG: TRUE\n"
                       " DRAW_ANIM_SPEED: 50\n FOG_DENSITY: 8\n FOG_SIZE: 20\n"
                       " DAMAGE_PER_SECOND: 30\n DAMAGE_RADIUS: 10\n PLASMA_TYPE: GAS"),
                 0, 400, 100, 30, 20);
        // 600 steps are 2400 ms, less than half of the burn time, so the cloud is still alive when
        // its position is read.
        for (int step = 0; step < 600; ++step)
        {
            updateAllFogs();
            stampFogsIntoGasLayer();
        }
        ASSERT_FALSE(fogs.empty());
        outcomes.push_back({fogs[0].x, fogs[0].y, tank.m_pendingDamage, gasSum()});
    }
    EXPECT_EQ(outcomes[0].x, outcomes[1].x);
    EXPECT_EQ(outcomes[0].y, outcomes[1].y);
    EXPECT_EQ(outcomes[0].damage, outcomes[1].damage);
    // Without this, two runs that both missed the tank would agree at 0 and prove nothing.
    EXPECT_GT(outcomes[0].damage, 0);
    EXPECT_NE(outcomes[0].gas, outcomes[1].gas); // the puffs themselves differ
}

} // namespace
