// Our tank as the build put it into art8.bbk: barrels along their rays, bodies inside the hit
// outline, the families whole and in order.
#include "tests/tools/bankreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the turret and tank pictures of art8.bbk by geometry. Pixel centres are moved by the
// picture's offsets and measured from the pivot (kHotX, kHotY), then compared with a ray or with
// the turned hit outline. The screen's y grows downwards, so growing angles turn clockwise. The
// fixture loads the bank once before the first test and frees it after the last; the tests share
// it and must not change it.
constexpr double kPi = 3.14159265358979;
constexpr double kHotX = 49, kHotY = 39;

// Names count from 1 with four digits while n counts from 0: turret with n = 0 is turret0001, and
// n = 359 is turret0360.
std::string numbered(const char* stem, int n)
{
    char name[40];
    std::snprintf(name, sizeof name, "%s%04d", stem, n + 1);
    return name;
}

// One byte per pixel, so this fits 8-bit pictures only.
int byteAt(const bankreader::Picture& p, int x, int y)
{
    return p.data[size_t(y * p.number("pitch") + x)];
}

// The hit outline, clockwise on the screen, turned like the tank.
constexpr double kOutline[8][2] = {{4, -10}, {11, -4},  {11, -1},  {3, 2},
                                   {-3, 2},  {-11, -1}, {-11, -4}, {-5, -10}};

// How far (x, y) lies outside the convex outline; 0 inside.
double outsideOutline(double x, double y, double degrees)
{
    const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    // Starting at 0 means a point inside gives 0, not a negative distance.
    double worst = 0;
    for (int i = 0; i < 8; ++i)
    {
        // The remainder joins the last corner back to the first and closes the outline.
        const int j = (i + 1) % 8;
        // Turns both ends of the edge about the pivot. At 90 degrees the corner (4, -10) moves to
        // (10, 4).
        const double x1 = c * kOutline[i][0] - s * kOutline[i][1];
        const double y1 = s * kOutline[i][0] + c * kOutline[i][1];
        const double x2 = c * kOutline[j][0] - s * kOutline[j][1];
        const double y2 = s * kOutline[j][0] + c * kOutline[j][1];
        // Dividing the cross product by the edge length turns it into a distance in pixels.
        const double ex = x2 - x1, ey = y2 - y1, length = std::hypot(ex, ey);
        // Inside lies to the right of each edge: cross product below 0 is outside.
        const double cross = (ex * (y - y1) - ey * (x - x1)) / length;
        // Keeps the largest distance beyond an edge. At 0 degrees the point (0, 5) lies 3 below
        // the bottom edge at y = 2, where cross is -3, so the result is 3.
        worst = std::max(worst, -cross);
    }
    return worst;
}

class TankArt : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bank = new bankreader::Bank(
            bankreader::readBank(std::string(VARDUNE_GAME_FOLDER) + "/art8.bbk"));
    }
    static void TearDownTestSuite() { delete bank; }
    static bankreader::Bank* bank;
};
bankreader::Bank* TankArt::bank = nullptr;

} // namespace

TEST_F(TankArt, EachBarrelEndsOnItsRay)
{
    ASSERT_EQ(bank->fault, "");
    for (int c = 0; c < 360; ++c)
    {
        const bankreader::Picture* p = bank->find(numbered("turret", c));
        ASSERT_NE(p, nullptr) << c;
        ASSERT_EQ(p->number("bpp"), 8);
        const double a = c * kPi / 180, dx = std::cos(a), dy = std::sin(a);
        // Solid pixels by distance along the ray and across it.
        std::vector<std::pair<double, double>> solid;
        for (int y = 0; y < p->number("height"); ++y)
            for (int x = 0; x < p->number("width"); ++x)
                if (byteAt(*p, x, y) >= 128)
                {
                    // The added 0.5 measures from the middle of the pixel instead of its corner.
                    const double px = x + p->number("xOffset") + 0.5 - kHotX;
                    const double py = y + p->number("yOffset") + 0.5 - kHotY;
                    // The first value is the distance along the ray, the second the signed
                    // distance to its side. For c = 90 the point (0, 15) becomes 15 along and 0
                    // across.
                    solid.emplace_back(px * dx + py * dy, -px * dy + py * dx);
                }
        ASSERT_FALSE(solid.empty()) << c;
        double reach = -1e9;
        for (const auto& [along, across] : solid)
            reach = std::max(reach, along);
        // The tip: the middle of the last pixel's width of the barrel.
        double acrossSum = 0;
        // The farthest pixel itself passes the test below, so count is at least 1 when it divides.
        int count = 0;
        for (const auto& [along, across] : solid)
            if (along > reach - 1)
            {
                acrossSum += across;
                ++count;
            }
        // Signed distances cancel, so a tip with pixels at -1 and 1 is centred and gives 0.
        const double offRay = std::fabs(acrossSum / count);
        SCOPED_TRACE(c);
        EXPECT_NEAR(reach, 15, 1.5);
        EXPECT_LE(offRay, 1.5);
    }
}

TEST_F(TankArt, EachBodyLiesInsideItsHitOutline)
{
    ASSERT_EQ(bank->fault, "");
    // The 72 pictures are 5 degrees apart and make a full turn: n = 18 is graytank0019 at 90
    // degrees.
    for (int n = 0; n < 72; ++n)
    {
        SCOPED_TRACE(n);
        const bankreader::Picture* body = bank->find(numbered("graytank", n));
        const bankreader::Picture* mask = bank->find("mask_" + numbered("graytank", n));
        const bankreader::Picture* glow = bank->find(numbered("blacktank", n));
        ASSERT_NE(body, nullptr);
        ASSERT_NE(mask, nullptr);
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(mask->number("width"), body->number("width"));
        EXPECT_EQ(mask->number("xOffset"), body->number("xOffset"));
        int covered = 0;
        for (int y = 0; y < mask->number("height"); ++y)
            for (int x = 0; x < mask->number("width"); ++x)
            {
                if (byteAt(*mask, x, y) == 0)
                    continue;
                ++covered;
                const double px = x + mask->number("xOffset") + 0.5 - kHotX;
                const double py = y + mask->number("yOffset") + 0.5 - kHotY;
                // The mask may stick out by up to one pixel, measured at pixel centres.
                ASSERT_LE(outsideOutline(px, py, 5.0 * n), 1.0) << x << ", " << y;
            }
        // Without this an empty mask would pass, having no pixel outside the outline.
        EXPECT_GT(covered, 150);
    }
    // The masks come after every picture they shape.
    size_t lastBody = 0, firstMask = bank->pictures.size();
    // lastBody ends at the highest body index and firstMask at the lowest mask index, so one
    // comparison settles the order of them all.
    for (size_t i = 0; i < bank->pictures.size(); ++i)
    {
        const std::string name = bank->pictures[i].name();
        if (name.rfind("mask_graytank", 0) == 0)
            firstMask = std::min(firstMask, i);
        else if (name.rfind("graytank", 0) == 0 || name.rfind("blacktank", 0) == 0)
            lastBody = i;
    }
    EXPECT_LT(lastBody, firstMask);
}
