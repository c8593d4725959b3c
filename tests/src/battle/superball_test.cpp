/*
 * Throws single balls, built from short SUPERBALL texts, over an 800 by 450 field and checks their
 * motion, the marks they leave in the mask and how gas balls are shown. throwBall loads a
 * definition, spawns a ball from it and hands the ball to the test, which then calls
 * updateAllSuperBalls and reads the ball or counts mask bits. The ball list, the mask and the gas
 * layer are shared, so a test that needs a fresh start clears them itself.
 */
#include "src/battle/superball.h"

#include "engine/plasma.h"
#include "tests/src/battle/partfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace partfixture;

class SuperBallTest : public PartTest
{
protected:
    // Both the definition and the ball are taken from the end of their lists, where the newest one
    // stands. The reference holds only while the ball lives: without an ACTIVE_TIME the first
    // update removes it.
    SuperBall& throwBall(const std::string& keys, double x, double y, double angle, double power)
    {
        load("SUPERBALL: S\n{\n" + keys + "}\n");
        EXPECT_FALSE(superBallDefs.empty());
        spawnSuperBall(x, y, angle, power, superBallDefs.back());
        return superBalls.back();
    }
    int32_t countMask(uint8_t bit) const
    {
        int32_t count = 0;
        for (int32_t y = 0; y < 450; ++y)
            for (int32_t x = 0; x < 800; ++x)
                count += (maskByte(x, y) & bit) != 0;
        return count;
    }
};

TEST_F(SuperBallTest, DefinitionsBoundTimesAndSplats)
{
    // A negative time becomes 0 and the splat size is cut to kMaxSplatSize. PAINT is no known
    // splat mode and leaves the mode at 0.
    throwBall("ACTIVE_TIME: -1\nSPLAT_SIZE: 2000000000\nSPLAT_MODE: PAINT\nBLIT_MODE: GAS\n", 0, 0,
              0, 0);
    const SuperBallDef& def = superBallDefs.back();
    EXPECT_EQ(def.activeTime, 0);
    EXPECT_EQ(def.splatSize, kMaxSplatSize);
    EXPECT_EQ(def.splatMode, 0);
    EXPECT_EQ(def.blitMode, kBallGas);
}

TEST_F(SuperBallTest, WithoutActiveTimeItEndsAtOnceAndPowerZeroStillMoves)
{
    throwBall("", 400, 100, 0, 0);
    updateAllSuperBalls();
    EXPECT_TRUE(superBalls.empty());
    SuperBall& ball = throwBall("ACTIVE_TIME: 10000\n", 400, 100, 0, 0);
    EXPECT_NEAR(std::hypot(ball.vx, ball.vy), 1.1, 1e-12);
    updateAllSuperBalls();
    // Power 0 still gives a speed of 1.1. One step of 0.004 seconds at 20 pixels per unit moves
    // the ball 0.088 pixels, and as the angle is 0, gravity does not enter x.
    EXPECT_NEAR(ball.x, 400 + 0.004 * 20 * 1.1, 1e-9);
}

TEST_F(SuperBallTest, WithoutImpulseItSinksOnTheBottomRow)
{
    SuperBall& ball = throwBall("ACTIVE_TIME: 10000\n", 400, 448.9, 90, 5);
    for (int step = 0; step < 5; ++step)
        updateAllSuperBalls();
    ASSERT_FALSE(superBalls.empty());
    EXPECT_GE(ball.y, 449.0);
    EXPECT_LT(ball.vy, 0.03); // re-set to 0 every step; one step of gravity at most
}

TEST_F(SuperBallTest, SplatsMarkRubberOrGlueAndTheBallBouncesOff)
{
    struct Row
    {
        const char* keys;
        uint8_t bit;
        int32_t expected; // marked pixels
    };
    const Row rows[] = {
        {"SPLAT_MODE: RUBBER\nSPLAT_SIZE: 0\nSPLAT_THICKNESS: 2\n", kRubberBit, 3},
        {"SPLAT_MODE: GLUE\nSPLAT_SIZE: 4\nSPLAT_THICKNESS: 1\n", kGlueBit, 9},
    };
    for (const Row& row : rows)
    {
        clearAllSuperBalls();
        fill(0, 300, 799, 449, kGeneratedDirt);
        SuperBall& ball = throwBall(
            std::string("ACTIVE_TIME: 10000\nBOUNCE_IMPULSE: 3\n") + row.keys, 400, 295, 90, 10);
        int steps = 0;
        // Stops right after the bounce, before gravity can change vy, so the speed is still
        // exactly the impulse of 3 upwards.
        while (ball.vy > 0 && steps++ < 200)
            updateAllSuperBalls();
        ASSERT_FALSE(superBalls.empty()) << row.keys;
        EXPECT_LT(ball.vy, 0) << row.keys;
        EXPECT_NEAR(ball.vy, -3, 1e-9);
        EXPECT_EQ(std::fabs(ball.vx), 0.05); // never straight up and down
        EXPECT_GT(countMask(row.bit), 0) << row.keys;
        EXPECT_LE(countMask(row.bit), row.expected * 3) << row.keys;
    }
}

TEST_F(SuperBallTest, GasBallsAreStampedNeverDrawn)
{
    PlasmaLayer& layer = gasLayer;
    layer.Setup(800, 450, 50, 0);
    Image spot;
    spot.Create(nullptr, 2, 2);
    std::memset(spot.pixels, 90, size_t(spot.pitch) * 2);
    SuperBall& ball = throwBall("ACTIVE_TIME: 10000\nBLIT_MODE: GAS\n", 300, 200, 0, 0);
    // The ball gets a 2 by 2 frame filled with 90, a value that is easy to find again in the
    // layer. It points at a local image.
    ball.definition.frames[0] = &spot;
    ball.definition.frameCount = 1;
    std::vector<uint32_t> frame(800 * 450, 0);
    drawAllSuperBalls(reinterpret_cast<uint8_t*>(frame.data()), 800 * 4);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0u), 800 * 450);
    stampSuperBallsIntoGasLayer();
    EXPECT_EQ(layer.intensity.pixels[size_t(201) * layer.intensity.pitch + 300], 90);
    // The ball goes first because its frame points at spot, which is destroyed below. The layer is
    // a global and is constructed anew for later tests.
    clearAllSuperBalls();
    layer.Destroy();
    layer.Construct();
    spot.Destroy();
}

} // namespace
