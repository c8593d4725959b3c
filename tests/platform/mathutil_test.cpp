/*
 * Pins down exact results of the platform's arithmetic, geometry, random-number and string
 * helpers. Most tests walk a table of inputs and expected outputs, so a new case is usually one
 * more row. The values favour edges: truncation towards zero, inclusive borders, 32-bit limits,
 * NaN, null and empty input. Order matters where helpers keep state: the trigonometry tables are
 * built before lookups, and each random stream is seeded before its draws are compared.
 */
#include "platform/mathutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

TEST(TrigTables, ScaledLookupsTruncate)
{
    buildTrigTables();
    const struct
    {
        // The result is b times a table entry, divided by 1024. The largest entry is 1023, so a
        // full-scale lookup falls just short of b: 450 degrees is 90 after one turn, and 1000 x
        // 1023 / 1024 gives 999.
        int angle, b;
        int sin, cos;
    } cases[] = {
        {30, 100, 49, 86},                            // 100 x 511 / 1024, 100 x 886 / 1024
        {180, 10, 0, -9},                             // cos[180] is -1023: towards zero, not down
        {-90, 1024, -1023, 0}, {-360, 1024, 0, 1023}, // a negative whole turn reads entry 360
        {450, 1000, 999, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scaledSin(c.angle, c.b), c.sin) << c.angle;
        EXPECT_EQ(scaledCos(c.angle, c.b), c.cos) << c.angle;
    }
}

TEST(Matrix4, ComposesOnTheRightForRowVectors)
{
    Matrix4 m = Matrix4::Identity();
    // Each call is applied after those already in the matrix, so the point turns first and moves
    // second. With the two calls swapped, (1, 0, 0) would become (11, 20, 30) and then turn to
    // (20, -11, 30).
    m.RotateZ(M_PI / 2);
    m.Translate(10, 20, 30);
    // (1, 0, 0): rotated about z by a quarter turn with these rows it lands on (0, -1, 0), then
    // it is moved.
    Vector3 out;
    const double w = Matrix4::TransformPoint(m, {1, 0, 0}, out);
    // M_PI / 2 is not exactly a quarter turn, so its cosine is a tiny non-zero number and the
    // coordinates need a tolerance.
    EXPECT_NEAR(out.x, 10, 1e-12);
    EXPECT_NEAR(out.y, 19, 1e-12);
    EXPECT_NEAR(out.z, 30, 1e-12);
    EXPECT_DOUBLE_EQ(w, 1.0);

    Matrix4 s = Matrix4::Identity();
    s.Scale(2, 3, 4);
    s.RotateY(M_PI / 2); // (x, y, z) -> (-z, y, x) after scaling
    // Scaling turns (1, 1, 1) into (2, 3, 4), and the rotation then gives (-4, 3, 2). Unequal
    // factors make a swapped axis or a swapped order visible.
    Matrix4::TransformPoint(s, {1, 1, 1}, out);
    EXPECT_NEAR(out.x, -4, 1e-12);
    EXPECT_NEAR(out.y, 3, 1e-12);
    EXPECT_NEAR(out.z, 2, 1e-12);

    // No division by w: a matrix with a projective column returns it untouched.
    Matrix4 p = Matrix4::Identity();
    // The fourth column feeds w: for z = 4 it is 4 x 0.5 + 1 = 3. A division by w would have left
    // z at 4 / 3 instead of 4.
    p.m[2][3] = 0.5;
    EXPECT_DOUBLE_EQ(Matrix4::TransformPoint(p, {1, 2, 4}, out), 3.0);
    EXPECT_DOUBLE_EQ(out.z, 4.0);
}

TEST(Matrix4, MultiplyIsRowByColumn)
{
    Matrix4 a, b, r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            a.m[i][j] = i * 4 + j;
            // b has 2 on the diagonal and 1 in the rest of column 0. It is not symmetric, so a x b
            // and b x a differ: entry [1][0] is 4 x 2 + 5 + 6 + 7 = 26 one way and 8 the other.
            b.m[i][j] = (i == j) ? 2 : (j == 0 ? 1 : 0);
        }
    r.m[0][0] = 99; // cleared first
    Matrix4::Multiply(r, a, b);
    for (int i = 0; i < 4; ++i)
    {
        const double rowSum = a.m[i][0] + a.m[i][1] + a.m[i][2] + a.m[i][3];
        // For row 0 this is 0 x 2 + 1 + 2 + 3 = 6; adding onto the old content of r would give
        // 105.
        EXPECT_DOUBLE_EQ(r.m[i][0], a.m[i][0] * 2 + rowSum - a.m[i][0]);
        for (int j = 1; j < 4; ++j)
            EXPECT_DOUBLE_EQ(r.m[i][j], 2 * a.m[i][j]);
    }
}

TEST(ClipBlitRect, EveryEdge)
{
    // Right and bottom are the last pixels inside, so this clip is 800 by 450.
    const Rect clip{0, 0, 799, 449};
    const struct
    {
        int x, y, w, h;
        // What is cut from the left or top moves into the source offset and comes off the size.
        // With x = -3 and w = 10, drawing starts at 0, reads from source column 3 and is 7 wide. A
        // cut on the right or bottom changes the size only.
        int result, outX, outY, srcX, srcY, outW, outH;
    } cases[] = {
        {-3, 5, 10, 10, 1, 0, 5, 3, 0, 7, 10},       // left
        {5, -4, 10, 10, 1, 5, 0, 0, 4, 10, 6},       // top
        {795, 445, 10, 10, 1, 795, 445, 0, 0, 5, 5}, // right and bottom
        {-5, -5, 900, 500, 1, 0, 0, 5, 5, 800, 450}, // larger than the clip on every side
        {100, 100, 10, 10, 1, 100, 100, 0, 0, 10, 10},
        {-9, 0, 10, 10, 1, 0, 0, 9, 0, 1, 10}, // one column left
        {799, 449, 1, 1, 1, 799, 449, 0, 0, 1, 1},
        {100, 100, 0, 10, 0, 100, 100, 0, 0, 0, 10}, // empty: position stored, result 0
    };
    for (const auto& c : cases)
    {
        // The marker value -77 is none of the expected results, so an output that was not written
        // shows up.
        int outX = -77, outY = -77, srcX = -77, srcY = -77, outW = -77, outH = -77;
        EXPECT_EQ(clipBlitRect(c.x, c.y, c.w, c.h, clip, outX, outY, srcX, srcY, outW, outH),
                  c.result)
            << c.x << "," << c.y;
        EXPECT_EQ(outX, c.outX) << c.x << "," << c.y;
        EXPECT_EQ(outY, c.outY) << c.x << "," << c.y;
        EXPECT_EQ(srcX, c.srcX) << c.x << "," << c.y;
        EXPECT_EQ(srcY, c.srcY) << c.x << "," << c.y;
        EXPECT_EQ(outW, c.outW) << c.x << "," << c.y;
        EXPECT_EQ(outH, c.outH) << c.x << "," << c.y;
    }
    // Wholly outside on each side: nothing touched.
    const int outside[][4] = {{800, 0, 10, 10},
                              {-10, 0, 10, 10},
                              {0, 450, 10, 10},
                              {0, -10, 10, 10},
                              {2147483640, 0, 100, 10}};
    // The first four rows miss the clip by exactly one pixel. In the last row x + w is 2147483740,
    // past the 32-bit maximum of 2147483647; a wrapped sum would be negative, yet the answer must
    // still be "outside".
    for (const auto& o : outside)
    {
        int outX = -77, outY = -77, srcX = -77, srcY = -77, outW = -77, outH = -77;
        EXPECT_EQ(clipBlitRect(o[0], o[1], o[2], o[3], clip, outX, outY, srcX, srcY, outW, outH),
                  0);
        // The sum stays at -462 when the six outputs keep their marker, unlike the empty rectangle
        // above, whose position is stored although the result is 0.
        EXPECT_EQ(outX + outY + srcX + srcY + outW + outH, -77 * 6) << o[0] << "," << o[1];
    }
}

TEST(Rects, OverlapCountsSharedEdges)
{
    const struct
    {
        Rect a, b;
        bool overlap;
    } cases[] = {
        {{0, 0, 9, 9}, {10, 0, 19, 9}, true},  // sharing an edge line
        {{0, 0, 9, 9}, {11, 0, 20, 9}, false}, // a one-pixel gap
        {{0, 0, 9, 9}, {0, 10, 9, 19}, true},     {{0, 0, 9, 9}, {0, 11, 9, 20}, false},
        {{0, 0, 99, 99}, {40, 40, 49, 49}, true}, // one inside the other
        {{40, 40, 49, 49}, {0, 0, 99, 99}, true}, {{0, 0, 9, 9}, {30, 30, 39, 39}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rectsOverlap(c.a, c.b), c.overlap)
            << c.a.left << "," << c.a.top << " / " << c.b.left << "," << c.b.top;

    // The intersection takes the larger left and top and the smaller right and bottom. Rectangles
    // that are apart therefore give an inverted one, left 20 and right 9, instead of zeros, and
    // code using the result has to expect left > right.
    const Rect apart = intersectRects({0, 0, 9, 9}, {20, 20, 29, 29});
    EXPECT_EQ(apart.left, 20);
    EXPECT_EQ(apart.top, 20);
    EXPECT_EQ(apart.right, 9);
    EXPECT_EQ(apart.bottom, 9);
    const Rect inside = intersectRects({0, 0, 49, 29}, {10, -5, 99, 19});
    EXPECT_EQ(inside.left, 10);
    EXPECT_EQ(inside.top, 0);
    EXPECT_EQ(inside.right, 49);
    EXPECT_EQ(inside.bottom, 19);
    // The union takes the smaller left and top and the larger right and bottom, here min(0, -3),
    // min(5, 7), max(9, 4) and max(9, 20).
    EXPECT_EQ(uniteRects({0, 5, 9, 9}, {-3, 7, 4, 20}), (Rect{-3, 5, 9, 20}));
}

TEST(Narrowing, TruncatesAndStaysInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double in;
        // Converting a double outside the int32_t range, or NaN, with a plain cast is undefined in
        // C++, so those inputs have fixed results. 2147483646.5 is still in range and must be
        // truncated, not clamped.
        int32_t out;
    } cases[] = {
        {2.9, 2},         {-2.9, -2},        {1e12, INT32_MAX}, {-1e12, INT32_MIN},
        {inf, INT32_MAX}, {-inf, INT32_MIN}, {std::nan(""), 0}, {2147483646.5, INT32_MAX - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(truncateToInt32(c.in), c.out) << c.in;
    // The low 32 bits of 2^40 are all zero, so simple narrowing would give 0 here.
    EXPECT_EQ(clampToInt32(int64_t(1) << 40), INT32_MAX);
    EXPECT_EQ(clampToInt32(-(int64_t(1) << 40)), INT32_MIN);
    EXPECT_EQ(clampToInt32(-7), -7);
}

TEST(Angles, WrapAngle360)
{
    const struct
    {
        // Whole turns are removed and the result lies in [0, 360): -1000.25 + 3 x 360 = 79.75, and
        // 1000000.5 - 2777 x 360 = 280.5.
        double in, out;
    } cases[] = {{-30.5, 329.5},   {720, 0},          {-360, 0},         {-720, 0},
                 {359.75, 359.75}, {-1000.25, 79.75}, {1e6 + 0.5, 280.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(wrapAngle360(c.in), c.out) << c.in;
    // Minus zero compares equal to zero, so the table above cannot notice it; the sign bit has to
    // be checked separately.
    EXPECT_FALSE(std::signbit(wrapAngle360(-720)));
    // A huge or infinite negative angle ends (no endless adding of 360).
    const double huge = wrapAngle360(-1e300);
    // At this size adding 360 does not change the double at all, so only the range of the result
    // is checked.
    EXPECT_TRUE(huge >= 0 && huge < 360);
    EXPECT_TRUE(std::isnan(wrapAngle360(-std::numeric_limits<double>::infinity())));
}

// The effects keep the C library's sequence: the draws after seedRandom(s) are rand()'s after
// srand(s), for seed 0 (taken as 1) and large seeds too.
TEST(RandomInt, DrawsTheCLibrarySequence)
{
    for (const uint32_t seed : {0u, 1u, 7u, 12345u, 0xFFFFFFFFu})
    {
        seedRandom(seed);
        std::srand(seed);
        for (int i = 0; i < 300; ++i)
        {
            // The limit grows from 1 to 2367782, so the comparison covers far more of each draw
            // than a small limit would. At limit 1 both results are 0, but a draw must still be
            // used up or the sequences drift apart.
            const int32_t n = 1 + i * 7919;
            ASSERT_EQ(randomInt(n), int32_t(std::rand() % n)) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(RandomInt, StaysInRange)
{
    seedRandom(7);
    // A limit of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(randomInt(0), 0);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(randomInt(1), 0);
        const int r = randomInt(6);
        EXPECT_TRUE(r >= 0 && r < 6) << r;
        const int n = randomInt(-6); // |n| - 1 at most, never negative
        EXPECT_TRUE(n >= 0 && n < 6) << n;
    }
}

// The computer's stream repeats from its seed whatever the effects stream draws in between.
TEST(ComputerRandom, RepeatsFromItsSeedAndIgnoresTheEffectsStream)
{
    EXPECT_EQ(computerRandomInt(0), 0);
    seedComputerRandom(42);
    int32_t first[64];
    for (int32_t& value : first)
        value = computerRandomInt(70);
    seedComputerRandom(42);
    seedRandom(5);
    int32_t spread[70] = {};
    for (const int32_t value : first)
    {
        // This draw sits between two draws of the computer's stream. If the two shared state, the
        // next value would no longer match the first run.
        randomInt(1000);
        const int32_t again = computerRandomInt(70);
        EXPECT_EQ(again, value);
        ASSERT_TRUE(again >= 0 && again < 70) << again;
        ++spread[again];
    }
    int32_t distinct = 0;
    for (const int32_t count : spread)
        distinct += count > 0;
    // 64 even draws from 70 values hit about 42 different ones on average, so 30 leaves a wide
    // margin.
    EXPECT_GT(distinct, 30); // not stuck on a few values
    for (int i = 0; i < 200; ++i)
    {
        const int32_t n = computerRandomInt(-6);
        EXPECT_TRUE(n >= 0 && n < 6) << n;
    }
    seedComputerRandom(43);
    int32_t same = 0;
    for (const int32_t value : first)
        same += computerRandomInt(70) == value;
    // Unrelated sequences agree in about one of the 64 places by chance; 16 allows for luck and
    // still catches a seed that has no effect.
    EXPECT_LT(same, 16); // another seed, another sequence
}

TEST(PointInConvexPolygon, InsideBorderAndOutside)
{
    // Clockwise on a screen with y downwards.
    const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The border counts as inside: (10, 5) lies on the right edge and passes, (11, 5) does not.
    const struct
    {
        Point p;
        bool inside;
    } cases[] = {{{5, 5}, true},   {{0, 0}, true},   {{10, 5}, true}, {{11, 5}, false},
                 {{5, -1}, false}, {{-1, 5}, false}, {{5, 11}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(pointInConvexPolygon(c.p, square, 4), c.inside) << c.p.x << "," << c.p.y;
    // With no edges there is nothing a point could be outside of, so the answer is true.
    EXPECT_TRUE(pointInConvexPolygon({500, 500}, square, 0));
}

TEST(DistanceToSegment, EndsLineAndZeroLength)
{
    const struct
    {
        int ax, ay, bx, by, px, py;
        // Distances come out as whole numbers, which is why they can be compared exactly. For the
        // (3, 3) segment the true distance would be about 1.41.
        double distance;
    } cases[] = {
        {0, 0, 10, 0, 5, 5, 5},   // beside the segment
        {0, 0, 10, 0, 13, 4, 5},  // beyond B
        {0, 0, 10, 0, -3, -4, 5}, // before A
        {0, 0, 10, 0, 5, -7, 7},  // the other side: still positive
        {0, 0, 3, 3, 0, 2, 1},    // 6 / 4 truncated (len 4.24 truncated to 4)
        {4, 4, 4, 4, 7, 8, 5},    // a point, not a division by zero
        {4, 4, 4, 4, 4, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(distanceToSegment(c.ax, c.ay, c.bx, c.by, c.px, c.py), c.distance)
            << c.px << "," << c.py;
}

TEST(GetFileExtension, FromTheLastDotOfTheName)
{
    const struct
    {
        const char* path;
        // The dot is kept and so is the case of the letters. A slash, backslash or colon starts a
        // new name, so a dot in a directory name does not count.
        const char* extension;
    } cases[] = {
        {"log.txt", ".txt"}, {"a.b.wep", ".wep"},       {"weap.data\\big", ""}, {"weap.d/big", ""},
        {"c:name", ""},      {".cfg", ".cfg"},          {"plain", ""},          {"", ""},
        {"trailing.", "."},  {"sfx\\Boom.WAV", ".WAV"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(getFileExtension(c.path), c.extension) << c.path;
    EXPECT_STREQ(getFileExtension(nullptr), "");

    // An extension longer than the buffer is cut, not written past it.
    const std::string longName = "x." + std::string(2000, 'e');
    const char* cut = getFileExtension(longName.c_str());
    // The dot, kExtensionBufferSize - 2 letters and the terminating zero fill the buffer exactly.
    EXPECT_EQ(std::string(cut), "." + std::string(kExtensionBufferSize - 2, 'e'));
}

TEST(CaseConversion, OnlyAsciiLetters)
{
    // The characters @, [, ` and { stand directly beside the letter ranges, so a bound that is off
    // by one would change them. \xE9 is negative where char is signed and must pass through
    // untouched.
    char text[] = "Abc-XYZ 09_z@[`{\xE9";
    EXPECT_EQ(toUpperInPlace(text), 1);
    EXPECT_STREQ(text, "ABC-XYZ 09_Z@[`{\xE9");
    // The text is already in upper case here, so the result is lower case throughout, not the
    // original mix.
    EXPECT_EQ(toLowerInPlace(text), 1);
    EXPECT_STREQ(text, "abc-xyz 09_z@[`{\xE9");
    EXPECT_EQ(toUpperInPlace(nullptr), 0);
    EXPECT_EQ(toLowerInPlace(nullptr), 0);
}
