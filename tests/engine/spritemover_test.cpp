// Fly-ins: start points, release cadence, arrival, the fly-out, text as letters, and what is
// drawn into the target and the frame.
#include "engine/frame.h"
#include "engine/rasterkernels.h"
#include "engine/spritemover.h"
#include "tests/support/grid_rects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The pitch is in bytes and a pixel takes four; the copy avoids reading through a cast pointer.
uint32_t pixelAt(const Image& image, int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, image.pixels + int64_t(y) * image.pitch + int64_t(x) * 4, 4);
    return v;
}

// Follows next from the head and leaves the list's own cursor alone, so looking at a list cannot
// change what the mover does next.
std::vector<double> endXs(const LinkedList<MovingSprite>& list)
{
    std::vector<double> out;
    for (const ListNode<MovingSprite>* node = list.head; node; node = node->next)
        out.push_back(node->element.endX);
    return out;
}

size_t countOf(const LinkedList<MovingSprite>& list)
{
    return endXs(list).size();
}

class SpriteMoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pixel format and the step length are globals, set here so that no test depends on
        // what ran before. A step of 0.004 turns a speed of 1000 into 4 pixels per Update.
        screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &screenPixelFormat;
        stepSeconds = 0.004;
        mask.Create(nullptr, 10, 8);
        // A mask of 255 throughout makes the sprite fully opaque, so a drawn pixel can be compared
        // with red() exactly, without blending.
        std::memset(mask.pixels, 255, size_t(mask.pitch) * mask.height);
        sprite.Create(&screenPixelFormat, 10, 8);
        fillRect(screenPixelFormat, sprite.pixels, sprite.pitch, 0, 0, 9, 7, 250, 0, 0);
        sprite.SetMask(&mask, 0, 0);
        target.Create(&screenPixelFormat, 200, 100);
        background.Create(&screenPixelFormat, 200, 100);
        // Only the background is filled. Blue in the target therefore means erased, and 0 means
        // that nothing was drawn there.
        fillRect(screenPixelFormat, background.pixels, background.pitch, 0, 0, 199, 99, 0, 0, 90);
        shapeOneListCell(grid);

        mover.clip = {0, 0, 199, 99};
        mover.dirtyGrid = &grid;
        mover.target = &target;
        mover.background = &background;
    }
    void TearDown() override
    {
        // The mover goes first because its entries point at the images destroyed after it.
        mover.Destroy();
        for (Image* image : {&mask, &sprite, &target, &background})
            image->Destroy();
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            mover.Update();
    }

    uint32_t red() { return pixelAt(sprite, 0, 0); }
    uint32_t blue() { return pixelAt(background, 0, 0); }

    Image mask, sprite, target, background;
    DirtyRectGrid grid;
    SpriteMover mover;
};

} // namespace

TEST_F(SpriteMoverTest, StartPointsFollowTheOriginMode)
{
    mover.clip = {20, 30, 180, 90};
    mover.originX = -7.5;
    mover.originY = 300.0;
    // Differs from the 10 by 8 image on purpose: the start must lie outside the clip by the
    // sprite's full size, so above gives y 30 - 9 = 21 and left gives x 20 - 12 = 8. Below and
    // right start on the clip's edge itself.
    sprite.originalWidth = 12;
    sprite.originalHeight = 9;
    const struct
    {
        int32_t mode;
        double startX, startY;
    } cases[] = {
        {kOriginAbove, 50, 30 - 9},
        {kOriginBelow, 50, 90},
        {kOriginLeft, 20 - 12, 60},
        {kOriginRight, 180, 60},
        {kOriginPoint, -7.5, 300},
        // Modes without a start of their own start in place.
        {5, 50, 60},
        {-1, 50, 60},
    };
    for (const auto& c : cases)
    {
        mover.originMode = c.mode;
        mover.AddSprite(50, 60, &sprite, nullptr);
        // AddSprite appends, so the tail is the sprite just added.
        const MovingSprite& s = mover.waiting.tail->element;
        EXPECT_EQ(s.startX, c.startX) << c.mode;
        EXPECT_EQ(s.startY, c.startY) << c.mode;
    }
    // A sprite that starts where it ends is in place in the step that releases it.
    mover.waiting.Destroy();
    mover.originMode = 9;
    mover.AddSprite(50, 60, &sprite, nullptr);
    mover.Update();
    EXPECT_EQ(countOf(mover.arrived), 1u);
    EXPECT_EQ(pixelAt(target, 55, 62), red());
}

TEST_F(SpriteMoverTest, ReleasesOnePerIntervalFromTheFirstStep)
{
    mover.releaseInterval = 0.1;
    for (int i = 0; i < 3; ++i)
        mover.AddSprite(10.0 * i, 50, &sprite, nullptr); // speed 0: they never arrive
    std::vector<int> releasedAt;
    for (int step = 1; step <= 80; ++step)
    {
        const size_t before = countOf(mover.moving);
        mover.Update();
        if (countOf(mover.moving) != before)
            releasedAt.push_back(step);
    }
    ASSERT_EQ(releasedAt.size(), 3u);
    EXPECT_EQ(releasedAt[0], 1);
    // 0.1 seconds are 25 steps of 0.004, which puts the releases at steps 1, 26 and 51. One step
    // of slack allows for rounding as the timer adds up.
    EXPECT_NEAR(releasedAt[1], 26, 1);
    EXPECT_NEAR(releasedAt[2], 51, 1);
    EXPECT_EQ(endXs(mover.moving), (std::vector<double>{0, 10, 20})) << "in queue order";
    EXPECT_EQ(mover.AllArrived(), 0);

    // Without an interval the whole group goes at once.
    mover.Clear();
    mover.releaseInterval = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        mover.AddSprite(10.0 * i, 50, &sprite, nullptr);
        mover.waiting.current = nullptr; // as an owner's walk over the queue leaves it
    }
    // The order holds although the cursor was cleared after each addition, so adding must not rely
    // on it.
    EXPECT_EQ(endXs(mover.waiting), (std::vector<double>{0, 10, 20}));
    mover.Update();
    EXPECT_EQ(countOf(mover.moving), 3u);
}

TEST_F(SpriteMoverTest, AnIntervalTooSmallToCountEndsTheStep)
{
    // Taking 1e-300 from 0.004 leaves the double unchanged, so a loop that counts off one interval
    // at a time would never finish. Update has to return with the timer above zero and no larger
    // than one interval.
    mover.releaseInterval = 1e-300;
    mover.AddSprite(0, 0, &sprite, nullptr);
    mover.Update();
    EXPECT_EQ(countOf(mover.moving), 1u);
    EXPECT_GT(mover.releaseTimer, 0.0);
    EXPECT_LE(mover.releaseTimer, 1e-300);
}

TEST_F(SpriteMoverTest, ArrivalSnapsToTheEndPoint)
{
    mover.originMode = kOriginLeft;
    mover.inSpeed = 1000.0; // 4 pixels a step, 23 steps for the 91 pixels from x -10 to 81
    mover.AddSprite(81, 40, &sprite, nullptr);
    steps(23);
    ASSERT_EQ(countOf(mover.moving), 1u);
    // The step that releases a sprite does not move it, so 23 updates make 22 moves of 4 pixels.
    // The next one reaches 92 of the 91 pixels and counts as arrival.
    EXPECT_NEAR(mover.moving.head->element.x, -10 + 88, 1e-9);
    EXPECT_EQ(pixelAt(target, 85, 44), 0u) << "not drawn into the target while it flies";
    mover.Update();
    ASSERT_EQ(countOf(mover.arrived), 1u);
    EXPECT_EQ(mover.arrived.head->element.x, 81.0) << "the step overshot to 82";
    EXPECT_EQ(pixelAt(target, 81, 40), red());
    // The sprite covers x 81 to 90 and y 40 to 47, so this is its last pixel and 91 is just
    // outside.
    EXPECT_EQ(pixelAt(target, 90, 47), red());
    EXPECT_EQ(pixelAt(target, 91, 47), 0u);
    EXPECT_EQ(mover.AllArrived(), 1);
    EXPECT_EQ(mover.AllGone(), 0);

    // Acceleration adds to the speed before the move.
    mover.Clear();
    mover.inSpeed = 0.0;
    mover.inAcceleration = 1000.0;
    mover.AddSprite(81, 40, &sprite, nullptr);
    steps(2);
    // One move after the releasing step: the speed first grows to 1000 * 0.004 = 4, then carries
    // the sprite 4 * 0.004.
    EXPECT_NEAR(mover.moving.head->element.travelled, 4.0 * 0.004, 1e-12);
}

TEST_F(SpriteMoverTest, FlyingOutDropsWhatWasStillFlyingInAndKeepsTheWaiting)
{
    mover.originMode = kOriginAbove;
    // 8 pixels a step. From y -8 to 30 are 38 pixels, so a sprite settles on its fifth move, long
    // before the next release.
    mover.inSpeed = 2000.0;
    mover.outSpeed = 2000.0;
    mover.releaseInterval = 0.1;
    mover.AddSprite(20, 30, &sprite, nullptr);
    mover.AddSprite(40, 30, &sprite, nullptr);
    mover.AddSprite(60, 30, &sprite, nullptr);
    steps(26); // the first has arrived, the second is on its way, the third waits
    ASSERT_EQ(countOf(mover.arrived), 1u);
    ASSERT_EQ(countOf(mover.moving), 1u);
    ASSERT_EQ(countOf(mover.waiting), 1u);
    EXPECT_EQ(pixelAt(target, 20, 30), red());

    mover.back = 1.0;
    // With the timer at 0 the settled sprite leaves in this same update, so moving holds it as
    // well as the one caught flying in.
    mover.releaseTimer = 0.0;
    mover.Update();
    EXPECT_EQ(pixelAt(target, 20, 30), blue()) << "a sprite leaving is erased from the target";
    EXPECT_EQ(countOf(mover.moving), 2u);
    // Five moves cover the 38 pixels back, so ten steps are enough for both to leave.
    steps(10);
    EXPECT_EQ(countOf(mover.arrived), 0u) << "the one flying in did not arrive";
    EXPECT_EQ(pixelAt(target, 40, 30), 0u) << "nor was it drawn at its end";
    EXPECT_EQ(countOf(mover.moving), 0u);
    EXPECT_EQ(endXs(mover.waiting), (std::vector<double>{60}));
    // The sprite still waiting does not keep AllGone from being true.
    EXPECT_EQ(mover.AllGone(), 1);
    EXPECT_EQ(mover.AllArrived(), 0);
}

TEST_F(SpriteMoverTest, TextBecomesOneSpritePerLetter)
{
    Font font;
    Image a, b;
    // Only the widths are set: AddText measures and queues the glyphs, and this test never draws
    // them.
    a.originalWidth = 5;
    b.originalWidth = 7;
    font.glyphs[uint8_t('A')] = &a;
    font.glyphs[uint8_t('B')] = &b;
    font.spaceWidth = 4;
    font.gap = 1;
    // A glyph moves the pen by its width and the gap, 6 for A and 8 for B, so "AB" measures 14
    // with the last gap included. A space moves it by 4 + 1, which puts B at 100 + 6 + 5 = 111.
    // Reverse keeps the positions and turns round the queue, so the last letter is released first.
    const struct
    {
        const char* text;
        int32_t alignment;
        int32_t reverse;
        std::vector<double> queued;
    } cases[] = {
        // Width 14 centred on 100: from 93; B one glyph width and gap further on.
        {"AB", kAlignCentre, 0, {93, 99}},
        {"AB", kAlignCentre, 1, {99, 93}},
        {"AB", kAlignRight, 0, {86, 92}},
        {"AB", kAlignLeft, 0, {100, 106}},
        // A space moves the pen; a character without a glyph is skipped where it stands.
        {"A B", kAlignLeft, 0, {100, 111}},
        {"A?B", kAlignLeft, 0, {100, 106}},
        {"A B", kAlignLeft, 1, {111, 100}},
    };
    for (const auto& c : cases)
    {
        // Each case needs an empty queue, or the letters of the one before would be listed too.
        mover.waiting.Destroy();
        mover.AddText(font, c.text, c.alignment, c.reverse, nullptr, 100, 20);
        EXPECT_EQ(endXs(mover.waiting), c.queued) << c.text << " " << c.alignment << c.reverse;
    }
    mover.waiting.Destroy();
    mover.AddText(font, "BA", kAlignLeft, 0, nullptr, 0, 20);
    EXPECT_EQ(mover.waiting.head->element.image, &b);
    EXPECT_EQ(mover.waiting.head->element.endY, 20.0);
}

TEST_F(SpriteMoverTest, DrawShowsTheFlightAndWithoutATargetTheSettled)
{
    Image frame;
    frame.Create(&screenPixelFormat, 200, 100);
    mover.originMode = kOriginLeft;
    mover.inSpeed = 1000.0;
    mover.AddSprite(81, 40, &sprite, nullptr);
    steps(3); // at x -10 + 8
    mover.Draw(frame.pixels, frame.pitch);
    EXPECT_EQ(pixelAt(frame, 0, 40), red());
    EXPECT_EQ(pixelAt(frame, 8, 40), 0u);
    // The sprite covers x -2 to 7 and is cut at the clip, so only columns 0 to 7 are drawn and
    // reported as dirty.
    EXPECT_EQ(cellRects(grid), (std::vector<Rect>{{0, 40, 7, 47}}));

    // Settled into the target, a sprite is not drawn into the frame again...
    steps(30);
    // Wiped so that pixels from the earlier Draw cannot pass for new ones.
    std::memset(frame.pixels, 0, size_t(frame.pitch) * 100);
    mover.Draw(frame.pixels, frame.pitch);
    EXPECT_EQ(pixelAt(frame, 81, 40), 0u);
    // ...and without a target it is, every frame.
    mover.target = nullptr;
    mover.Draw(frame.pixels, frame.pitch);
    EXPECT_EQ(pixelAt(frame, 81, 40), red());
    frame.Destroy();
}

TEST_F(SpriteMoverTest, ArriveAllAndClear)
{
    mover.originMode = kOriginAbove;
    mover.inSpeed = 100.0;
    mover.back = 1.0;
    mover.AddSprite(20, 30, &sprite, nullptr);
    mover.AddSprite(40, 30, &sprite, nullptr);
    // Both sprites go from waiting to arrived without a single Update, and the direction is set
    // back to flying in.
    mover.ArriveAll();
    EXPECT_EQ(mover.back, 0.0);
    EXPECT_EQ(endXs(mover.arrived), (std::vector<double>{20, 40}));
    EXPECT_EQ(pixelAt(target, 45, 33), red());
    mover.DrawArrived();

    mover.Clear();
    EXPECT_EQ(pixelAt(target, 45, 33), blue()) << "erased to the background";
    EXPECT_EQ(mover.AllArrived(), 1);
    EXPECT_EQ(mover.AllGone(), 1);
    // Without a background, erasing leaves black.
    mover.background = nullptr;
    mover.AddSprite(20, 30, &sprite, nullptr);
    mover.ArriveAll();
    mover.Clear();
    // The first Clear left blue at this spot and the sprite then covered it, so 0 here shows that
    // black was really written.
    EXPECT_EQ(pixelAt(target, 25, 33), 0u);

    // Reset keeps the clip and the sink.
    mover.Reset();
    EXPECT_EQ(mover.target, nullptr);
    EXPECT_EQ(mover.inSpeed, 0.0);
    EXPECT_EQ(mover.clip, (Rect{0, 0, 199, 99}));
    EXPECT_EQ(mover.dirtyGrid, &grid);
}
