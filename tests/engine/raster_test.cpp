/*
 * Exercises the integer drawing routines and compares the pixels they leave with fixed values,
 * with the same shape drawn another way, or with a plain per-pixel rule applied to a copy of the
 * buffer. The circle and dot calls take no destination, so a test must first point the global
 * RasterTarget at its own buffer and set the clip there. Rectangles and clips include their right
 * and bottom edges. Blends scale by alpha / 256 and truncate, so full alpha does not quite reach
 * the source colour, and a pixel blended twice shows up as a different value.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "engine/blit.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "tests/engine/pixeltest.h"

TEST(ColorRamp, StepsByTheCountAndNeverReachesTheEnd)
{
    uint8_t entries[1024];
    std::memset(entries, 0x77, sizeof entries);
    fillColorRamp(255, 0, entries, 0, 0, 0, 255, 255, 255);
    // The divisor is the number of entries, 256, not the 255 steps between them, so the last entry
    // is 255 x 255 / 256 = 254 and the end colour 255 is not stored.
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(entries[j * 4], j * 255 / 256) << j;
    EXPECT_EQ(entries[3], 0x77) << "byte 3 untouched";
    // With equal bounds there is one entry, and it gets the start colour. Entry 5 begins at byte
    // 20. Entry 6, at byte 24, must still hold 1530 / 256 = 5 from the first ramp.
    fillColorRamp(5, 5, entries, 9, 8, 7, 200, 200, 200);
    EXPECT_EQ(entries[20], 9);
    EXPECT_EQ(entries[24], 6 * 255 / 256) << "only entry 5 written";
}

TEST(LineStepping, VisitsThePartsPoints)
{
    using Points = std::vector<std::pair<int, int>>;
    // Collects the points in the order stepLine reports them, so the comparisons below check order
    // and repeats as well as the set of points.
    auto walk = [](int x1, int y1, int x2, int y2)
    {
        Points points;
        stepLine(x1, y1, x2, y2, [&](int x, int y) { points.push_back({x, y}); });
        return points;
    };
    // When x is the longer axis the row changes late: the line still has y = 0 at x = 2 and
    // finishes on (4, 1), not on the requested (4, 2).
    EXPECT_EQ(walk(0, 0, 4, 2), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}));
    // When y is the longer axis the column changes early, at y = 1, and the end point (2, 4) is
    // reached. The two directions are therefore not mirror images, and swapping x and y in the
    // stepping would change the pixels.
    EXPECT_EQ(walk(0, 0, 2, 4), (Points{{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}));
    // At the edge of the range the line ends on its last point.
    EXPECT_EQ(walk(INT32_MAX, INT32_MAX - 1, INT32_MAX, INT32_MAX),
              (Points{{INT32_MAX, INT32_MAX - 1}, {INT32_MAX, INT32_MAX}}));
    // The same limit in the falling direction: stepping once more after INT32_MIN would overflow,
    // so the walk has to stop on the last point before advancing.
    EXPECT_EQ(walk(INT32_MIN + 1, 0, INT32_MIN, 0), (Points{{INT32_MIN + 1, 0}, {INT32_MIN, 0}}));
}

TEST(ClipLine, RejectsOutsideAndEndsOnTheEdge)
{
    const Rect clip{10, 10, 50, 50};
    // Both ends lie left of the clip, so the result is 0 and the coordinates checked afterwards
    // still have their input values.
    int32_t x1 = 0, y1 = 20, x2 = 5, y2 = 30;
    EXPECT_EQ(clipLine(clip, x1, y1, x2, y2), 0);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y2, 30);
    x1 = 20, y1 = 20, x2 = 80, y2 = 31;
    EXPECT_EQ(clipLine(clip, x1, y1, x2, y2), 1);
    EXPECT_EQ(x2, 50);
    EXPECT_EQ(y2, 25); // 20 + 11 x 30 / 60 = 25.5, truncated
}

namespace {

// Owns a 64 x 64 buffer of one byte per pixel and makes it the global drawing target when
// constructed. The most recently constructed Target8 receives the drawing, so create one
// immediately before the calls meant for it.
struct Target8
{
    GuardedBuffer buffer{64, 64};
    Target8()
    {
        buffer.fill(0);
        RasterTarget.pixels = buffer.pixels();
        RasterTarget.pitch = 64;
        RasterTarget.width = 64;
        RasterTarget.height = 64;
        // The clip is inclusive, so 63 is the last column and row of the 64.
        RasterTarget.clip = {0, 0, 63, 63};
    }
    uint8_t at(int x, int y) { return buffer.pixels()[y * 64 + x]; }
};

} // namespace

TEST(ThickLines8, APolylineDrawsWhatItsLinesWould)
{
    std::mt19937 random(31);
    const Rect clip{2, 3, 57, 44};
    for (int round = 0; round < 200; ++round)
    {
        std::vector<Point> points(1 + random() % 8);
        // Coordinates run from -5 to 64 across and -5 to 54 down, past the clip on all four sides,
        // so segments that are inside, cut or wholly outside can all occur. The fixed seed repeats
        // the same polylines in each run.
        for (Point& p : points)
            p = {int32_t(random() % 70) - 5, int32_t(random() % 60) - 5};
        GuardedBuffer joined(64, 50), separate(64, 50);
        joined.fill(0);
        separate.fill(0);
        drawThickPolyline8(joined.pixels(), 64, clip, points.data(), int32_t(points.size()), 200);
        for (size_t i = 1; i < points.size(); ++i)
            drawThickLine8(separate.pixels(), 64, clip, points[i - 1].x, points[i - 1].y,
                           points[i].x, points[i].y, 200);
        // A line from the last point to itself completes the comparison. For a list of one point
        // the loop above draws nothing, and this call alone supplies the expected dot.
        drawThickLine8(separate.pixels(), 64, clip, points.back().x, points.back().y,
                       points.back().x, points.back().y, 200);
        joined.check();
        ASSERT_EQ(joined.contents(), separate.contents()) << "round " << round;
    }
}

TEST(ThickLines8, AFarLineIsCutToTheClip)
{
    GuardedBuffer buffer(64, 50);
    buffer.fill(0);
    // The horizontal distance here is 2^32 - 1, which does not fit in 32 signed bits. The line
    // must still fill row 20 from column 0 to column 63.
    const Point far[] = {{INT32_MIN, 20}, {INT32_MAX, 20}};
    drawThickPolyline8(buffer.pixels(), 64, {0, 0, 63, 49}, far, 2, 9);
    buffer.check();
    for (int32_t x = 0; x < 64; ++x)
        ASSERT_EQ(buffer.pixels()[20 * 64 + x], 9) << x;
    // A line of ordinary length is drawn as it is, whatever part the clip keeps.
    int32_t x1 = -100, y1 = 0, x2 = 100, y2 = 40;
    // The left end is 100 columns outside the clip, yet the coordinates stay unchanged. Moving an
    // end to the edge would round its row and could shift the pixels of the visible part.
    EXPECT_TRUE(cutFarLine({0, 0, 63, 49}, x1, y1, x2, y2));
    EXPECT_EQ(x1, -100);
    EXPECT_EQ(y2, 40);
}

TEST(Circles8, OutlinesOfRadiusZeroAndOne)
{
    Target8 t;
    drawCircle8(10, 10, 0, 9);
    EXPECT_EQ(t.at(10, 10), 9);
    drawCircle8(30, 30, 1, 5);
    // The dot drawn earlier has value 9, so counting the fives counts the radius 1 outline alone:
    // four pixels.
    int count = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            count += t.at(x, y) == 5;
    EXPECT_EQ(count, 4);
    EXPECT_EQ(t.at(30, 29), 5);
    EXPECT_EQ(t.at(29, 30), 5);
    t.buffer.check();
}

// The filled disc holds exactly the columns between the outline's leftmost and rightmost
// point of every row, for every radius, partly clipped or not.
TEST(Circles8, FilledDiscIsBoundedByTheOutline)
{
    for (int radius = 0; radius <= 30; ++radius)
    {
        Target8 outline;
        drawCircle8(32, 32, radius, 1);
        // Constructed only after the outline is drawn, because its constructor redirects
        // RasterTarget. Creating both first would send the outline into the disc's buffer.
        Target8 disc;
        fillCircle8(radius, 32, 32, 1);
        for (int y = 0; y < 64; ++y)
        {
            // A row without outline pixels keeps left = 64 and right = -1, a range that no column
            // satisfies, so the disc must be empty there too.
            int left = 64, right = -1;
            for (int x = 0; x < 64; ++x)
                if (outline.at(x, y))
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(disc.at(x, y), x >= left && x <= right ? 1 : 0)
                    << "radius " << radius << " at " << x << "," << y;
        }
        // Writing the same opaque value twice looks the same as writing it once, so the pixel
        // comparison cannot reveal a repeated row. Counting the visits to each dy does.
        std::map<int, int> visits;
        stepDiscRows(radius, [&](int dy, int) { ++visits[dy]; });
        for (const auto& [dy, n] : visits)
            ASSERT_EQ(n, 1) << "row " << dy << " of radius " << radius << " visited twice";
        disc.buffer.check();
    }
    Target8 clipped;
    // Set after construction, since the constructor resets the clip to the whole buffer. The
    // clip's farthest corner, (40, 40), is about 11.3 from the centre and so well within radius
    // 20, which means the whole 11 x 11 square must be filled.
    RasterTarget.clip = {30, 30, 40, 40};
    fillCircle8(20, 32, 32, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(clipped.at(x, y), x >= 30 && x <= 40 && y >= 30 && y <= 40 ? 3 : 0);
}

TEST(Circles8, EraseDotClearsTheFixedShape)
{
    Target8 t;
    // The background is 1 because the dot writes zeros, which would not show on a cleared buffer.
    t.buffer.fill(1);
    eraseDot8(10, 10);
    // The range is wider than the shape on every side, so a dot that grew or moved by one pixel is
    // noticed.
    for (int y = 7; y <= 13; ++y)
        for (int x = 7; x <= 13; ++x)
        {
            const int dy = y - 10;
            // The shape is five rows high with widths 2, 4, 4, 4 and 2. Its even width puts it off
            // centre: one column to the left of x = 10 and two to the right.
            const bool cleared = (dy == -2 || dy == 2)   ? (x == 10 || x == 11)
                                 : (dy >= -1 && dy <= 1) ? (x >= 9 && x <= 12)
                                                         : false;
            EXPECT_EQ(t.at(x, y), cleared ? 0 : 1) << x << "," << y;
        }
}

TEST(RasterKernels, EightBitTargetsDrawNothing)
{
    PixelFormat f8 = makeFormat(8, 0, 0, 0);
    GuardedBuffer buffer(64, 8);
    buffer.fill(0x33);
    const auto before = buffer.contents();
    fillRect(f8, buffer.pixels(), 64, 0, 0, 7, 7, 255, 255, 255);
    blendRect(f8, buffer.pixels(), 64, 0, 0, 7, 7, 255, 255, 255, 128);
    drawLine(f8, buffer.pixels(), 64, 0, 0, 7, 7, 255, 255, 255);
    const uint8_t mask = 255;
    blitMasked(buffer.pixels(), 64, f8, 0, 0, buffer.pixels(), 64, 0, 0, &mask, 1, 0, 0, 1, 1);
    // The fetch gives 0 for this format, not the 0x33 stored in the buffer.
    EXPECT_EQ(fetchPixelWrapped(buffer.pixels(), 64, f8, 8, 8, 0, 0), 0u);
    EXPECT_EQ(buffer.contents(), before);
}

TEST(RasterKernels, BlendAndFillValues)
{
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    const PixelFormat f565 = makeFormat(16, 0xF800, 0x7E0, 0x1F);
    uint32_t p = 0;
    blendPixel(f32, reinterpret_cast<uint8_t*>(&p), 4, 0, 0, 255, 255, 255, 255);
    // Each channel becomes 255 x 255 / 256 = 254, or 0xFE, and the top byte stays 0.
    EXPECT_EQ(p, 0x00FEFEFEu);
    uint16_t q = 0;
    blendPixel(f565, reinterpret_cast<uint8_t*>(&q), 2, 0, 0, 255, 255, 255, 255);
    // The scaling works on the packed channel widths: 31 x 255 / 256 = 30 for red and blue, and 63
    // x 255 / 256 = 62 for green.
    EXPECT_EQ(q, (30u << 11) | (62u << 5) | 30u);
    blendPixel(f565, reinterpret_cast<uint8_t*>(&q), 2, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(q, (30u << 11) | (62u << 5) | 30u) << "alpha 0 leaves the pixel";
    uint32_t row[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    fillRect(f32, reinterpret_cast<uint8_t*>(row), 20, 1, 0, 3, 0, 10, 20, 30);
    EXPECT_EQ(row[0], 0xFFFFFFFFu);
    EXPECT_EQ(row[1], 0x000A141Eu) << "alpha byte 0";
    EXPECT_EQ(row[4], 0xFFFFFFFFu);
}

// Filled and blended rectangles of every depth against the plain rule, over odd widths, every
// start within a vector's reach and the edge weights; pixels outside the rectangle stay.
TEST(RasterKernels, RectanglesMatchThePlainRule)
{
    std::mt19937 random(7);
    for (const NamedFormat& named : targetFormats())
    {
        const PixelFormat& f = named.format;
        const int bytes = f.bitsPerPixel / 8;
        // The rightmost column drawn is 5 + 40 - 1 = 44, so 48 pixels leave room to see writes
        // past the end. The 4 extra bytes make the pitch differ from the packed row size.
        const int32_t pitch = 48 * bytes + 4;
        for (int32_t width = 1; width <= 40; ++width)
            for (int32_t x1 = 0; x1 < 6; ++x1)
                for (int32_t a : {-1, 0, 1, 127, 128, 255})
                {
                    // An alpha of -1 selects the opaque fill, and the other values go through the
                    // blend. The rectangle covers only the middle of three rows, so a write to the
                    // wrong row shows above or below it.
                    GuardedBuffer buffer(pitch, 3);
                    buffer.fillRandom(random);
                    // Copied before drawing, so the reference starts from the same random pixels
                    // as the routine under test.
                    auto expected = buffer.contents();
                    const uint8_t r = uint8_t(random()), g = uint8_t(random()),
                                  b = uint8_t(random());
                    const uint32_t colour = packRGB(f, r, g, b);
                    const int32_t x2 = x1 + width - 1;
                    for (int32_t x = x1; x <= x2; ++x)
                    {
                        const uint32_t d = readPixel(expected, pitch, x, 1, bytes);
                        // Shifted in 64 bits because a four-byte pixel needs a shift by 32, which
                        // is undefined for a 32-bit value. Two bytes give the mask 0xFFFF, four
                        // give 0xFFFFFFFF.
                        const uint64_t keep = (uint64_t(1) << (8 * bytes)) - 1;
                        writePixel(expected, pitch, x, 1, bytes,
                                   a < 0 ? uint32_t(colour & keep)
                                         : referenceMaskedBlend(f, d, colour, a));
                    }
                    if (a < 0)
                        fillRect(f, buffer.pixels(), pitch, x1, 1, x2, 1, r, g, b);
                    else
                        blendRect(f, buffer.pixels(), pitch, x1, 1, x2, 1, r, g, b, uint8_t(a));
                    buffer.check();
                    ASSERT_EQ(buffer.contents(), expected)
                        << named.name << " width " << width << " x " << x1 << " alpha " << a;
                }
        // Long rows, at every start within a word: the long-fill path and its tails.
        for (int32_t width : {1024, 2047, 2048, 2049, 3001})
            for (int32_t x1 = 0; x1 < 4; ++x1)
            {
                // Four spare pixels let the start move from 0 to 3 and still leave at least one
                // untouched pixel after the fill.
                const int32_t longPitch = (width + 4) * bytes;
                GuardedBuffer buffer(longPitch, 1);
                buffer.fill(0x11);
                const uint32_t untouched = buffer.get(0, 0, bytes);
                const uint32_t colour = packRGB(f, 10, 220, 130);
                fillRect(f, buffer.pixels(), longPitch, x1, 0, x1 + width - 1, 0, 10, 220, 130);
                buffer.check();
                for (int32_t x = 0; x < width + 4; ++x)
                {
                    const bool inside = x >= x1 && x < x1 + width;
                    ASSERT_EQ(buffer.get(x, 0, bytes), inside ? colour : untouched)
                        << named.name << " width " << width << " from " << x1 << " at " << x;
                }
            }
        // Rows without a gap between them, filled whole, then a part of them.
        for (int32_t width : {1, 5, 13, 700, 2049})
        {
            GuardedBuffer buffer(width * bytes, 3);
            buffer.fill(0x11);
            const uint32_t colour = packRGB(f, 200, 100, 50);
            fillRect(f, buffer.pixels(), width * bytes, 0, 0, width - 1, 2, 200, 100, 50);
            fillRect(f, buffer.pixels(), width * bytes, 0, 1, width - 1, 1, 0, 0, 0);
            buffer.check();
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(buffer.get(x, y, bytes), y == 1 ? 0 : colour)
                        << named.name << " width " << width << " at " << x << ", " << y;
        }
    }
}

TEST(RasterKernels, ThickAndWideLinesBlendEachPixelOnce)
{
    PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    PixelFormat* saved = currentPixelFormat;
    // blendThickLine has no format parameter, so the format is set through this global pointer. It
    // refers to a local variable and has to be restored before the test returns. The checks here
    // are EXPECT, which carry on after a failure, while an ASSERT would return early and skip the
    // restore.
    currentPixelFormat = &f32;
    GuardedBuffer buffer(32 * 4, 24);
    buffer.fill(0);
    blendThickLine(buffer.pixels(), buffer.pitch(), 10, 10, 14, 10, 255, 255, 255, 128);
    for (int y = 8; y < 14; ++y)
        for (int x = 8; x < 18; ++x)
        {
            // The line from x = 10 to 14 covers two rows and extends one column further, to 15.
            // One blend over black gives 255 x 128 / 256 = 127, or 0x7F. Where neighbouring steps
            // overlap, a second blend would raise that to 0xBF.
            const bool inside = x >= 10 && x <= 15 && y >= 10 && y <= 11;
            EXPECT_EQ(buffer.get(x, y, 4), inside ? 0x007F7F7Fu : 0u) << x << "," << y;
        }
    const auto before = buffer.contents();
    RecentPixelRing none;
    blendWideLine(f32, buffer.pixels(), buffer.pitch(), Rect{0, 0, 31, 23}, none, 0, 0, 20, 5, 3,
                  255, 0, 0, 200);
    EXPECT_EQ(buffer.contents(), before) << "a ring without keys draws nothing";
    buffer.check();
    currentPixelFormat = saved;
}

TEST(RasterKernels, CirclesOnTheRasterTarget)
{
    GuardedBuffer buffer(40 * 4, 40);
    buffer.fill(0);
    RasterTarget.pixels = buffer.pixels();
    RasterTarget.pitch = buffer.pitch();
    RasterTarget.clip = {0, 0, 39, 39};
    RasterTarget.format = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    blendCircle(5, 5, 0, 255, 255, 255, 128);
    // The first blend gives 127, and the second adds half of the remaining 128, giving 191 or
    // 0xBF.
    EXPECT_EQ(buffer.get(5, 5, 4), 0x00BFBFBFu) << "radius 0 blends the centre twice";
    // At radius 1 the centre row is two pixels wide, columns 20 and 21, so this disc is not
    // symmetric about its centre column.
    blendFilledCircle(20, 5, 1, 255, 255, 255, 128);
    EXPECT_EQ(buffer.get(20, 5, 4), 0x007F7F7Fu);
    EXPECT_EQ(buffer.get(21, 5, 4), 0x007F7F7Fu);
    EXPECT_EQ(buffer.get(19, 5, 4), 0u);
    buffer.fill(0);
    blendFilledCircle(20, 20, 5, 255, 255, 255, 128);
    for (int y = 10; y <= 30; ++y)
        for (int x = 10; x <= 30; ++x)
        {
            const int dy = std::abs(y - 20);
            // For radius 5 the rows are 10, 8 and 6 pixels wide, each reaching one column further
            // right of x = 20 than left. From dy = 5 onwards, 99 and -1 form an empty range, so
            // nothing is drawn.
            const int left = dy <= 2 ? 16 : dy == 3 ? 17 : dy == 4 ? 18 : 99;
            const int right = dy <= 2 ? 25 : dy == 3 ? 24 : dy == 4 ? 23 : -1;
            ASSERT_EQ(buffer.get(x, y, 4), x >= left && x <= right ? 0x007F7F7Fu : 0u)
                << x << "," << y;
        }
    // No pixel of an outline is blended twice in any radius.
    for (int radius = 1; radius <= 15; ++radius)
    {
        // Cleared for each radius, because a pixel left by the previous circle would be blended
        // again and look like a double visit.
        buffer.fill(0);
        blendCircle(20, 20, radius, 255, 255, 255, 128);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const uint32_t v = buffer.get(x, y, 4);
                ASSERT_TRUE(v == 0 || v == 0x007F7F7Fu) << "radius " << radius;
            }
    }
    buffer.check();
}

TEST(Blit, AddMaskAndConvertingTiles)
{
    uint8_t target[16] = {200, 37};
    const uint8_t source[16] = {100, 0};
    // The sum saturates: 200 + 100 = 300 is stored as 255 instead of wrapping to 44. A source byte
    // of 0 leaves the 37 as it is.
    addMask8(target, 16, 0, 0, source, 16, 0, 0, 2, 1);
    EXPECT_EQ(target[0], 255);
    EXPECT_EQ(target[1], 37);

    const PixelFormat f555 = makeFormat(16, 0x7C00, 0x3E0, 0x1F);
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    const uint16_t tile[2] = {0x0000, 0x7FFF};
    uint32_t out = 0xFFFFFFFF;
    // The tile is two pixels wide and the start offset is -1, which wraps to column 1, the white
    // pixel. Its five-bit channels are only shifted up, 31 x 8 = 248 or 0xF8, without filling the
    // low bits.
    blitTiledConvert(reinterpret_cast<uint8_t*>(&out), 4, f32, 0, 0,
                     reinterpret_cast<const uint8_t*>(tile), 4, f555, 2, 1, -1, 0, 1, 1);
    EXPECT_EQ(out, 0x00F8F8F8u);
}

// Angles wrap as the table lookups do: a negative angle reads 360 - (-a mod 360), so -360 is
// entry 360 (cosine 1023), not entry 0 (1024), even where a sum with the angle is taken.
TEST(RotatedDraws, NegativeAnglesReadTheTableAsLookupsDo)
{
    // The tables must be built before the draws and before the expected steps below are read from
    // them.
    buildTrigTables();
    const int32_t w = 120, h = 90;
    auto positions = [&](int32_t angle)
    {
        std::vector<std::pair<double, double>> points;
        stepRotated(w, h, 300, 200, angle,
                    [&](int32_t, int32_t, double x, double y) { points.emplace_back(x, y); });
        return points;
    };
    // The step along a row is (cos, -sin) of the angle's entry, down a column that of the
    // angle + 270.
    const struct
    {
        int32_t angle;
        int32_t entry;
        // Here 270 is added to the angle before wrapping. For -630 the sum is -360, which reads
        // entry 360. Wrapping to 90 first and reducing 360 to 0 would read a cosine of 1024
        // instead of 1023.
        int32_t columnEntry;
    } cases[] = {{-360, 360, 270}, {-720, 360, 270}, {-90, 270, 180}, {-450, 270, 180},
                 {-1, 359, 269},   {-630, 90, 360},  {400, 40, 310},  {INT32_MIN, 232, 142}};
    for (const auto& c : cases)
    {
        const std::vector<std::pair<double, double>> p = positions(c.angle);
        EXPECT_NEAR(p[1].first - p[0].first, cosTable[c.entry] / 1024.0, 1e-9) << c.angle;
        EXPECT_NEAR(p[1].second - p[0].second, -sinTable[c.entry] / 1024.0, 1e-9) << c.angle;
        // Points arrive row by row, so index w is the first point of the second row and its
        // difference from point 0 is the step down a column.
        EXPECT_NEAR(p[w].first - p[0].first, cosTable[c.columnEntry] / 1024.0, 1e-9) << c.angle;
        EXPECT_NEAR(p[w].second - p[0].second, -sinTable[c.columnEntry] / 1024.0, 1e-9) << c.angle;
    }

    // The 8-bit draw and the depth kernels step the same way: along a row of 1024 the shorter
    // step covers one pixel less.
    const int32_t longW = 1024, longH = 4;
    const Rect clip{0, 0, 1199, 99};
    // One value throughout, so two results can differ only in which target pixels are covered.
    std::vector<uint8_t> source(size_t(longW) * longH, 7);
    auto draw8 = [&](int32_t angle)
    {
        std::vector<uint8_t> target(1200 * 100, 0);
        drawRotated8(source.data(), angle, target.data(), 1200, longW, longW, longH, 600, 50, clip);
        return target;
    };
    EXPECT_EQ(draw8(-360), draw8(-720));
    // Over 1024 pixels, entry 360 advances 1024 x 1023 / 1024 = 1023 and entry 0 a full 1024,
    // which is enough to change the covered pixels.
    EXPECT_NE(draw8(-360), draw8(0));
    const PixelFormat f32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF);
    std::vector<uint8_t> pixels(size_t(longW) * longH * 4, 9);
    auto draw32 = [&](int32_t angle)
    {
        std::vector<uint8_t> target(1200 * 100 * 4, 0);
        blitRotated(target.data(), 1200 * 4, f32, pixels.data(), longW * 4, longW, longH,
                    source.data(), longW, 0, 0, 600, 50, angle, clip);
        return target;
    };
    EXPECT_EQ(draw32(-360), draw32(-720));
    EXPECT_NE(draw32(-360), draw32(0));
}
