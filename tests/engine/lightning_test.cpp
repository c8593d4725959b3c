// Lightning bolts: the path and the order of its random draws, the turn onto the bolt's
// direction, drawing, the 5x5 glow blur and the surface's own mask.
#include "engine/lightning.h"
#include "engine/spanlist.h"
#include "tests/engine/pixeltest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns a copy, so a test can keep the path of the bolt's own frame while turnBoltPath rewrites
// bolt.points in place.
std::vector<Point> pointsOf(const LightningBolt& bolt)
{
    return {bolt.points, bolt.points + bolt.count};
}

// The path of the default shape written out plainly, with the C library generator itself:
// per segment the length (not for the first jump), a jump's sideways step, then the choice of
// the next segment.
std::vector<Point> referencePath(unsigned seed, int32_t n)
{
    // Reseeds the shared C generator, so a test must finish building its own path before it calls
    // this; otherwise both would draw from one sequence.
    std::srand(seed);
    std::vector<Point> points{{0, 0}};
    int32_t y = 0;
    int32_t sum = 0;
    bool jump = true;
    bool first = true;
    // Stops once fewer than a shortest jump of 3 remains. With n = 101 the last pass is the one
    // that brings sum to 98 or more; with n of 3 or less no segment is drawn at all.
    while (sum < n - 3)
    {
        if (jump)
        {
            // Neighbouring segments share a point, so a length of 5 advances 4. The first jump has
            // a fixed length and uses no draw; drawing one here would shift every later value.
            sum += (first ? 5 : 3 + std::rand() % 2) - 1;
            int32_t step = std::rand() % 7;
            // The step heads back towards the centre 0: y = 4 with a draw of 6 gives -2, y = -3
            // with 6 gives 3. From 0 a draw of 6 gives -6, which the clamp below holds at -5.
            if (y >= 0)
                step = -step;
            y = std::min(std::max(y + step, -5), 5);
        }
        else
        {
            // A run draws 5 to 14 and advances 4 to 13. It leaves y alone and draws no sideways
            // step.
            sum += 5 + std::rand() % 10 - 1;
        }
        first = false;
        points.push_back({sum, y});
        // Drawn after each segment, the last one included, and an even value makes the next
        // segment a jump.
        jump = std::rand() % 2 == 0;
    }
    // The end replaces the last point instead of following it, so a path too short for a segment
    // is the single point (n, 0).
    points.back() = {n, 0};
    return points;
}

bool samePoints(const std::vector<Point>& a, const std::vector<Point>& b)
{
    // Comparing the sizes first keeps b[i] in range in the loop.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// Rows are pitch bytes apart, which need not equal the width. Nothing checks x and y, so callers
// must stay inside the image.
uint8_t byteAt(const Image& image, int32_t x, int32_t y)
{
    return image.pixels[int64_t(y) * image.pitch + x];
}

} // namespace

TEST(LightningBolt, DefaultsAndReset)
{
    LightningBolt bolt;
    EXPECT_EQ(bolt.top, -5);
    EXPECT_EQ(bolt.bottom, 5);
    EXPECT_EQ(bolt.runMaximum, 15);
    EXPECT_EQ(bolt.jumpMaximum, 5);
    EXPECT_EQ(bolt.jumpYDelta, 7);
    // A marker away from the default, so that the zero read after Reset shows the palette was
    // cleared.
    bolt.palette.paletteEntries[4] = 9;
    bolt.Generate(0, 100, 0);
    EXPECT_GT(bolt.capacity, 0);
    bolt.Reset();
    EXPECT_EQ(bolt.points, nullptr);
    EXPECT_EQ(bolt.count, 0);
    EXPECT_EQ(bolt.palette.paletteEntries[4], 0);
    // Destroy goes further than Reset: the shape fields end at 0 instead of defaults such as -5
    // for top.
    bolt.Destroy();
    EXPECT_EQ(bolt.top, 0);
    EXPECT_EQ(bolt.runMinimum, 0);
}

TEST(LightningBolt, PathDrawsInTheRulesOrder)
{
    for (unsigned seed : {1u, 7u, 12345u})
    {
        LightningBolt bolt;
        seedRandom(seed);
        buildBoltPath(bolt, 101);
        EXPECT_TRUE(samePoints(pointsOf(bolt), referencePath(seed, 101))) << seed;
        // The points are written into a buffer sized beforehand, so the count must never outgrow
        // it.
        EXPECT_LE(bolt.count, bolt.capacity);
    }
}

TEST(LightningBolt, DefaultSegmentsAndBand)
{
    for (unsigned seed = 1; seed <= 60; ++seed)
    {
        LightningBolt bolt;
        seedRandom(seed);
        bolt.Generate(0, 100, 0);
        const std::vector<Point> p = pointsOf(bolt);
        ASSERT_GE(p.size(), 3u);
        EXPECT_EQ(p[0].x, 0);
        EXPECT_EQ(p[1].x, 4) << "the first jump is the longest";
        EXPECT_EQ(p.back().x, 100);
        EXPECT_EQ(p.back().y, 0);
        // Leaves out the start and the end point. The end is forced to (100, 0), so its advance
        // and y follow no segment rule.
        for (size_t i = 1; i + 1 < p.size(); ++i)
        {
            ASSERT_GE(p[i].y, -5);
            ASSERT_LE(p[i].y, 5);
            // The first jump advances 4 and may change y, so the test below would take it for a
            // run.
            if (i == 1)
                continue;
            // Jumps of 3 or 4 advance 2 or 3; runs of 5 to 14 advance 4 to 13 and keep y.
            const int32_t advance = p[i].x - p[i - 1].x;
            ASSERT_GE(advance, 2) << seed;
            ASSERT_LE(advance, 13) << seed;
            // A later jump advances 3 at most, so an advance of 4 or more can only be a run.
            if (advance >= 4)
            {
                EXPECT_EQ(p[i].y, p[i - 1].y) << seed << " point " << i;
            }
        }
    }
}

TEST(LightningBolt, JumpsNeverCrossTheCentreTheWrongWay)
{
    // From the centre or above it a jump never raises y; from below it never lowers it.
    for (int32_t from : {0, 1, -1})
        for (unsigned seed = 1; seed <= 20; ++seed)
        {
            LightningBolt bolt;
            // The path starts at y = from and its first segment is a jump, so points[1] is where a
            // single jump from that height ends. Equality is allowed because the drawn step can be
            // 0.
            bolt.startOffset = from;
            seedRandom(seed);
            buildBoltPath(bolt, 200);
            if (from >= bolt.centre)
                EXPECT_LE(bolt.points[1].y, from) << from;
            else
                EXPECT_GE(bolt.points[1].y, from) << from;
        }
}

TEST(LightningBolt, TurnedOntoItsDirection)
{
    // Points of the bolt's own frame on its axis, (d, start offset) for d from 0 to 51.
    LightningBolt bolt;
    bolt.startOffset = 3;
    // Called only to get a buffer of points; the drawn path is overwritten below. The capacity
    // check has to come before those writes.
    buildBoltPath(bolt, 51);
    ASSERT_GE(bolt.capacity, 52);
    bolt.count = 52;
    for (int32_t d = 0; d < 52; ++d)
        bolt.points[d] = {d, 3};
    // The bolt runs from (10, 0) to (10, 50). The start offset of 3 is taken off before turning,
    // so a point (d, 3) lies on the axis at distance d from the start.
    turnBoltPath(bolt, 10, 10, 50);
    // Just under a right angle: the truncation takes the last fraction.
    for (int32_t d = 1; d <= 50; ++d)
    {
        // The angle falls about a millionth of a radian short of 90 degrees. The cosine adds less
        // than 1 to x and is cut off, while 50 times the sine is a hair under 50 and becomes 49.
        EXPECT_EQ(bolt.points[d].x, 10) << d;
        EXPECT_EQ(bolt.points[d].y, d - 1) << d;
    }
    EXPECT_EQ(bolt.points[0].x, 10);
    EXPECT_EQ(bolt.points[0].y, 0);
    EXPECT_EQ(bolt.points[51].x, 10);
    EXPECT_EQ(bolt.points[51].y, 50);

    // Along the x axis they keep their places.
    for (int32_t d = 0; d < 52; ++d)
        bolt.points[d] = {d, 3};
    // At angle 0 the cosine is exactly 1, so no fraction is lost and x stays d, while y drops from
    // 3 to 0 as the start offset is removed.
    turnBoltPath(bolt, 0, 51, 0);
    for (int32_t d = 0; d < 52; ++d)
    {
        EXPECT_EQ(bolt.points[d].x, d) << d;
        EXPECT_EQ(bolt.points[d].y, 0) << d;
    }

    // Generate is the two steps from the same draws.
    bolt.Reset();
    seedRandom(5);
    bolt.Generate(10, 10, 50);
    // The same seed again, because the comparison holds only if both bolts take identical draws.
    seedRandom(5);
    LightningBolt again;
    // 51 is the distance of 50 from (10, 0) to (10, 50) plus one, as Generate counts it.
    buildBoltPath(again, 51);
    turnBoltPath(again, 10, 10, 50);
    EXPECT_TRUE(samePoints(pointsOf(bolt), pointsOf(again)));
}

TEST(LightningBolt, TurnIsTheDegreeFormula)
{
    // The turn written out directly, through degrees with both values of pi, for
    // bolts in every direction, axis-aligned ones included.
    const struct
    {
        // Each bolt starts at (x1, 0) and ends at (x2, y2); the start has no y of its own.
        int32_t x1, x2, y2;
    } ends[] = {{0, 100, 0},   {10, 10, 50},   {50, 0, 0},  {30, 30, -200},
                {0, 300, 123}, {400, 17, 260}, {5, 6, 390}, {200, -100, -45}};
    int compared = 0;
    for (const auto& e : ends)
        for (unsigned seed = 1; seed <= 40; ++seed)
        {
            LightningBolt bolt;
            // Cycles through 0, 1 and -1 so that the turn is also tried with its pivot off the
            // axis.
            bolt.startOffset = int32_t(seed % 3) - 1;
            seedRandom(seed);
            const double dx = double(e.x1) - e.x2;
            // The distance is truncated before the 1 is added: (0, 0) to (300, 123) is 324.2 long
            // and gives 325.
            buildBoltPath(bolt, int32_t(std::sqrt(dx * dx + double(e.y2) * e.y2)) + 1);
            // Must be copied before the turn, which overwrites these points.
            const std::vector<Point> own = pointsOf(bolt);
            turnBoltPath(bolt, e.x1, e.x2, e.y2);
            // This pi is slightly larger than the 3.14159 used on the way back to radians. The
            // mismatch is part of the expected result: with one value for both, a vertical bolt
            // would keep d instead of d - 1.
            const double theta = std::atan2(double(e.y2), double(e.x2 - e.x1)) * 180 / 3.1415927;
            // The last point is left out because it is set to the bolt's end, not turned.
            for (size_t i = 0; i + 1 < own.size(); ++i)
            {
                const double px = own[i].x;
                const double py = own[i].y;
                const double so = bolt.startOffset;
                // Distance and angle are taken from the pivot (0, start offset). At the pivot
                // itself both are 0, so the first point lands on (x1, 0).
                const double r = std::sqrt(px * px + (so - py) * (so - py));
                const double phi = std::atan2(py - so, px) * 180 / 3.1415927;
                const double w = (phi + theta) * 3.14159 / 180;
                // Only the offset is truncated, towards zero, and x1 is added afterwards. With x1
                // = 10 an offset of -0.5 gives 10, where truncating the sum 9.5 would give 9.
                ASSERT_EQ(bolt.points[i].x, e.x1 + int32_t(std::cos(w) * r)) << seed << " " << i;
                ASSERT_EQ(bolt.points[i].y, int32_t(std::sin(w) * r)) << seed << " " << i;
                ++compared;
            }
        }
    // Guards against the loops passing because the paths were nearly empty.
    EXPECT_GT(compared, 10000);
}

TEST(LightningBolt, AShortBoltIsOneDot)
{
    LightningBolt bolt;
    bolt.Generate(10, 12, 0); // length 2, under the jump minimum of 3
    ASSERT_EQ(bolt.count, 1);
    EXPECT_EQ(bolt.points[0].x, 12);
    EXPECT_EQ(bolt.points[0].y, 0);
    Image surface;
    fillByteImage(surface, 30, 10, 0);
    const Rect box = bolt.Draw(surface.format, surface.pixels, surface.pitch, {0, 0, 29, 9});
    // The box is the point (12, 0) widened by 1 on each side. It is not clipped to the surface,
    // hence the top of -1.
    EXPECT_EQ(box, (Rect{11, -1, 13, 1}));
    int lit = 0;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 30; ++x)
            lit += byteAt(surface, x, y) == 255;
    // One dot covers columns 12 to 13 and rows 0 to 1.
    EXPECT_EQ(lit, 4);
    EXPECT_EQ(byteAt(surface, 13, 1), 255);
    surface.Destroy();

    LightningBolt empty;
    // With no points nothing is drawn, so null pixels are accepted and the box is all zeros.
    EXPECT_EQ(empty.Draw(surface.format, nullptr, 0, {0, 0, 9, 9}), (Rect{0, 0, 0, 0}));
}

TEST(LightningBolt, WeaponFileLengthsWithoutLengthStillEnd)
{
    // A segment advances its length less 1, so a length of 1 would stand still and smaller ones
    // would go backwards. The path must reach its end regardless.
    for (int32_t length : {1, 0, -3})
    {
        LightningBolt bolt;
        bolt.runMinimum = bolt.runMaximum = length;
        bolt.jumpMinimum = bolt.jumpMaximum = length;
        seedRandom(3);
        bolt.Generate(0, 300, 40);
        EXPECT_GT(bolt.count, 1) << length;
        EXPECT_LE(bolt.count, bolt.capacity) << length;
        EXPECT_EQ(bolt.points[bolt.count - 1].x, 300);
    }
    // A band whose top lies below its bottom, and lengths drawn from reversed ranges.
    LightningBolt bolt;
    bolt.top = 4;
    bolt.bottom = -4;
    bolt.runMinimum = 9;
    bolt.runMaximum = 2;
    bolt.jumpYDelta = -3;
    seedRandom(8);
    buildBoltPath(bolt, 300);
    // The clamp applies the top first and the bottom last: any y is raised to at least 4, then cut
    // to -4. The first segment is a jump, so every point between the ends is already clamped.
    for (int32_t i = 1; i + 1 < bolt.count; ++i)
        EXPECT_EQ(bolt.points[i].y, -4) << i;
    // End points out of all range make a bolt of bounded size, drawn in bounded time.
    bolt.Reset();
    // The x distance here is 2^32 - 1, more than an int32_t holds, and the number of points must
    // still stay bounded.
    bolt.Generate(INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_LE(bolt.capacity, (1 << 16) + 1);
    Image surface;
    fillByteImage(surface, 40, 40, 0);
    bolt.Draw(surface.format, surface.pixels, surface.pitch, {0, 0, 39, 39});
    surface.Destroy();
}

TEST(LightningBolt, DrawsWhiteTwoPixelLinesInAnyFormat)
{
    LightningBolt bolt;
    seedRandom(11);
    // Generated once, outside the loop, so that every format draws the same path.
    bolt.Generate(5, 60, 20);
    for (const NamedFormat& f : targetFormats())
    {
        const int bytes = f.format.bitsPerPixel / 8;
        GuardedBuffer buffer(80 * bytes, 40);
        buffer.fill(0);
        const Rect box = bolt.Draw(f.format, buffer.pixels(), buffer.pitch(), {0, 0, 79, 39});
        buffer.check();
        const uint32_t white = packRGB(f.format, 255, 255, 255);
        EXPECT_EQ(buffer.get(5, 0, bytes), white) << f.name;
        EXPECT_EQ(buffer.get(61, 21, bytes), white) << f.name << ": the last dot is 2 x 2";
        // Starts from the box around the first dot at (5, 0), since uniting with an all-zero
        // rectangle could pull in the origin.
        Rect around{5 - 1, -1, 5 + 1, 1};
        for (const Point& p : pointsOf(bolt))
            around = uniteRects(around, {p.x - 1, p.y - 1, p.x + 1, p.y + 1});
        EXPECT_EQ(box, around) << f.name;
    }
}

TEST(Blur5x5, ASinglePixelAndACorner)
{
    Image dot;
    fillByteImage(dot, 9, 9, 0);
    dot.pixels[4 * dot.pitch + 4] = 255;
    Image out;
    // Filled with 99 so that the zeros expected outside the block must really have been written.
    fillByteImage(out, 9, 9, 99);
    const int32_t weights[25] = {0, 1, 2, 1, 0, 1, 2, 4, 2, 1, 2, 4, 8,
                                 4, 2, 1, 2, 4, 2, 1, 0, 1, 2, 1, 0};
    blur5x5(dot, out, weights);
    // Each entry is 255 * weight / 48, rounded down: weight 8 gives 42, 4 gives 21, 2 gives 10 and
    // 1 gives 5.
    const int expected[5][5] = {{0, 5, 10, 5, 0},
                                {5, 10, 21, 10, 5},
                                {10, 21, 42, 21, 10},
                                {5, 10, 21, 10, 5},
                                {0, 5, 10, 5, 0}};
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
        {
            const bool inBlock = x >= 2 && x <= 6 && y >= 2 && y <= 6;
            EXPECT_EQ(byteAt(out, x, y), inBlock ? expected[y - 2][x - 2] : 0) << x << "," << y;
        }

    // At a corner only 9 weights (24 of 48) fall inside.
    Image full;
    fillByteImage(full, 6, 5, 255);
    blur5x5(full, out, weights);
    // The divisor stays 48 although half the weight is missing: 255 * 24 / 48 = 127.5, cut to 127.
    // At (2, 2) all 25 taps fit and the full 255 remains.
    EXPECT_EQ(byteAt(out, 0, 0), 127);
    EXPECT_EQ(byteAt(out, 5, 4), 127);
    EXPECT_EQ(byteAt(out, 2, 2), 255);

    // Weights that sum past 48 stop at 255, negative sums at 0.
    int32_t heavy[25] = {};
    // The divisor does not follow the weights: 255 * 96 / 48 = 510 is held at 255, and below -48
    // gives -255, held at 0.
    heavy[12] = 96;
    blur5x5(dot, out, heavy);
    EXPECT_EQ(byteAt(out, 4, 4), 255);
    heavy[12] = -48;
    blur5x5(dot, out, heavy);
    EXPECT_EQ(byteAt(out, 4, 4), 0);
    for (Image* image : {&dot, &out, &full})
        image->Destroy();
}

TEST(Blur5x5, RepeatedPassesGoThroughAScratchCopy)
{
    Image image;
    fillByteImage(image, 20, 12, 0);
    image.pixels[5 * image.pitch + 7] = 255;
    image.pixels[6 * image.pitch + 12] = 200;
    Image expected;
    fillByteImage(expected, 20, 12, 0);
    expected.CopyFrom(image);
    // Zero passes must leave the image as it was.
    blurImageRepeatedly(image, 0);
    EXPECT_EQ(0, std::memcmp(image.pixels, expected.pixels, size_t(image.pitch) * 12));

    const int32_t weights[25] = {0, 1, 2, 1, 0, 1, 2, 4, 2, 1, 2, 4, 8,
                                 4, 2, 1, 2, 4, 2, 1, 0, 1, 2, 1, 0};
    Image scratch;
    fillByteImage(scratch, 20, 12, 0);
    for (int pass = 0; pass < 3; ++pass)
    {
        // Each pass reads neighbours from the previous result, so it needs an untouched copy;
        // blurring in place would mix in rows already blurred.
        scratch.CopyFrom(expected);
        blur5x5(scratch, expected, weights);
    }
    blurImageRepeatedly(image, 3);
    EXPECT_EQ(0, std::memcmp(image.pixels, expected.pixels, size_t(image.pitch) * 12));
    for (Image* i : {&image, &expected, &scratch})
        i->Destroy();
}

namespace {

// The glow kernel tap by tap, for what the blur must match byte for byte.
constexpr int32_t kGlow[25] = {0, 1, 2, 1, 0, 1, 2, 4, 2, 1, 2, 4, 8,
                               4, 2, 1, 2, 4, 2, 1, 0, 1, 2, 1, 0};

// Sums all 25 taps for each output pixel. Width and height limit only the output, and the result
// is packed without row padding.
std::vector<uint8_t> plainGlow(const Image& source, int32_t width, int32_t height)
{
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            int32_t sum = 0;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                {
                    const int32_t sx = x + dx, sy = y + dy;
                    // A tap outside the source adds nothing and the divisor stays 48, so edges
                    // darken. The bounds are the source's own: pixels beyond the output's width
                    // still count.
                    if (sx >= 0 && sy >= 0 && sx < source.width && sy < source.height)
                        sum += kGlow[(dy + 2) * 5 + dx + 2] * byteAt(source, sx, sy);
                }
            out[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::min(sum / 48, 255));
        }
    return out;
}

} // namespace

// Noise everywhere, scattered dots, a bolt's band, blank and solid images, at sizes narrower
// than a vector and wider, with sources larger and smaller than their destinations.
TEST(Blur5x5, GlowMatchesThePlainSumEverywhere)
{
    enum Fill
    {
        Noise,
        Dots,
        Band,
        Blank,
        Solid
    };
    struct Case
    {
        int32_t sourceWidth, sourceHeight, width, height;
        Fill fill;
    };
    const Case cases[] = {
        {1, 1, 1, 1, Solid},     {3, 7, 3, 7, Noise},      {9, 9, 9, 9, Dots},
        {31, 60, 31, 60, Band},  {37, 5, 37, 5, Noise},    {64, 40, 40, 64, Dots},
        {40, 64, 64, 40, Noise}, {101, 33, 90, 30, Band},  {50, 50, 50, 50, Blank},
        {17, 23, 17, 23, Solid}, {200, 31, 200, 31, Band},
    };
    // A fixed start value makes the noise the same on every run.
    uint32_t state = 12345;
    auto next = [&state]()
    {
        state = state * 1103515245u + 12345u;
        // Takes the upper half because the low bits of such a generator repeat after short
        // periods.
        return state >> 16;
    };
    for (const Case& c : cases)
    {
        Image source;
        fillByteImage(source, c.sourceWidth, c.sourceHeight, c.fill == Solid ? 255 : 0);
        for (int32_t y = 0; y < c.sourceHeight; ++y)
            for (int32_t x = 0; x < c.sourceWidth; ++x)
            {
                uint8_t& p = source.pixels[int64_t(y) * source.pitch + x];
                if (c.fill == Noise)
                    p = uint8_t(next());
                else if (c.fill == Dots && next() % 13 == 0)
                    p = uint8_t(128 + next() % 128);
                else if (c.fill == Band && std::abs(x - y * c.sourceWidth / c.sourceHeight) < 3)
                    p = 255;
            }
        const std::string name = std::to_string(c.sourceWidth) + "x" +
                                 std::to_string(c.sourceHeight) + " into " +
                                 std::to_string(c.width) + "x" + std::to_string(c.height);

        Image out;
        fillByteImage(out, c.width, c.height, 77);
        blur5x5(source, out, kGlow);
        // Only the area common to both images is blurred. For 64 x 40 into 40 x 64 that is 40 x
        // 40, and rows 40 to 63 must keep the 77.
        const int32_t w = std::min(c.sourceWidth, c.width), h = std::min(c.sourceHeight, c.height);
        const std::vector<uint8_t> expected = plainGlow(source, w, h);
        int mismatches = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
            {
                const uint8_t want =
                    x < w && y < h ? expected[size_t(y) * size_t(w) + size_t(x)] : 77;
                mismatches += byteAt(out, x, y) != want;
            }
        EXPECT_EQ(mismatches, 0) << name;

        // Three passes in place against three plain passes, each from the one before.
        if (c.sourceWidth == c.width && c.sourceHeight == c.height)
        {
            Image copy;
            fillByteImage(copy, c.width, c.height, 0);
            copy.CopyFrom(source);
            for (int pass = 0; pass < 3; ++pass)
            {
                // The pass is computed completely into a separate vector before any of it goes
                // back into copy.
                const std::vector<uint8_t> next = plainGlow(copy, w, h);
                // Copied row by row because the vector is packed while the image's rows are pitch
                // bytes apart.
                for (int32_t y = 0; y < h; ++y)
                    std::memcpy(copy.pixels + int64_t(y) * copy.pitch, next.data() + y * w,
                                size_t(w));
            }
            blurImageRepeatedly(source, 3);
            mismatches = 0;
            // Counts differing rows and compares only the w visible bytes, so row padding has no
            // say.
            for (int32_t y = 0; y < h; ++y)
                mismatches += std::memcmp(source.pixels + int64_t(y) * source.pitch,
                                          copy.pixels + int64_t(y) * copy.pitch, size_t(w)) != 0;
            EXPECT_EQ(mismatches, 0) << name << " in place";
            copy.Destroy();
        }
        source.Destroy();
        out.Destroy();
    }
}

TEST(LightningSurface, ShowsThroughItsOwnValues)
{
    LightningBolt bolt;
    Image surface;
    fillByteImage(surface, 16, 4, 0);
    surface.pixels[1 * surface.pitch + 3] = 180;
    PaletteBlock own;
    // The palette the surface must fall back to when it is given no bolt.
    surface.defaultPalette = &own;
    setPaletteAndSelfMask(&bolt, surface);
    EXPECT_EQ(surface.activePalette, &bolt.palette);
    EXPECT_EQ(surface.hasMask, 1);
    // The surface is its own mask, so its pixel values also decide where it shows.
    EXPECT_EQ(surface.mask, &surface);
    ASSERT_NE(surface.spanList, nullptr);
    EXPECT_EQ(surface.spanList->height, 4);
    setPaletteAndSelfMask(nullptr, surface);
    EXPECT_EQ(surface.activePalette, &own);
    ASSERT_NE(surface.spanList, nullptr) << "rebuilt";
    surface.Destroy();
}
