// Plasma layers: the kernels, stamps and their dirty rectangles, tile activation and spreading,
// the fixed step rate, the rectangle mode, and what the draw callbacks are handed.
#include "engine/plasma.h"
#include "tests/engine/pixeltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Coordinates are those of the intensity image, which has a border one pixel wide: play-field (x,
// y) is found at (x + 1, y + 1). The reference lets tests write as well as read.
uint8_t& at(PlasmaLayer& layer, int32_t x, int32_t y)
{
    return layer.intensity.pixels[int64_t(y) * layer.intensity.pitch + x];
}

uint8_t tileOn(const PlasmaLayer& layer, int32_t c, int32_t r)
{
    return layer.tileActivity.pixels[int64_t(r) * layer.tileActivity.pitch + c];
}

// The game's set-up: tile mode over 12 x 12 tiles.
void setUpTiled(PlasmaLayer& layer, int32_t width, int32_t height, int32_t kernel)
{
    // Setup puts the layer back into rectangle mode and drops its tiles, so the mode and the tiles
    // must follow it. The second BuildTiles replaces the 8 x 8 grid of the first.
    layer.Setup(width, height, 100.0, kernel);
    layer.mode = kPlasmaTileMode;
    layer.BuildTiles(8, 8);
    layer.BuildTiles(12, 12);
}

void step(PlasmaLayer& layer)
{
    // One and a half intervals are enough for one step and too few for two. Clearing the
    // accumulator keeps it so; otherwise the halves would add up and a later call would step
    // twice.
    layer.Update(layer.stepInterval * 1.5);
    layer.accumulator = 0.0;
}

std::vector<Rect> rectsOf(const LinkedList<Rect>& list)
{
    std::vector<Rect> out;
    for (const ListNode<Rect>* node = list.head; node; node = node->next)
        out.push_back(node->element);
    return out;
}

// The kernel table written out plainly, one pixel at a time in row order.
void referencePass(std::vector<uint8_t>& p, int32_t pitch, int32_t width, int32_t height, int mode)
{
    // Works in place: a pixel sees its upper and left neighbours already blurred and the right and
    // lower ones still old. The outermost pixels are left out because their neighbours would lie
    // outside the image.
    for (int32_t y = 1; y <= height - 2; ++y)
        for (int32_t x = 1; x <= width - 2; ++x)
        {
            const int u = p[size_t((y - 1) * pitch + x)], d = p[size_t((y + 1) * pitch + x)];
            const int l = p[size_t(y * pitch + x - 1)], r = p[size_t(y * pitch + x + 1)];
            const int c = p[size_t(y * pitch + x)];
            // Indexed by kernel number, 1 to 5. Kernel 2 leaves out the pixel above, so glow
            // climbs and does not sink; 3, 4 and 5 leave out the one below, left and right.
            // Integer division rounds down, which lets glow die out.
            const int values[] = {0,
                                  (u + d + l + c + r) / 5,
                                  (d + l + c + r) / 4,
                                  (u + l + c + r) / 4,
                                  (u + d + c + r) / 4,
                                  (u + d + l + c) / 4};
            p[size_t(y * pitch + x)] = uint8_t(values[mode]);
        }
}

// The callbacks take no arguments, so their counts are kept outside the layer and have to be
// zeroed by the test.
int stepCalls = 0;
int afterStepCalls = 0;
void countStep()
{
    ++stepCalls;
}
void countAfterStep()
{
    ++afterStepCalls;
}

std::vector<Rect> drawnAreas;
void recordDraw(uint8_t*, int32_t, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Turns a size into inclusive edges so that the areas compare with Rect values: x 23 and width
    // 12 end at 34.
    drawnAreas.push_back({x, y, x + width - 1, y + height - 1});
}

} // namespace

TEST(PlasmaLayer, SetUpAsTheMatchDoes)
{
    PlasmaLayer layer;
    setUpTiled(layer, 800, 450, 2);
    EXPECT_EQ(layer.intensity.width, 802);
    EXPECT_EQ(layer.intensity.height, 452);
    // Tiles are counted from the image's own corner: column 66 starts at 66 * 12 = 792, still
    // inside the field, so there are 67.
    EXPECT_EQ(layer.tileColumns, 67);
    EXPECT_EQ(layer.tileRows, 38);
    EXPECT_EQ(layer.tileCount, 67 * 38);
    EXPECT_EQ(layer.tileTableBytes, 67 * 38 * 16);
    EXPECT_DOUBLE_EQ(layer.stepInterval, 0.01);
    EXPECT_EQ(layer.blurPasses, 1);
    // Tiles are clipped to the inner area: the first starts one pixel in, the last row ends
    // at play-field row 449.
    EXPECT_EQ(layer.tiles[0], (Rect{1, 1, 11, 11}));
    EXPECT_EQ(layer.tiles[1], (Rect{12, 1, 23, 11}));
    EXPECT_EQ(layer.tiles.back(), (Rect{792, 444, 800, 450}));
    for (int32_t r = 0; r < layer.tileRows; ++r)
        for (int32_t c = 0; c < layer.tileColumns; ++c)
            ASSERT_EQ(tileOn(layer, c, r), 0);

    // Setup drops everything a match left.
    layer.stepCallbacks.Append();
    layer.StampCopy(layer.intensity, 10, 10);
    layer.Setup(20, 10, 50.0, 1);
    EXPECT_EQ(layer.mode, kPlasmaRectangleMode);
    EXPECT_EQ(layer.stepCallbacks.head, nullptr);
    EXPECT_EQ(layer.dirtyRects.head, nullptr);
    EXPECT_TRUE(layer.tiles.empty());
    EXPECT_EQ(layer.tileActivity.pixels, nullptr);
    EXPECT_DOUBLE_EQ(layer.stepInterval, 0.02);
}

TEST(PlasmaLayer, RisingKernelOnALonePixel)
{
    PlasmaLayer layer;
    setUpTiled(layer, 60, 40, 2);
    Image dot;
    fillByteImage(dot, 1, 1, 200);
    layer.StampCopy(dot, 17, 17); // intensity (18, 18), inside tile (1, 1)
    step(layer);
    const int32_t x = 18, y = 18;
    EXPECT_EQ(at(layer, x - 1, y - 1), 0);
    // Row 17 is reached first and takes the dot from below: 200 / 4 = 50. To the right each pixel
    // inherits a quarter of its left neighbour: 50 / 4 = 12, 12 / 4 = 3, then 0.
    EXPECT_EQ(at(layer, x, y - 1), 50);
    EXPECT_EQ(at(layer, x + 1, y - 1), 12);
    EXPECT_EQ(at(layer, x + 2, y - 1), 3);
    EXPECT_EQ(at(layer, x + 3, y - 1), 0);
    EXPECT_EQ(at(layer, x - 2, y), 0);
    EXPECT_EQ(at(layer, x - 1, y), 50);
    // The left neighbour is already 50 by now, so this is (50 + 200) / 4 = 62, and 62 / 4 = 15
    // follows.
    EXPECT_EQ(at(layer, x, y), 62);
    EXPECT_EQ(at(layer, x + 1, y), 15);
    EXPECT_EQ(at(layer, x + 2, y), 3);
    // The row below stays dark since the kernel does not read upwards; the row two above was
    // passed before row 17 lit up.
    for (int32_t dx = -3; dx <= 3; ++dx)
    {
        EXPECT_EQ(at(layer, x + dx, y + 1), 0) << dx;
        EXPECT_EQ(at(layer, x + dx, y - 2), 0) << dx;
    }
    EXPECT_EQ(tileOn(layer, 1, 1), 1);
    dot.Destroy();
}

TEST(PlasmaLayer, EvenKernelRemovesALoneFourAndTheTileGoesIdle)
{
    PlasmaLayer layer;
    setUpTiled(layer, 60, 40, 1);
    Image dot;
    fillByteImage(dot, 1, 1, 4);
    layer.StampCopy(dot, 17, 17);
    step(layer);
    for (int32_t y = 0; y < layer.intensity.height; ++y)
        for (int32_t x = 0; x < layer.intensity.width; ++x)
            ASSERT_EQ(at(layer, x, y), 0) << x << "," << y;
    EXPECT_EQ(tileOn(layer, 1, 1), 0) << "its pixels summed to 0";
    dot.Destroy();
}

TEST(PlasmaLayer, EveryTileActiveIsOnePlainPass)
{
    for (int mode = 1; mode <= 5; ++mode)
    {
        PlasmaLayer layer;
        setUpTiled(layer, 100, 70, mode);
        std::mt19937 random{uint32_t(mode)};
        const int32_t pitch = layer.intensity.pitch;
        for (int32_t y = 1; y <= layer.intensity.height - 2; ++y)
            for (int32_t x = 1; x <= layer.intensity.width - 2; ++x)
                at(layer, x, y) = uint8_t(random());
        // Switches on the last row and column as well, which spreading alone would not reach.
        std::memset(layer.tileActivity.pixels, 1,
                    size_t(layer.tileActivity.pitch) * layer.tileRows);
        std::vector<uint8_t> expected(layer.intensity.pixels,
                                      layer.intensity.pixels +
                                          size_t(pitch) * layer.intensity.height);
        // Row order and tile order must agree: either way a pixel comes after its upper and left
        // neighbours and before its right and lower ones. A blur that broke this order would
        // differ here.
        referencePass(expected, pitch, layer.intensity.width, layer.intensity.height, mode);
        layer.BlurActiveTiles();
        EXPECT_EQ(0, std::memcmp(expected.data(), layer.intensity.pixels, expected.size()))
            << "kernel " << mode;
    }
}

TEST(PlasmaLayer, UnknownKernelsBlurNothing)
{
    for (int32_t mode : {0, 6, -1})
    {
        PlasmaLayer layer;
        setUpTiled(layer, 30, 30, mode);
        Image block;
        fillByteImage(block, 3, 3, 90);
        layer.StampCopy(block, 10, 10);
        step(layer);
        EXPECT_EQ(at(layer, 12, 12), 90) << mode;
        EXPECT_EQ(at(layer, 11, 12), 90) << mode;
        block.Destroy();
    }
}

TEST(PlasmaLayer, StampsRecordTheirAreaGrownByOne)
{
    PlasmaLayer layer;
    setUpTiled(layer, 60, 40, 1);
    Image bar;
    fillByteImage(bar, 4, 2, 77);
    layer.StampCopy(bar, -3, 5);
    // The bar covers intensity columns -2 to 1 and rows 6 to 7; growing by one gives the
    // rectangle, which is kept unclipped.
    EXPECT_EQ(rectsOf(layer.dirtyRects), (std::vector<Rect>{{-3, 5, 2, 8}}));
    // Only the image's last column lands inside; the border stays untouched.
    EXPECT_EQ(at(layer, 0, 6), 0);
    EXPECT_EQ(at(layer, 1, 6), 77);
    EXPECT_EQ(at(layer, 2, 6), 0);
    // Offsets and hot spot move the stamp and its rectangle alike.
    bar.xOffset = 3;
    bar.hotspotY = 2;
    layer.StampCopy(bar, 20, 20);
    // The stamp moves to 20 + 3 = 23 and 20 - 2 = 18 in the play field. Its lit pixels are
    // intensity columns 24 to 27 and rows 19 to 20, one inside the rectangle.
    EXPECT_EQ(layer.dirtyRects.tail->element, (Rect{23, 18, 28, 21}));
    EXPECT_EQ(at(layer, 24, 19), 77);
    // Wholly outside: nothing recorded.
    layer.StampCopy(bar, -30, 5);
    layer.StampCopy(bar, 5, 200);
    EXPECT_EQ(rectsOf(layer.dirtyRects).size(), 2u);

    layer.Update(0.02);
    // A step in tile mode uses up the rectangles by switching on the tiles they touch.
    EXPECT_EQ(layer.dirtyRects.head, nullptr);
    EXPECT_EQ(tileOn(layer, 0, 0), 1) << "-3 / 12 is column 0";
    EXPECT_EQ(tileOn(layer, 1, 0), 0);
    bar.Destroy();
}

TEST(PlasmaLayer, TransparentAndSilhouetteStamps)
{
    PlasmaLayer layer;
    layer.Setup(20, 10, 100.0, 1);
    Image shape;
    fillByteImage(shape, 3, 1, 0);
    shape.pixels[0] = 60;
    shape.pixels[2] = 90;
    // A background of 5 tells a pixel left alone from one written with 0.
    std::memset(layer.intensity.pixels, 5, size_t(layer.intensity.pitch) * layer.intensity.height);
    layer.StampTransparent(shape, 2, 2);
    EXPECT_EQ(at(layer, 3, 3), 60);
    EXPECT_EQ(at(layer, 4, 3), 5) << "zero pixels leave the field alone";
    EXPECT_EQ(at(layer, 5, 3), 90);
    layer.StampSilhouette(shape, 2, 4, 222);
    EXPECT_EQ(at(layer, 3, 5), 222);
    EXPECT_EQ(at(layer, 4, 5), 5);
    EXPECT_EQ(at(layer, 5, 5), 222);
    layer.StampCopy(shape, 2, 6);
    EXPECT_EQ(at(layer, 4, 7), 0);
    EXPECT_EQ(rectsOf(layer.dirtyRects).size(), 3u);
    shape.Destroy();
}

TEST(PlasmaLayer, SpreadingNeverReachesTheLastTileRowOrColumn)
{
    PlasmaLayer layer;
    setUpTiled(layer, 800, 450, 1);
    Image block;
    fillByteImage(block, 8, 5, 255);
    // Inside tile row 36 (intensity rows 432 to 443) and tile column 65 (780 to 791).
    layer.StampCopy(block, 781, 435);
    for (int i = 0; i < 30; ++i)
        step(layer);
    EXPECT_EQ(tileOn(layer, 65, 36), 1);
    EXPECT_EQ(tileOn(layer, 65, 35), 1) << "glow spreads upward";
    EXPECT_EQ(tileOn(layer, 64, 36), 1) << "and to the left";
    EXPECT_NE(at(layer, 786, 443), 0) << "the glow reached the tile's bottom row";
    EXPECT_NE(at(layer, 791, 438), 0) << "and its right column";
    // Tile row 37 and column 66 are the last ones. As they stay off they are not blurred, so row
    // 444 stays 0 right beside lit pixels.
    EXPECT_EQ(tileOn(layer, 65, 37), 0);
    EXPECT_EQ(tileOn(layer, 66, 36), 0);
    EXPECT_EQ(at(layer, 786, 444), 0);

    // A stamp on the last row switches it on, and it glows there.
    layer.StampCopy(block, 100, 445);
    step(layer);
    // A stamp gets where spreading does not: its grown area starts at column 100 and row 445, and
    // 100 / 12 = 8, 445 / 12 = 37.
    EXPECT_EQ(tileOn(layer, 8, 37), 1);
    EXPECT_NE(at(layer, 103, 448), 0);
    block.Destroy();
}

TEST(PlasmaLayer, StepsAtItsOwnRate)
{
    PlasmaLayer layer;
    setUpTiled(layer, 60, 40, 1);
    layer.stepCallbacks.Append();
    layer.stepCallbacks.current->element = countStep;
    layer.afterStepCallbacks.Append();
    layer.afterStepCallbacks.current->element = countAfterStep;
    stepCalls = afterStepCalls = 0;
    layer.Update(0.01);
    EXPECT_EQ(stepCalls, 0) << "exactly one interval is not more than one";
    EXPECT_EQ(afterStepCalls, 0);
    // 0.011 s gives one step and leaves 0.001. The next call makes that 0.026, which is two steps
    // with 0.006 left.
    layer.Update(0.001);
    EXPECT_EQ(stepCalls, 1);
    EXPECT_EQ(afterStepCalls, 1);
    layer.Update(0.025);
    EXPECT_EQ(stepCalls, 3);
    EXPECT_EQ(afterStepCalls, 2) << "once per Update that stepped";

    // With the match's 4 ms steps a layer steps on two of every five.
    stepCalls = 0;
    for (int i = 0; i < 250; ++i)
        layer.Update(0.004);
    // 250 calls of 4 ms are one second, or 100 steps of 10 ms; the margin takes up the remainder
    // carried in and rounding.
    EXPECT_NEAR(stepCalls, 100, 1);
}

TEST(PlasmaLayer, RatesAndSizesWithoutMeaningDoNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double rate : {0.0, -100.0, nan})
    {
        PlasmaLayer layer;
        setUpTiled(layer, 60, 40, 1);
        layer.stepCallbacks.Append();
        layer.stepCallbacks.current->element = countStep;
        stepCalls = 0;
        layer.Setup(60, 40, rate, 1);
        layer.Update(1.0);
        EXPECT_EQ(stepCalls, 0) << rate;
    }
    PlasmaLayer layer;
    setUpTiled(layer, 60, 40, 1);
    // Taking intervals off an infinite time would never finish, so such a time must be dropped,
    // leaving the accumulator at 0.
    layer.Update(std::numeric_limits<double>::infinity());
    EXPECT_EQ(layer.accumulator, 0.0);
    // A tile size of 0 would mean dividing by 0; it yields a layer without tiles, and the Update
    // after it has to cope with that.
    layer.BuildTiles(0, 12);
    EXPECT_EQ(layer.tileCount, 0);
    layer.Update(0.02);
    // A negative size leaves the layer without an image. Stamps, BuildTiles and Update must still
    // return, though a stamp records nothing.
    layer.Setup(-5, 10, 100.0, 1);
    EXPECT_EQ(layer.intensity.pixels, nullptr);
    Image dot;
    fillByteImage(dot, 1, 1, 9);
    layer.StampCopy(dot, 0, 0);
    EXPECT_EQ(layer.dirtyRects.head, nullptr);
    layer.BuildTiles(12, 12);
    layer.Update(0.02);
    dot.Destroy();
}

TEST(PlasmaLayer, DrawCallbacksGetEachActiveTile)
{
    PlasmaLayer layer;
    setUpTiled(layer, 60, 40, 2);
    layer.drawCallbacks.Append();
    layer.drawCallbacks.current->element = recordDraw;
    Image block;
    fillByteImage(block, 2, 2, 200);
    layer.StampCopy(block, 30, 5);
    layer.StampCopy(block, 5, 20);
    step(layer);
    drawnAreas.clear();
    layer.DrawActiveTiles();
    // Row-major: tile (2, 0) then (0, 1) and (0, 2) below it; in play-field coordinates.
    ASSERT_GE(drawnAreas.size(), 2u);
    // Tile (2, 0) is {24, 1, 35, 11} in the image; taking off the border pixel gives play-field
    // coordinates.
    EXPECT_EQ(drawnAreas[0], (Rect{23, 0, 34, 10}));
    EXPECT_EQ(drawnAreas[1], (Rect{0, 11, 10, 22}));
    layer.DrawDirtyRects();
    EXPECT_EQ(drawnAreas.size(), 2u) << "tile mode keeps no processed rectangles";
    block.Destroy();
}

TEST(PlasmaLayer, RectangleModeFollowsTheGlowAndEnds)
{
    PlasmaLayer layer;
    layer.Setup(80, 60, 100.0, 1);
    layer.drawCallbacks.Append();
    layer.drawCallbacks.current->element = recordDraw;
    Image block;
    fillByteImage(block, 3, 3, 250);
    layer.StampCopy(block, 20, 20);
    layer.StampCopy(block, 22, 21); // overlaps the first: merged
    step(layer);
    // {20, 20, 24, 24} and {22, 21, 26, 25} overlap, and the merged rectangle is their union.
    EXPECT_EQ(rectsOf(layer.processedRects), (std::vector<Rect>{{20, 20, 26, 25}}));
    drawnAreas.clear();
    layer.DrawDirtyRects();
    EXPECT_EQ(drawnAreas, (std::vector<Rect>{{20, 20, 26, 25}}));
    ASSERT_EQ(rectsOf(layer.dirtyRects).size(), 1u);
    const Rect followed = layer.dirtyRects.head->element;
    EXPECT_LE(followed.left, 19) << "the rectangle keeps a margin around the glow";

    // A stamp against the edge is kept inside the border.
    layer.StampCopy(block, -1, 40);
    step(layer);
    // The stamp's own area is {-1, 40, 3, 44}; its left edge is moved to column 1, as column 0 is
    // border and must stay 0 for the blur that reads it.
    EXPECT_EQ(layer.processedRects.tail->element, (Rect{1, 40, 3, 44}));
    for (int32_t y = 0; y < layer.intensity.height; ++y)
        ASSERT_EQ(at(layer, 0, y), 0) << y;

    // The glow dies away and its rectangles with it.
    int steps = 0;
    for (; steps < 5000 && layer.dirtyRects.head; ++steps)
        step(layer);
    EXPECT_EQ(layer.dirtyRects.head, nullptr);
    block.Destroy();
}

TEST(PlasmaLayer, RectangleModeSplitsWhereTheGlowParts)
{
    // Two rows of glow fifteen rows apart under the rising kernel, which lets nothing fall: the
    // rectangle splits between them.
    PlasmaLayer layer;
    layer.Setup(80, 60, 100.0, 2);
    Image line;
    fillByteImage(line, 20, 1, 255);
    layer.StampCopy(line, 10, 10);
    layer.StampCopy(line, 10, 25);
    Image tall;
    // Its pixels are zero, so it adds an area but no light, which joins the two rows into one
    // rectangle before the blur.
    fillByteImage(tall, 1, 17, 0);
    layer.StampCopy(tall, 10, 9); // one rectangle over both
    ASSERT_EQ(rectsOf(layer.dirtyRects).size(), 3u);
    step(layer);
    const std::vector<Rect> rects = rectsOf(layer.dirtyRects);
    // After the step rows 10 to 11 and 25 to 26 glow, and the cut falls in the dark rows between.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_LT(rects[0].bottom, rects[1].top);
    for (int i = 0; i < 50; ++i)
        step(layer);
    EXPECT_LE(rectsOf(layer.dirtyRects).size(), 4u);

    // Two rows apart, the piece split off reaches back over the empty row it was cut at.
    layer.Setup(80, 60, 100.0, 2);
    layer.StampCopy(line, 10, 10);
    layer.StampCopy(line, 10, 13);
    // Rows 11 and 14 become 10 to 11 and 13 to 14, with row 12 alone dark between them.
    step(layer);
    EXPECT_EQ(rectsOf(layer.dirtyRects).size(), 1u) << "split, and merged back";
    line.Destroy();
    tall.Destroy();
}

TEST(PlasmaLayer, TheBattlefieldLayersExist)
{
    for (PlasmaLayer* layer : {&fireLayer, &gasLayer, &fogLayer})
    {
        EXPECT_EQ(layer->intensity.pixels, nullptr);
        EXPECT_EQ(layer->stepCallbacks.head, nullptr);
    }
}

namespace {

// The tile step written out plainly: every tile visited, spreading then one blur pass.
void referenceTileStep(const PlasmaLayer& layer, std::vector<uint8_t>& p, std::vector<uint8_t>& on)
{
    const int32_t pitch = layer.intensity.pitch, columns = layer.tileColumns;
    auto lit = [&](int32_t x, int32_t y) { return p[size_t(y * pitch + x)] != 0; };
    for (int32_t r = 0; r < layer.tileRows; ++r)
        for (int32_t c = 0; c < columns; ++c)
        {
            // Tiles switched on to the right or below are still ahead in this sweep and get their
            // own turn; those above or to the left wait for the next step. Blurring starts when
            // the sweep is done, so spreading looks at the old pixels.
            if (!on[size_t(r * columns + c)])
                continue;
            const Rect& t = layer.tiles[size_t(r * columns + c)];
            bool top = false, bottom = false, left = false, right = false;
            for (int32_t x = t.left; x <= t.right; ++x)
                top |= lit(x, t.top), bottom |= lit(x, t.bottom);
            for (int32_t y = t.top; y <= t.bottom; ++y)
                left |= lit(t.left, y), right |= lit(t.right, y);
            if (r > 0 && top)
                on[size_t((r - 1) * columns + c)] = 1;
            // The - 2 keeps the last row from being switched on: with 38 rows, row 35 can light
            // 36, but 36 cannot light 37. Columns follow the same rule.
            if (r < layer.tileRows - 2 && bottom)
                on[size_t((r + 1) * columns + c)] = 1;
            if (c > 0 && left)
                on[size_t(r * columns + c - 1)] = 1;
            if (c < columns - 2 && right)
                on[size_t(r * columns + c + 1)] = 1;
        }
    for (int32_t r = 0; r < layer.tileRows; ++r)
        for (int32_t c = 0; c < columns; ++c)
        {
            if (!on[size_t(r * columns + c)])
                continue;
            const Rect& t = layer.tiles[size_t(r * columns + c)];
            int sum = 0;
            for (int32_t y = t.top; y <= t.bottom; ++y)
                for (int32_t x = t.left; x <= t.right; ++x)
                {
                    const size_t i = size_t(y * pitch + x);
                    // This is kernel 2, so the layer compared with it must be set up with that
                    // kernel. Pixels are written back at once, as later ones read them.
                    p[i] = uint8_t((p[i + size_t(pitch)] + p[i - 1] + p[i] + p[i + 1]) / 4);
                    sum += p[i];
                }
            if (sum == 0)
                on[size_t(r * columns + c)] = 0;
        }
}

} // namespace

TEST(PlasmaLayer, ScatteredGlowStepsAsEveryTileVisitedInTurn)
{
    PlasmaLayer layer;
    setUpTiled(layer, 800, 450, 2);
    std::mt19937 random{7};
    Image spot;
    fillByteImage(spot, 5, 4, 60);
    for (int i = 0; i < 12; ++i)
        layer.StampCopy(spot, int32_t(random() % 790), int32_t(random() % 440));
    // This step turns the stamps' rectangles into active tiles. The copies are taken after it so
    // that both sides start equal.
    step(layer);

    const size_t size = size_t(layer.intensity.pitch) * size_t(layer.intensity.height);
    std::vector<uint8_t> pixels(layer.intensity.pixels, layer.intensity.pixels + size);
    std::vector<uint8_t> on;
    for (int32_t r = 0; r < layer.tileRows; ++r)
        for (int32_t c = 0; c < layer.tileColumns; ++c)
            on.push_back(tileOn(layer, c, r));
    int steps = 0;
    for (; steps < 2000 && std::count(on.begin(), on.end(), 1) > 0; ++steps)
    {
        referenceTileStep(layer, pixels, on);
        // Called directly, past Update, so that one tile step is made whatever the timing.
        layer.BlurActiveTiles();
        ASSERT_EQ(0, std::memcmp(pixels.data(), layer.intensity.pixels, size)) << "step " << steps;
        for (int32_t r = 0; r < layer.tileRows; ++r)
            for (int32_t c = 0; c < layer.tileColumns; ++c)
                ASSERT_EQ(tileOn(layer, c, r), on[size_t(r * layer.tileColumns + c)])
                    << "tile " << c << ", " << r << " at step " << steps;
    }
    EXPECT_LT(steps, 2000) << "the glow dies away";
    // Guards against a field that died at once, which would have compared next to nothing.
    EXPECT_GT(steps, 10);

    // A quiet field stays as it is; a new stamp lights it again.
    layer.BlurActiveTiles();
    EXPECT_EQ(0, std::memcmp(pixels.data(), layer.intensity.pixels, size));
    layer.StampCopy(spot, 400, 200);
    step(layer);
    EXPECT_EQ(tileOn(layer, 33, 16), 1);
    spot.Destroy();
}
