// The slide show with line wipes: lines per wipe type, timing, what the frame image holds line by
// line, the dissolve and band opacities, the dirty reports and the cases that must end.
#include "engine/frame.h"
#include "engine/rasterkernels.h"
#include "engine/transition.h"
#include "platform/dirtygrid.h"
#include "tests/support/grid_rects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7, with no alpha mask, so the colour
// 200, 100, 50 packs to 0xC86432.
PixelFormat format32()
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    return format;
}

// Copies four bytes, so it fits only 32-bit images; nothing checks x and y, which the caller must
// keep inside the image. The offset is worked out in 64 bits.
uint32_t pixelAt(const Image& image, int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, image.pixels + int64_t(y) * image.pitch + int64_t(x) * 4, 4);
    return v;
}

// Small slides over a small region: the wipes run over few lines and every pixel can be checked.
class TransitionTest : public ::testing::Test
{
protected:
    static constexpr int32_t kWidth = 40;
    static constexpr int32_t kHeight = 30;

    // Also called by hand from the interval test, once per case, so it has to work on images that
    // have already been created.
    void SetUp() override
    {
        screenPixelFormat = format32();
        currentPixelFormat = &screenPixelFormat;
        // The mask is made and filled first because makeSlide hands its address to each slide.
        mask.Create(nullptr, kWidth, kHeight);
        std::memset(mask.pixels, 255, size_t(mask.pitch) * kHeight);
        makeSlide(oldSlide, 10, 20, 30);
        makeSlide(newSlide, 200, 100, 50);
        makeSlide(background, 0, 0, 99);
        target.Create(&screenPixelFormat, kWidth, kHeight);
        shapeOneListCell(screenGrid);

        TransitionSequencer& t = transitionSequencer;
        t.Reset();
        // Reset leaves an 800 x 600 region, so the small one has to be set after it. The clip's
        // edges are inclusive: 40 columns end at 39.
        t.regionWidth = kWidth;
        t.regionHeight = kHeight;
        t.clip = {0, 0, kWidth - 1, kHeight - 1};
        t.target = &target;
        t.background = &background;
        // Without fade and band a wipe starts at line -1, with the front and the revealed line
        // together, so a test can count plain lines.
        t.fadeLines = t.bandLines = t.bandFadeLines = 0;
    }
    void TearDown() override
    {
        // The sequencer is global and outlives the test, so its slides are dropped before the
        // images given to it are destroyed.
        transitionSequencer.Clear();
        screenGrid.Free();
        for (Image* image : {&mask, &oldSlide, &newSlide, &background, &target})
            image->Destroy();
    }

    void makeSlide(Image& image, uint8_t r, uint8_t g, uint8_t b)
    {
        image.Create(&screenPixelFormat, kWidth, kHeight);
        fillRect(screenPixelFormat, image.pixels, image.pitch, 0, 0, kWidth - 1, kHeight - 1, r, g,
                 b);
        image.SetMask(&mask, 0, 0);
    }

    // makeSlide fills the whole image with one colour, so the corner pixel stands for the slide.
    uint32_t colourOf(const Image& image) { return pixelAt(image, 0, 0); }

    // Runs Updates until the wipe ends; the number of Updates, or -1 past `limit`.
    int runWipe(int limit)
    {
        for (int steps = 1; steps <= limit; ++steps)
        {
            // Update runs before the check, so the count includes the step that ended the wipe and
            // 1 is the smallest result.
            transitionSequencer.Update();
            if (!transitionSequencer.wiping)
                return steps;
        }
        return -1;
    }

    Image mask, oldSlide, newSlide, background, target;
};

} // namespace

TEST_F(TransitionTest, LinesPerWipeType)
{
    TransitionSequencer& t = transitionSequencer;
    // Still 40 x 30 but moved off the origin, so that a line counted from 0 instead of from the
    // clip's edge gives a wrong rectangle.
    t.clip = {10, 20, 49, 49};
    const struct
    {
        int32_t type;
        // One less than the pixels across: 40 columns give 39 lines, 30 rows give 29.
        int32_t lineCount;
        Rect line0, line3;
    } cases[] = {
        {kWipeFromLeft, kWidth - 1, {10, 20, 10, 49}, {13, 20, 13, 49}},
        {kWipeFromTop, kHeight - 1, {10, 20, 49, 20}, {10, 23, 49, 23}},
        {kWipeFromRight, kWidth - 1, {49, 20, 49, 49}, {46, 20, 46, 49}},
        {kWipeFromBottom, kHeight - 1, {10, 49, 49, 49}, {10, 46, 49, 46}},
        // No wipe, and types the sequencer does not know: one line, the whole clip.
        {kWipeNone, 1, {10, 20, 49, 49}, {10, 20, 49, 49}},
        {5, 1, {10, 20, 49, 49}, {10, 20, 49, 49}},
        {-1, 1, {10, 20, 49, 49}, {10, 20, 49, 49}},
    };
    for (const auto& c : cases)
    {
        // Emptying the list makes the next slide number 0 again. Setting currentSlide by hand then
        // picks its type without starting a wipe.
        t.slides.Destroy();
        t.AddSlide(&newSlide, c.type, 0.0);
        t.currentSlide = 0;
        EXPECT_EQ(t.LineCount(), c.lineCount) << c.type;
        EXPECT_EQ(t.LineRect(0), c.line0) << c.type;
        EXPECT_EQ(t.LineRect(3), c.line3) << c.type;
    }
}

TEST_F(TransitionTest, DefaultWipeFromTheLeftTakes851Intervals)
{
    TransitionSequencer& t = transitionSequencer;
    // Drops the fixture's small region and zeroed fade, as this test is about the values Reset
    // itself leaves.
    t.Reset();
    t.target = &frameImage;
    frameImage.Create(&screenPixelFormat, 800, 600);
    EXPECT_EQ(t.regionWidth, 800);
    EXPECT_EQ(t.clip, (Rect{0, 0, 799, 599}));
    EXPECT_EQ(t.currentSlide, -1);
    EXPECT_DOUBLE_EQ(t.lineInterval, 2.0 / 800);
    t.AddSlide(&oldSlide, kWipeNone, 0.0);
    EXPECT_EQ(t.AddSlide(&newSlide, kWipeFromLeft, 0.0), 1);
    t.ShowSlide(0);
    t.StartWipe(1);
    EXPECT_EQ(t.wiping, 1);
    // StartWipe works the interval out anew: the 2 seconds are shared by the 799 lines of a wipe
    // across 800 columns, no longer by 800.
    EXPECT_DOUBLE_EQ(t.lineInterval, 2.0 / 799);
    // The revealed line starts ten lines behind the front, so the first ten advances past the
    // front's own start show nothing of the new slide.
    EXPECT_EQ(t.revealLine, -11);
    EXPECT_EQ(t.frontLine, -1);
    // Steps of a tenth of an interval: the wipe ends once 851 lines have been advanced.
    stepSeconds = t.lineInterval / 10;
    const int steps = runWipe(100000);
    // stepSeconds is global, so the usual step is put back for the tests that rely on it without
    // setting it.
    stepSeconds = 0.004;
    EXPECT_EQ(t.revealLine - -11, 851);
    // 851 lines at ten steps a line make 8510. Adding up tenths of an interval rounds, so a little
    // over one line of slack is left; the -1 of a wipe that did not end still fails.
    EXPECT_NEAR(steps, 8510, 11);
    frameImage.Destroy();
}

TEST_F(TransitionTest, LinesChangeOneByOneAndTheirRectanglesAreReported)
{
    TransitionSequencer& t = transitionSequencer;
    t.AddSlide(&oldSlide, kWipeNone, 0.0);
    t.AddSlide(&newSlide, kWipeFromTop, 0.0);
    t.ShowSlide(0);
    EXPECT_EQ(pixelAt(target, 5, 5), colourOf(oldSlide));
    // With no fade or band to blend, Draw is called here just for its reports, so a null buffer
    // will do.
    t.Draw(nullptr, 0);
    EXPECT_EQ(cellRects(screenGrid), (std::vector<Rect>{{0, 0, kWidth - 1, kHeight - 1}}))
        << "a shown slide reports the whole region once";
    // Emptied between the two Draws, so anything found afterwards could only come from the second
    // one.
    screenGrid.Reset();
    t.Draw(nullptr, 0);
    EXPECT_TRUE(cellRects(screenGrid).empty());

    t.StartWipe(1);
    stepSeconds = t.lineInterval * 5.5; // five lines
    t.Update();
    EXPECT_EQ(t.revealLine, 4);
    for (int32_t y = 0; y < kHeight; ++y)
        EXPECT_EQ(pixelAt(target, 7, y), y <= 4 ? colourOf(newSlide) : colourOf(oldSlide)) << y;
    t.Draw(nullptr, 0);
    EXPECT_EQ(cellRects(screenGrid), (std::vector<Rect>{{0, 0, kWidth - 1, 4}}));

    // The next report starts from the line where the last one ended.
    screenGrid.Reset();
    // 0.5 carried over plus 3.0 makes 3.5 intervals, so three more lines pass and the wipe stands
    // at 4 + 3 = 7.
    stepSeconds = t.lineInterval * 3.0; // with the half interval left over: three lines
    t.Update();
    EXPECT_EQ(t.revealLine, 7);
    t.Draw(nullptr, 0);
    EXPECT_EQ(cellRects(screenGrid), (std::vector<Rect>{{0, 4, kWidth - 1, 7}}));
    stepSeconds = 0.004;
}

TEST_F(TransitionTest, FadeAndBandOpacitiesLineByLine)
{
    TransitionSequencer& t = transitionSequencer;
    t.fadeLines = 4;
    t.bandLines = 2;
    t.bandFadeLines = 5;
    t.bandOpacity = 200;
    t.bandRed = 250;
    t.AddSlide(&oldSlide, kWipeNone, 0.0);
    t.AddSlide(&newSlide, kWipeFromTop, 0.0);
    t.ShowSlide(0);
    t.StartWipe(1);
    // Four fade lines put the revealed line four behind the front, which starts at -1.
    EXPECT_EQ(t.revealLine, -5);
    t.frontLine = 15;
    t.revealLine = 11;

    Image frame, expected;
    frame.Create(&screenPixelFormat, kWidth, kHeight);
    expected.Create(&screenPixelFormat, kWidth, kHeight);
    screenGrid.Reset();
    t.DrawFade(frame.pixels, frame.pitch);
    t.DrawBand(frame.pixels, frame.pitch);

    // The same draws, line by line, with the opacities written out.
    auto line = [&](int32_t y) { return Rect{0, y, kWidth - 1, y}; };
    const int32_t fade[] = {255, 170, 85, 0};
    for (int k = 0; k < 4; ++k)
        oldSlide.BlitAlphaFadeClipped(expected.pixels, expected.pitch, 0, 0, line(15 - k), fade[k],
                                      &screenPixelFormat);
    // Only red was changed above; green and blue are still the 255 that Reset leaves.
    const uint32_t colour = packRGB(screenPixelFormat, 250, 255, 255);
    // Two band lines at 200, then five fading ones that begin at 200 themselves and fall by 200 /
    // 4 = 50 to 0.
    const int32_t band[] = {200, 200, 200, 150, 100, 50, 0};
    for (int k = 0; k < 7; ++k)
        newSlide.AlphaFillFadeClipped(expected.pixels, expected.pitch, 0, 0, line(11 - k), colour,
                                      band[k], &screenPixelFormat);
    for (int32_t y = 0; y < kHeight; ++y)
        EXPECT_EQ(pixelAt(frame, 3, y), pixelAt(expected, 3, y)) << "line " << y;
    // Guards the comparison above, which would also pass if neither frame had been drawn on.
    EXPECT_NE(pixelAt(frame, 3, 13), pixelAt(frame, 3, 14)) << "the fade changes line by line";
    EXPECT_EQ(cellRects(screenGrid),
              (std::vector<Rect>{{0, 12, kWidth - 1, 15}, {0, 5, kWidth - 1, 11}}));

    // One fade line, or one band fade line, stays at its start opacity.
    t.fadeLines = 1;
    t.bandLines = 0;
    // With a single line there is no step to divide the fall into, so the n - 1 of the usual
    // spacing would be zero.
    t.bandFadeLines = 1;
    frame.Create(&screenPixelFormat, kWidth, kHeight);
    expected.Create(&screenPixelFormat, kWidth, kHeight);
    t.DrawFade(frame.pixels, frame.pitch);
    t.DrawBand(frame.pixels, frame.pitch);
    oldSlide.BlitAlphaFadeClipped(expected.pixels, expected.pitch, 0, 0, line(15), 255,
                                  &screenPixelFormat);
    newSlide.AlphaFillFadeClipped(expected.pixels, expected.pitch, 0, 0, line(11), colour, 200,
                                  &screenPixelFormat);
    // Compares the whole frame, so a stray line drawn outside 15 and 11 fails too.
    EXPECT_EQ(0, std::memcmp(frame.pixels, expected.pixels, size_t(frame.pitch) * kHeight));
    EXPECT_NE(pixelAt(frame, 0, 15), 0u);
    frame.Destroy();
    expected.Destroy();
}

TEST_F(TransitionTest, WipesWithoutAUsableIntervalEndInOneStep)
{
    // Not a number compares false with everything, so a plain test for "zero or less" does not
    // catch it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        int32_t type;
        double wipeTime;
        int32_t regionHeight;
    } cases[] = {
        {"wipe time 0", kWipeFromTop, 0.0, kHeight},
        {"negative wipe time", kWipeFromTop, -1.0, kHeight},
        {"wipe time not a number", kWipeFromTop, nan, kHeight},
        {"infinite wipe time", kWipeFromTop, std::numeric_limits<double>::infinity(), kHeight},
        {"no lines to share the time", kWipeFromTop, 1.0, 1},
        {"no lines at all", kWipeFromTop, 1.0, 0},
    };
    for (const auto& c : cases)
    {
        // The framework has already called SetUp once and calls TearDown once more after the body,
        // so Create must accept an existing image and Destroy one that is already gone.
        SetUp();
        TransitionSequencer& t = transitionSequencer;
        t.wipeTime = c.wipeTime;
        // The wipe runs over height minus one lines, so heights 1 and 0 give line counts of 0 and
        // -1 to divide the time by.
        t.regionHeight = c.regionHeight;
        t.bandLines = 3;
        t.AddSlide(&oldSlide, kWipeNone, 0.0);
        t.AddSlide(&newSlide, c.type, 0.0);
        t.ShowSlide(0);
        t.StartWipe(1);
        EXPECT_EQ(runWipe(1), 1) << c.name;
        // With no height there is nothing to reveal, and the target keeps the old slide that
        // ShowSlide put there.
        EXPECT_EQ(pixelAt(target, 0, 0),
                  c.regionHeight > 0 ? colourOf(newSlide) : colourOf(oldSlide))
            << c.name;
        TearDown();
    }
}

TEST_F(TransitionTest, UnknownTypesAndIndicesShowSlideZeroOrAtOnce)
{
    TransitionSequencer& t = transitionSequencer;
    t.AddSlide(&oldSlide, kWipeNone, 0.0);
    t.AddSlide(&newSlide, 9, 0.0);
    t.StartWipe(1);
    EXPECT_EQ(t.wiping, 0) << "an unknown type shows at once";
    EXPECT_EQ(t.currentSlide, 1);
    EXPECT_EQ(pixelAt(target, 20, 20), colourOf(newSlide));
    // With two slides, 2 is the first index past the end.
    for (int32_t index : {-1, 2, 1000})
    {
        // Puts the other slide on the target first; otherwise the old colour could be left over
        // from the previous index.
        t.ShowSlide(1);
        t.ShowSlide(index);
        EXPECT_EQ(pixelAt(target, 20, 20), colourOf(oldSlide)) << index;
    }
}

TEST_F(TransitionTest, DisplayTimesDecideWhenTheNextWipeStarts)
{
    TransitionSequencer& t = transitionSequencer;
    t.AddSlide(&oldSlide, kWipeNone, 0.0);
    t.AddSlide(&newSlide, kWipeFromLeft, 0.02);
    t.slides.current = nullptr; // as a walk over the slides leaves it
    // The new slide still goes to the end of the list although the cursor is on no node.
    EXPECT_EQ(t.AddSlide(&background, kWipeFromTop, 0.0), 2);
    // Acting on slide 1, not on the last one added.
    t.SetSlideType();
    t.SetSlideTime(-1.0);
    // Slide 1 was added with kWipeFromLeft, so the changed type shows that SetSlideType reached
    // it.
    EXPECT_EQ(t.slides.head->next->element.wipeType, kWipeFromBottom);
    EXPECT_EQ(t.slides.head->next->element.displayTime, -1.0);
    EXPECT_EQ(t.slides.tail->element.wipeType, kWipeFromTop);

    t.ShowSlide(0);
    for (int i = 0; i < 100; ++i)
        t.Update();
    EXPECT_EQ(t.currentSlide, 0) << "a display time of 0 is for ever";

    // A negative display time starts the next wipe at the first Update after the last ended.
    t.StartWipe(1);
    // The default wipe lasts 2 seconds, about 500 steps of 0.004, so 1000 is ample; a result above
    // 0 means that it ended.
    EXPECT_GT(runWipe(1000), 0);
    t.Update();
    // The incoming slide is already the current one while its wipe is still running.
    EXPECT_EQ(t.currentSlide, 2);
    EXPECT_EQ(t.wiping, 1);
    EXPECT_GT(runWipe(1000), 0);
    EXPECT_EQ(pixelAt(target, 0, 0), colourOf(background));

    // After the last slide the show goes on with slide 0.
    t.slides.tail->element.displayTime = 0.01;
    // Two steps make 0.008 seconds, still short of 0.01; the third reaches 0.012 and moves the
    // show on.
    t.Update();
    t.Update();
    EXPECT_EQ(t.wiping, 0);
    t.Update();
    // Slide 0 has no wipe, so it is on the target in the same Update.
    EXPECT_EQ(t.currentSlide, 0);
    EXPECT_EQ(pixelAt(target, 0, 0), colourOf(oldSlide));
}

TEST_F(TransitionTest, RedrawMidWipeShowsBothSlidesWhereTheyAre)
{
    TransitionSequencer& t = transitionSequencer;
    t.AddSlide(&oldSlide, kWipeNone, 0.0);
    t.AddSlide(&newSlide, kWipeFromRight, 0.0);
    t.ShowSlide(0);
    t.StartWipe(1);
    // Ten lines from the right: columns 39 down to 30 show the new slide, the rest the old one.
    stepSeconds = t.lineInterval * 10.5;
    t.Update();
    stepSeconds = 0.004;
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < kWidth; ++x)
        row.push_back(pixelAt(target, x, 12));
    // Wipes out what Update drew, so the row can match only if Redraw paints both parts again.
    std::memset(target.pixels, 0, size_t(target.pitch) * kHeight);
    t.Redraw();
    for (int32_t x = 0; x < kWidth; ++x)
        EXPECT_EQ(pixelAt(target, x, 12), row[size_t(x)]) << x;
    // Makes sure that the saved row really held two slides; a row of one colour would match as
    // well.
    EXPECT_EQ(pixelAt(target, kWidth - 1, 0), colourOf(newSlide));
    EXPECT_EQ(pixelAt(target, 0, 0), colourOf(oldSlide));
}

TEST(TransitionScene, TheNewScreenReplacesTheOldRowByRowFromTheBottom)
{
    PixelFormat format = format32();
    screenPixelFormat = format;
    currentPixelFormat = &screenPixelFormat;
    shapeScreenGrid();
    frameImage.Create(&screenPixelFormat, 800, 600);
    backgroundImage.Create(&screenPixelFormat, 800, 600);
    Image mask, oldScreen, newScreen;
    mask.Create(nullptr, 800, 600);
    std::memset(mask.pixels, 255, size_t(mask.pitch) * 600);
    // Two test patterns that differ in every pixel.
    for (Image* screen : {&oldScreen, &newScreen})
    {
        screen->Create(&screenPixelFormat, 800, 600);
        screen->SetMask(&mask, 0, 0);
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x)
            {
                // Only the new screen has bit 16 set, so the two differ everywhere. Its low bits
                // hold the row number, which shows a row copied to the wrong place.
                const uint32_t v = screen == &oldScreen ? uint32_t(x ^ y) & 0xFF : 0x10000u | y;
                std::memcpy(screen->pixels + y * screen->pitch + x * 4, &v, 4);
            }
    }

    TransitionSequencer& t = transitionSequencer;
    // This test sets no region or target of its own, so Reset has to undo what a fixture test left
    // for the wipe to land in frameImage.
    t.Reset();
    t.AddSlide(&oldScreen, kWipeNone, 0.0);
    t.AddSlide(&newScreen, kWipeFromBottom, -1.0);
    t.fadeLines = 0;
    t.wipeTime = 1.0;
    t.fadeEndOpacity = t.gap = t.bandLines = t.bandFadeLines = 0;
    t.bandOpacity = 255;
    t.bandRed = t.bandGreen = t.bandBlue = 35;
    t.SetSlideType();
    t.SetSlideTime(-1.0);
    t.ShowSlide(0);
    t.Redraw();
    t.StartWipe(1);
    EXPECT_DOUBLE_EQ(t.lineInterval, 1.0 / 599);

    // The back buffer gets what the frame image held one frame before: what each Draw
    // reports is copied by the next frame's flush. (The first Draw reports the whole screen
    // the shown slide left.)
    const size_t frameBytes = size_t(frameImage.pitch) * 600;
    std::vector<uint8_t> backBuffer(frameBytes), lastFrame(frameBytes);
    int steps = 0;
    // Results are gathered in flags, so a broken wipe reports one failure instead of one per pixel
    // and frame.
    bool rowsInOrder = true;
    bool backBufferFollows = true;
    while (t.wiping && steps < 1000)
    {
        stepSeconds = 0.004;
        t.Update();
        ++steps;
        const int32_t firstNewRow = 599 - std::min(t.revealLine, 599);
        for (int32_t y = 0; y < 600; ++y)
        {
            const Image& expected = y >= firstNewRow ? newScreen : oldScreen;
            for (int32_t x : {0, 333, 799})
                rowsInOrder = rowsInOrder && pixelAt(frameImage, x, y) == pixelAt(expected, x, y);
        }
        // Must come after Update and before Draw: only the rectangles of the previous Draw are
        // copied, so the rows just revealed stay out of the back buffer for one frame.
        flushDirtyRects(backBuffer.data(), frameImage.pitch);
        // The flush of step 2 copies the whole screen, rows of that same Update included, so the
        // back buffer trails by exactly one frame only from step 3 on.
        if (steps > 2)
            backBufferFollows = backBufferFollows && backBuffer == lastFrame;
        t.Draw(backBuffer.data(), frameImage.pitch);
        std::memcpy(lastFrame.data(), frameImage.pixels, frameBytes);
    }
    EXPECT_TRUE(rowsInOrder);
    EXPECT_TRUE(backBufferFollows);
    // All 600 rows from line -1 take 600/599 of a second, or 250.4 steps of 0.004 seconds, so the
    // wipe ends in step 251.
    EXPECT_EQ(steps, 251);
    // Checks the columns that the loop did not sample.
    EXPECT_EQ(0, std::memcmp(frameImage.pixels, newScreen.pixels, frameBytes));

    // A walk may leave the list's cursor on no node; the slides still go.
    t.slides.current = nullptr;
    t.Clear();
    EXPECT_EQ(t.slides.head, nullptr);
    screenGrid.Free();
    for (Image* image : {&mask, &oldScreen, &newScreen, &frameImage, &backgroundImage})
        image->Destroy();
}
