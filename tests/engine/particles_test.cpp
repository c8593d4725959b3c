/*
 * Drives a ParticleSystem through its methods and open fields and checks motion, fading, slot
 * reuse, masking, drawing and the log dump. The fixture sets the step time and a 32-bit pixel
 * format, both globals, and gives a test a zeroed frame; TearDown puts the format back and frees
 * the dirty grid. Tests add particles, let the system act through pairs of Update calls, then read
 * the slot array, the live list or the frame. Live slots are indices into m_particles, chained by
 * next from m_first until -1.
 */
#include "engine/particles.h"

#include "engine/frame.h"
#include "engine/image.h"
#include "platform/dirtygrid.h"
#include "platform/pixelformat.h"
#include "tests/support/log_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kFrameWidth = 800;
// Rows 450 to 599 lie below the 800 x 450 play field, which lets a test look for pixels drawn too
// far down.
constexpr int kFrameHeight = 600;

class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stepSeconds = 0.004;
        // The format set here is a member that dies with the fixture, so the global pointer must
        // go back to its old target in TearDown.
        savedFormat = currentPixelFormat;
        format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &format;
        frame.assign(size_t(kFrameWidth) * kFrameHeight, 0);
    }
    void TearDown() override
    {
        currentPixelFormat = savedFormat;
        screenGrid.Free();
    }

    // Slot indices of the live list, oldest first.
    static std::vector<int32_t> liveSlots(const ParticleSystem& system)
    {
        std::vector<int32_t> slots;
        // Follows the links rather than the array, so the result shows list order. It ends only on
        // -1, so a looping list must not be passed in.
        for (int32_t i = system.m_first; i != -1; i = system.m_particles[i].next)
            slots.push_back(i);
        return slots;
    }

    static void addAt(ParticleSystem& system, double x, double y, int32_t a = 255)
    {
        system.AddParticle(x, y, 0, 0, 255, 255, 255, a, nullptr);
    }

    // Update called until the system has acted `times` times.
    static void act(ParticleSystem& system, int times)
    {
        // The system acts on every second call. Calling in pairs keeps that rhythm, provided an
        // even number of calls came before.
        for (int i = 0; i < 2 * times; ++i)
            system.Update();
    }

    void draw(ParticleSystem& system)
    {
        system.Draw(reinterpret_cast<uint8_t*>(frame.data()), kFrameWidth * 4);
    }

    uint32_t pixel(int x, int y) const { return frame[size_t(y) * kFrameWidth + x]; }

    PixelFormat format;
    PixelFormat* savedFormat = nullptr;
    std::vector<uint32_t> frame;
};

TEST_F(ParticleTest, MovesAndFadesOnEverySecondCallWithTheTimeOfBoth)
{
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    system.AddParticle(10, 20, 100, -50, 255, 255, 255, 255, nullptr);
    system.Update();
    const Particle& particle = system.m_particles[0];
    // The first call of the pair only gathers its 0.004 s; nothing has moved or faded yet.
    EXPECT_EQ(particle.x, 10);
    EXPECT_EQ(particle.a, 255);
    system.Update();
    EXPECT_DOUBLE_EQ(particle.x, 10 + 0.008 * 100);
    EXPECT_DOUBLE_EQ(particle.y, 20 - 0.008 * 50);
    // 0.008 s holds three steps of 1/384 s.
    EXPECT_EQ(particle.a, 252);
    system.Update();
    EXPECT_DOUBLE_EQ(particle.x, 10 + 0.008 * 100);
}

TEST_F(ParticleTest, GravityActsBeforeTheMove)
{
    ParticleSystem system;
    system.Init(100, 350, nullptr);
    addAt(system, 50, 50);
    act(system, 1);
    // Velocity grows first, by 0.008 * 100 = 0.8, and the move then uses it: 0.008 * 0.8 = 0.0064
    // down. Moving first would leave y at 50.
    EXPECT_DOUBLE_EQ(system.m_particles[0].vy, 0.8);
    EXPECT_DOUBLE_EQ(system.m_particles[0].y, 50 + 0.008 * 0.008 * 100);
}

TEST_F(ParticleTest, AlphaStepsDeleteAtFortyOrLess)
{
    const struct
    {
        // 41 steps to 40 and dies, 42 steps to 41 and lives. 30 is accepted although it is already
        // under the limit, and goes at its first step.
        int32_t alpha;
        bool aliveAfterOneStep;
    } cases[] = {{41, false}, {42, true}, {30, false}, {255, true}};
    for (const auto& c : cases)
    {
        // 125 steps a second make one step of 0.008 s, due at the second acting call: the
        // gathered time must exceed the step length, an equal time makes no step.
        ParticleSystem system;
        system.Init(0, 125, nullptr);
        addAt(system, 1, 1, c.alpha);
        act(system, 1);
        EXPECT_EQ(system.m_particles[0].a, c.alpha) << c.alpha;
        // Now 0.016 s are gathered: one step of 0.008 s is taken, and the equal remainder makes no
        // second one.
        act(system, 1);
        EXPECT_EQ(liveSlots(system).size(), c.aliveAfterOneStep ? 1u : 0u) << c.alpha;
        if (c.aliveAfterOneStep)
        {
            EXPECT_EQ(system.m_particles[0].a, c.alpha - 1);
        }
    }
}

TEST_F(ParticleTest, TheThousandthSlotGrowsThePoolKeepingIndicesAndOrder)
{
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    // m_emptyCount is the index of the top free entry, one less than the number of free slots. 999
    // adds bring it from 999 to 0 with slot 999 still free.
    for (int i = 0; i < 999; ++i)
        addAt(system, i, 0);
    EXPECT_EQ(system.m_size, 1000);
    EXPECT_EQ(system.m_emptyCount, 0);
    // Taking the last free slot makes the pool grow by 1000, and the new slots 1000 to 1999 leave
    // the top entry at 999.
    addAt(system, 999, 0);
    EXPECT_EQ(system.m_size, 2000);
    EXPECT_EQ(system.m_emptyCount, 999);
    addAt(system, 1000, 0);
    const std::vector<int32_t> slots = liveSlots(system);
    ASSERT_EQ(slots.size(), 1001u);
    for (int32_t i = 0; i < 1001; ++i)
    {
        EXPECT_EQ(slots[size_t(i)], i);
        EXPECT_EQ(system.m_particles[i].x, i);
    }

    // Reset keeps the grown size and refills the free list so that slot 0 is handed out first
    // again.
    system.Reset();
    EXPECT_EQ(system.m_size, 2000);
    EXPECT_EQ(system.m_emptyCount, 1999);
    EXPECT_TRUE(liveSlots(system).empty());
    addAt(system, 0, 0);
    EXPECT_EQ(system.m_first, 0);
}

TEST_F(ParticleTest, TheLastFreedSlotIsTakenFirst)
{
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    for (int32_t alpha : {255, 41, 255, 41, 255})
        addAt(system, 0, 0, alpha);
    act(system, 1); // slots 1 and then 3 die at the first alpha step
    EXPECT_EQ(liveSlots(system), (std::vector<int32_t>{0, 2, 4}));
    addAt(system, 0, 0);
    addAt(system, 0, 0);
    addAt(system, 0, 0);
    // The free list is a stack: 3 was freed last and comes back first, then 1, then the unused 5.
    // New particles join the end of the live list whatever slot they get.
    EXPECT_EQ(liveSlots(system), (std::vector<int32_t>{0, 2, 4, 3, 1, 5}));
    EXPECT_EQ(system.m_particles[3].delFlag, 0);
}

TEST_F(ParticleTest, AMaskedPoolHidesParticlesInDirtAndAboveTheFieldUntilTheyLeave)
{
    Image mask;
    mask.Create(nullptr, 800, 450);
    std::memset(mask.pixels + 100 * mask.pitch, 128, size_t(mask.pitch) * 50); // rows 100-149
    ParticleSystem system;
    system.Init(0, 384, &mask);
    system.AddParticle(200, 120, 0, 2000, 255, 255, 255, 255, nullptr); // in dirt, falling out
    system.AddParticle(300, -3, 0, 1000, 255, 255, 255, 255, nullptr);  // above the field
    system.AddParticle(400, 50, 0, 0, 255, 255, 255, 255, nullptr);     // in free space
    draw(system);
    EXPECT_EQ(pixel(200, 120), 0u);
    EXPECT_NE(pixel(400, 50), 0u);

    // The first particle falls 0.032 * 2000 = 64 rows to 184, past row 149; the second goes from
    // -3 to 29.
    act(system, 4); // 0.032 s: below the dirt and onto the field
    // Hidden particles stay on the live list, since m_maskDeleteFlag is left unset here.
    ASSERT_EQ(liveSlots(system).size(), 3u);
    const Particle& fell = system.m_particles[0];
    const Particle& entered = system.m_particles[1];
    frame.assign(frame.size(), 0);
    draw(system);
    EXPECT_NE(pixel(int(fell.x), int(fell.y)), 0u) << fell.y;
    EXPECT_NE(pixel(int(entered.x), int(entered.y)), 0u) << entered.y;
    mask.Destroy();
}

TEST_F(ParticleTest, AKillingMaskDeletesParticlesOverDirtAndOutsideIt)
{
    Image mask;
    mask.Create(nullptr, 800, 450);
    mask.pixels[10 * mask.pitch + 10] = 1;
    ParticleSystem system;
    system.Init(0, 384, &mask);
    system.m_maskDeleteFlag = 1;
    addAt(system, 10.5, 10.5); // over dirt
    addAt(system, 20, 20);     // free
    addAt(system, -0.5, 5);    // truncates onto column 0: free
    addAt(system, 800, 5);     // right of the mask
    addAt(system, 5, -1);      // above it
    act(system, 1);
    // 10.5 truncates to 10 and hits the dirt, 800 is one past the last column and -1 one above the
    // first row, so slots 0, 3 and 4 go.
    EXPECT_EQ(liveSlots(system), (std::vector<int32_t>{1, 2}));
    mask.Destroy();
}

TEST_F(ParticleTest, DrawsBlendedPixelsOnThePlayFieldOnlyAndReportsThem)
{
    shapeScreenGrid();
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    system.AddParticle(5, 7, 0, 0, 255, 0, 0, 255, nullptr);
    system.AddParticle(5, 460, 0, 0, 255, 0, 0, 255, nullptr); // below the play field
    draw(system);
    EXPECT_EQ(pixel(5, 7), 0xFE0000u); // 255 stops one short of the colour
    EXPECT_EQ(pixel(5, 460), 0u);
    int reported = 0;
    for (const DirtyCell& cell : screenGrid.cells)
        for (int32_t i = 0; i < cell.count; ++i)
        {
            EXPECT_EQ(cell.rects[i], (Rect{5, 7, 5, 7}));
            ++reported;
        }
    EXPECT_EQ(reported, 1);
}

TEST_F(ParticleTest, NewerParticlesAreDrawnOverOlderOnesWhateverTheirSlots)
{
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    system.AddParticle(9, 9, 0, 0, 0, 0, 255, 255, nullptr);   // slot 0
    system.AddParticle(1, 1, 0, 0, 0, 0, 0, 41, nullptr);      // slot 1, fades out at once
    system.AddParticle(30, 30, 0, 0, 0, 0, 255, 255, nullptr); // slot 2, blue
    act(system, 1);
    system.AddParticle(30, 30, 0, 0, 0, 255, 0, 255, nullptr); // slot 1 again, green
    // Slot 1 now follows slot 2 in the list. Drawing in slot order would put the green under the
    // blue.
    ASSERT_EQ(liveSlots(system), (std::vector<int32_t>{0, 2, 1}));
    draw(system);
    // Blue first, then green over it at full opacity, which leaves no blue.
    EXPECT_EQ(pixel(30, 30), 0x00FE00u);
}

TEST_F(ParticleTest, PositionsBeyondTheIntRangeAreNeverDrawn)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Image mask;
    mask.Create(nullptr, 800, 450);
    Image shape;
    shape.Create(nullptr, 3, 3);
    std::memset(shape.pixels, 255, size_t(shape.pitch) * 3);
    // Converting a double outside the int range, or NaN, to int is undefined in C++, so the
    // position has to be tested before the conversion. 3e9 is past the 32-bit limit of 2147483647.
    for (const double position : {1e300, -1e300, 3e9, -3e9, inf, -inf, nan})
        for (const Image* mode :
             {static_cast<const Image*>(nullptr), static_cast<const Image*>(&mask)})
        {
            ParticleSystem system;
            system.Init(100, 384, mode);
            system.AddParticle(position, 10, 0, 0, 255, 255, 255, 255, nullptr);
            system.AddParticle(10, position, 0, 0, 255, 255, 255, 255, &shape);
            system.AddParticle(position, position, position, position, 9, 9, 9, 255, nullptr);
            act(system, 2);
            draw(system);
            system.m_maskDeleteFlag = 1;
            act(system, 1);
        }
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0u), ptrdiff_t(frame.size()));
    mask.Destroy();
    shape.Destroy();
}

TEST_F(ParticleTest, ThePoolStopsGrowingAtItsLimitAndDropsTheRest)
{
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    system.m_grow = (kMaxParticleSlots - kParticleSlots) / 3; // a few large steps to the limit
    // Adds 500 more than the limit; those must be dropped. No Update runs, so nothing fades in
    // between.
    for (int32_t i = 0; i < kMaxParticleSlots + 500; ++i)
        addAt(system, 0, 0);
    EXPECT_EQ(system.m_size, kMaxParticleSlots);
    EXPECT_EQ(liveSlots(system).size(), size_t(kMaxParticleSlots));

    ParticleSystem never; // no Init: takes nothing
    addAt(never, 0, 0);
    EXPECT_EQ(never.m_first, -1);
}

class ParticleLogTest : public ParticleTest
{
protected:
    // The log's lines since `start` that begin with `prefix`.
    static int countLines(const std::string& text, const std::string& prefix)
    {
        int count = 0;
        for (size_t at = 0; at < text.size();)
        {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            // Compares at the start of a line only, so "0: index=" does not count "10: index=".
            if (text.compare(at, prefix.size(), prefix) == 0)
                ++count;
            at = end + 1;
        }
        return count;
    }
};

TEST_F(ParticleLogTest, TheDumpListsTheLiveParticlesAndAllFreeEntriesButTheTop)
{
    ParticleSystem system;
    system.Init(100, 350, nullptr);
    system.AddParticle(1.9, -2.5, 3, 4, 10, 20, 30, 200, nullptr);
    addAt(system, 5, 5);
    addAt(system, 6, 6);
    const size_t start = logLength();
    system.OutputParticleLog();
    EXPECT_EQ(logTextFrom(start), "") << "the log flag is off";

    system.m_logFlag = 1;
    system.OutputParticleLog();
    const std::string text = logTextFrom(start);
    // Init's 350 shows as 1 / 350 = 0.002857, and 1.9 and -2.5 print truncated towards zero. Free
    // entry i holds slot 999 - i, so entry 995 is slot 4, and the unlisted top entry 996 is slot
    // 3.
    EXPECT_TRUE(linesInOrder(
        text, {"---- OutputParticleLog ---- t:", "m_size=1000\n", "m_grow=1000\n", "m_first=0\n",
               "m_last=2\n", "m_emptyCount=996\n", "m_fadeSpeed=0.002857\n",
               "m_fadeAccumulator=0.000000\n", "m_maskDeleteFlag=0\n", "m_gravity=100.000000\n",
               "**** Array List ****\n",
               "0: index=0 next=1 prev=-1 x=1 y=-2 vx=3 vy=4 r=10 g=20 b=30 "
               "a=200 image=0 delFlag=0\n",
               "**** Empty List **** (not terribly useful)\n", "0: index=999 next=0 prev=0",
               "995: index=4 ", "[end]---- OutputParticleLog ----\n"}));
    EXPECT_EQ(countLines(text, "0: index="), 2); // the first live and the first free line
    EXPECT_EQ(countLines(text, "2: index=2 "), 1);
    EXPECT_EQ(countLines(text, "996: index="), 0); // the top entry is not listed
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10 + 1 + 3 + 1 + 996 + 1);
}

TEST_F(ParticleLogTest, ALoopingListEndsTheDumpWithItsError)
{
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    system.m_logFlag = 1;
    addAt(system, 0, 0);
    addAt(system, 0, 0);
    // Slots 0 and 1 now point at each other, so even counts show index 0. The dump gives up once
    // its count exceeds twice m_size, here at 2001.
    system.m_particles[1].next = 0; // a list that never ends
    const size_t start = logLength();
    system.OutputParticleLog();
    const std::string text = logTextFrom(start);
    EXPECT_TRUE(linesInOrder(text, {"2000: index=0 ",
                                    "ERROR: OutputParticleLog is infinite looping.  count=2001 "
                                    "m_size=1000.  Breaking out of loop!**** Empty List"}));
}

TEST_F(ParticleLogTest, ACorruptedLiveListTakesTheErrorPathOnceAndPlayGoesOn)
{
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    system.m_logFlag = 1;
    system.AddParticle(0, 0, 100, 0, 255, 255, 255, 255, nullptr);
    // Alpha 41 makes this particle due for deletion at the first alpha step, where the mark set
    // below is noticed.
    system.AddParticle(0, 0, 100, 0, 255, 255, 255, 41, nullptr);
    system.m_particles[1].delFlag = 1; // a deleted slot still on the live list
    const size_t start = logLength();
    act(system, 1);
    // The error path empties the whole system: both particles are gone and the free list is back
    // at 999.
    EXPECT_EQ(system.m_first, -1);
    EXPECT_EQ(system.m_emptyCount, 999);
    EXPECT_EQ(system.m_particles[0].x, 0) << "motion is skipped, the slots are cleared";
    // A normal fade and deletion afterwards must add no second error or dump.
    addAt(system, 0, 0, 41);
    act(system, 3);
    const std::string text = logTextFrom(start);
    EXPECT_EQ(countLines(text, "[ERROR] Attempting to delete a particle that has already been "
                               "deleted"),
              1);
    EXPECT_EQ(countLines(text, "---- OutputParticleLog ---- t:"), 1);
    EXPECT_EQ(system.m_first, -1);
}

} // namespace
