// Our earth pack as the build made it, fired with the real part kinds on a level field with two
// tanks: every weapon runs out and leaves the dirt or the score it is made for.
#include "platform/pixelformat.h"
#include "src/battle/dirtmover.h"
#include "src/battle/explosion.h"
#include "src/battle/netrandom.h"
#include "tests/src/battle/ourpacksfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Launches weapons of the built pack through their triggers, runs each shot to its end and
// measures what it did to the dirt and the score. One test takes the weapons one by one on a fresh
// level. The other plays three of them in a row from a fixed generator seed, with and without
// drawing, and compares the outcomes.
class EarthPackTest : public OurPacksTest
{
protected:
    // Steps until the shot is over; with `frame`, every step also draws the explosions and
    // movers into it.
    static bool runDrawn(std::vector<uint32_t>* frame)
    {
        // runShot calls the lambda at each step, and a result above 0 counts as a finished shot.
        return runShot(200000,
                       [frame]
                       {
                           // Without a frame the callback still runs but draws nothing, so both
                           // kinds of play take the same path.
                           if (!frame)
                               return;
                           auto* pixels = reinterpret_cast<uint8_t*>(frame->data());
                           drawAllExplosions(pixels, 3200);
                           drawAllDirtMovers(pixels, 3200);
                       }) > 0;
    }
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
        // An assertion, since the next lines go through the pointer.
        ASSERT_NE(weapon, nullptr);
        // Counted after level() and before the launch, so the difference belongs to this weapon
        // alone.
        const int32_t before = dirt();
        launchTrigger(weapon->trigger, 200, 290, 315, 50, 0, 0, 0);
        ASSERT_GT(runShot(), 0);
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

// What two plays must agree on. The defaulted comparison goes member by member and takes the
// doubles exactly, with no tolerance.
struct Outcome
{
    std::vector<uint8_t> mask;
    int32_t scores[2];
    double tankX[2], tankY[2], barrel[2];
    uint32_t generator;
    bool operator==(const Outcome&) const = default;
};

TEST_F(EarthPackTest, DrawingChangesNothingTheShotDecides)
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    PixelFormat* saved = currentPixelFormat;
    currentPixelFormat = &format;
    const auto play = [&](bool drawn)
    {
        level();
        // Seeded after level(), so nothing done there can shift the sequence.
        netRandomState = 4242;
        std::vector<uint32_t> frame(800 * 450, 0);
        // The weapons share one field, so a difference made by the first carries on into the later
        // shots.
        for (const char* weapon : {"Confuser", "Wedge Toss", "Drill"})
        {
            launchTrigger(findWeaponByName(weapon)->trigger, 200, 290, 315, 50, 0, 0, 0);
            EXPECT_TRUE(runDrawn(drawn ? &frame : nullptr)) << weapon;
        }
        Outcome outcome;
        // A copy is needed because the next play works on the same mask.
        outcome.mask.assign(terrain.m_dirtMask.pixels,
                            terrain.m_dirtMask.pixels + size_t(terrain.m_dirtMask.pitch) * 450);
        for (int32_t i = 0; i < 2; ++i)
        {
            outcome.scores[i] = playerRecords[i].score;
            outcome.tankX[i] = tankByIndex(i)->x;
            outcome.tankY[i] = tankByIndex(i)->y;
            outcome.barrel[i] = tankByIndex(i)->m_barrelAngle;
        }
        outcome.generator = netRandomState;
        return outcome;
    };
    const Outcome headless = play(false);
    const Outcome drawn = play(true);
    // A second run without drawing tells a drawing side effect from state that one play leaves to
    // the next.
    const Outcome again = play(false);
    // The format is a local, so the global must stop pointing at it before the test returns.
    currentPixelFormat = saved;
    EXPECT_TRUE(headless == drawn);
    EXPECT_TRUE(headless == again);
    EXPECT_NE(headless.generator, 4242u); // the confuser and the wedge drew from it
}

} // namespace
