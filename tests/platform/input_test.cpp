/*
 * Checks the record of keys, mouse buttons and wheel that the shell fills and the game reads. The
 * record calls write into the shared inputState and the take and pop calls consume from it, so
 * their order matters. A key press feeds two separate places: a state per key and a ring of recent
 * presses. The fixture resets the state before each test.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

namespace {

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override { resetInput(); }
};

} // namespace

TEST_F(InputTest, KeyPressIsTakenOnceUntilReleased)
{
    recordKeyDown('A');
    recordKeyDown('A'); // auto-repeat keeps the state
    EXPECT_EQ(inputState.keyStates[int('A')], 1);
    EXPECT_EQ(takeKeyPress('A'), 1);
    recordKeyDown('A');
    // State 2 means held and already taken. A repeat must not set it back to 1, or a held key
    // would count again.
    EXPECT_EQ(inputState.keyStates[int('A')], 2);
    EXPECT_EQ(takeKeyPress('A'), 0);
    recordKeyUp('A');
    EXPECT_EQ(takeKeyPress('A'), 0);
    recordKeyDown('A');
    EXPECT_EQ(takeKeyPress('A'), 1);
    EXPECT_EQ(takeKeyPress(-1), 0);
    // Both lie outside the keys that have a state, and give 0.
    EXPECT_EQ(takeKeyPress(255), 0);
}

TEST_F(InputTest, KeyRingIsAStackOfTheLastHundred)
{
    recordKeyDown('A');
    recordKeyDown('A'); // every repeat is pushed
    EXPECT_EQ(popKeyPress(), 'A');
    EXPECT_EQ(popKeyPress(), 'A');
    EXPECT_EQ(popKeyPress(), 0);
    EXPECT_EQ(inputState.keyRingIndex, 99); // an empty pop still moves down, wrapping

    resetInput();
    for (int i = 1; i <= 101; ++i)
        recordKeyDown(i);
    // The first press went into slot 1, so with 100 slots the 101st lands there again.
    EXPECT_EQ(inputState.keyRing[1], 101); // the 101st took the first one's place
    EXPECT_EQ(popKeyPress(), 101);
    EXPECT_EQ(popKeyPress(), 100);
    recordKeyDown(255); // pushed, but without a state
    EXPECT_EQ(popKeyPress(), 255);
    clearKeyQueue();
    EXPECT_EQ(inputState.keyRingIndex, 0);
    EXPECT_EQ(popKeyPress(), 0);
}

TEST_F(InputTest, LeftClickIsTakenOncePerPress)
{
    EXPECT_EQ(takeLeftClick(), 0);
    recordLeftButton(true);
    EXPECT_EQ(takeLeftClick(), 1);
    EXPECT_EQ(takeLeftClick(), 0);
    EXPECT_EQ(takeLeftClick(), 0);
    recordLeftButton(false);
    EXPECT_EQ(inputState.leftLatch, 0);
    recordLeftButton(true);
    EXPECT_EQ(takeLeftClick(), 1);
    recordRightButton(true);
    recordLeftButton(false);
    EXPECT_EQ(inputState.rightDown, 1);
}

TEST_F(InputTest, WheelCountsWholeNotches)
{
    const struct
    {
        // The total runs on from row to row. Each delta is divided by 120 and the rest dropped, so
        // 60 adds nothing and is not saved up.
        int delta;
        int total;
    } cases[] = {{120, 1}, {-120, 0}, {-240, -2}, {60, -2}, {-60, -2}, {360, 1}};
    for (const auto& c : cases)
    {
        recordWheel(c.delta);
        EXPECT_EQ(inputState.wheelMouseDelta, c.total) << c.delta;
    }
}

TEST_F(InputTest, ResetClearsEverything)
{
    recordKeyDown('B');
    recordLeftButton(true);
    takeLeftClick();
    recordRightButton(true);
    recordWheel(240);
    resetInput();
    EXPECT_EQ(inputState.keyStates[int('B')], 0);
    EXPECT_EQ(inputState.keyRingIndex, 0);
    EXPECT_EQ(inputState.keyRing[1], 0);
    EXPECT_EQ(inputState.leftDown + inputState.leftLatch + inputState.rightDown, 0);
    EXPECT_EQ(inputState.wheelMouseDelta, 0);
}
