// Tanks on hand-laid dirt: settling, sliding, dropping, flight, driving, damage, the hit test,
// the barrel's geometry, the list and the sync lines.
#include "src/battle/common.h"
#include "src/battle/tank.h"

#include "platform/mathutil.h"
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/battle/synclog.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponcatalogue.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.1415927;
constexpr int32_t kTurretRow = 3;

// The slope as an angle. The cases divide by a run of 9: a rise of 15 gives about 59.04 degrees
// and a rise of 16 about 60.64, so the angles of the slope that holds and the one that slides lie
// on either side of 60.
double slopeDegrees(double rise, double run)
{
    return std::atan2(rise / run, 1.0) * 180.0 / kPi;
}

// Rounds towards minus infinity, where plain division rounds towards zero: floorDiv(-15, 8) is -2,
// but -15 / 8 is -1. The slope thus keeps its pattern on both sides of column 400. b has to be
// positive.
int32_t floorDiv(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct Award
{
    int32_t points;
    int32_t tank;
};
// The hooks set in SetUp capture nothing, so what they record has to go into file-wide lists.
std::vector<Award> awards;
std::vector<std::vector<int32_t>> restored;

// Runs tanks on bare dirt with both logs off and the turret option at 0. The award and restore
// hooks are replaced by recorders, so tests see what a tank asks for without scores or the
// playfield being changed, and TearDown puts the real functions back.
class TankTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        freeAllTanks();
        currentTankIndex = 0;
        gameConfig.logTxt = 0;
        gameConfig.syncLogTxt = 0;
        gameOptionRows[kTurretRow].value = 0;
        awards.clear();
        restored.clear();
        tankAwardHitPoints = [](int32_t points, int32_t tank) { awards.push_back({points, tank}); };
        tankRestorePlayfield = [](int32_t x, int32_t w, int32_t y, int32_t h) {
            restored.push_back({x, w, y, h});
        };
    }
    void TearDown() override
    {
        closeSyncLogs();
        freeAllTanks();
        tankAwardHitPoints = awardHitPoints;
        tankRestorePlayfield = restorePlayfieldRect;
        gameConfig = GameConfig{};
        gameOptionRows[kTurretRow].value = 0;
        EmptyFieldTest::TearDown();
    }

    // Dirt from row surface(c) down in every column.
    void surface(const std::function<int32_t(int32_t)>& row)
    {
        // Row 450 stands for a column without dirt, as the filled part ends at row 449.
        for (int32_t c = 0; c < 800; ++c)
            fill(c, std::clamp(row(c), 0, 450), c, 449, kGeneratedDirt);
    }
    void flat(int32_t row)
    {
        surface([row](int32_t) { return row; });
    }
    // A tank whose first settle check comes with its first step, the next every fifth.
    Tank& tankAt(double x, double y)
    {
        Tank& tank = *addTank();
        tank.x = x;
        tank.y = y;
        // A settle check is due once the timer reaches 0.02 seconds. One step of 0.004 takes
        // 0.0199 past it, so checks fall in steps 1, 6 and 11, which are the step counts used in
        // the cases below.
        tank.m_settleTimer = 0.0199;
        return tank;
    }
    static void run(Tank& tank, int steps)
    {
        for (int n = 0; n < steps; ++n)
            tank.Update(0.004);
    }
};

// One row of the settling table. The parts are used in the order lay, placing, after, steps, so
// dirt from after can cover a tank that already stands.
struct MotionCase
{
    const char* name;
    std::function<void()> lay;   // the dirt
    std::function<void()> after; // more dirt once the tank stands
    double x, y;
    bool place; // stand on the ground at column x first
    int steps;
    double endX, endY;
    int32_t mode, sliding, slidefall;
    double angle;
};

int32_t steep(int32_t c)
{
    // Two rows down per column, which makes 16 rows over 8 columns; the surface is at row 300 in
    // column 400.
    return 300 + 2 * (c - 400);
}

} // namespace

TEST_F(TankTest, SettleChecksSlideDropAndHold)
{
    const double a15 = slopeDegrees(15, 9), a16 = slopeDegrees(16, 9);
    const auto slope15 = [this]()
    { surface([](int32_t c) { return 300 + floorDiv(15 * (c - 400), 8); }); };
    const auto slope16 = [this]() { surface(steep); };
    // The steep slope shows the rhythm. The first check slides the tank to column 401 and lowers
    // it one row to 301, while the ground there is at 302. The second check lands it at 302, and
    // the third slides it on to 402 and row 303. A gap of seven rows is closed row by row in the
    // same way, but eight rows turn the drop into a throw.
    const std::vector<MotionCase> cases = {
        {"flat ground stays",
         [this]() { flat(300); },
         {},
         400,
         300,
         true,
         11,
         400,
         300,
         1,
         0,
         0,
         0},
        {"15 rows over 8 columns stays", slope15, {}, 400, 0, true, 11, 400, 300, 1, 0, 0, a15},
        {"16 rows slides and drops", slope16, {}, 400, 0, true, 1, 401, 301, 1, 1, 1, a16},
        {"then lands on the next row", slope16, {}, 400, 0, true, 6, 401, 302, 1, 0, 0, a16},
        {"a column per two checks", slope16, {}, 400, 0, true, 11, 402, 303, 1, 1, 1, a16},
        {"rising to the right slides left",
         [this]() { surface([](int32_t c) { return 300 - 2 * (c - 400); }); },
         {},
         400,
         0,
         true,
         1,
         399,
         301,
         1,
         1,
         1,
         360 - std::trunc(a16 * 100) / 100},
        {"held by four rows and the next column", slope16,
         [this]()
         {
             // Neither part is enough alone: the next case lays the same four rows without the
             // pixel in column 401, and there the tank slides.
             fill(400, 296, 400, 299, kGeneratedDirt);
             mask(401, 298) = kGeneratedDirt;
         },
         400, 0, true, 11, 400, 300, 1, 0, 0, a16},
        {"four rows alone do not hold", slope16,
         [this]() { fill(400, 296, 400, 299, kGeneratedDirt); }, 400, 0, true, 1, 401, 301, 1, 1, 1,
         a16},
        {"covered does not slide", slope16, [this]() { mask(402, 298) = kGeneratedDirt; }, 400, 0,
         true, 11, 400, 300, 1, 0, 0, a16},
        {"column 17 does not slide",
         [this]() { surface([](int32_t c) { return 300 + 2 * (c - 17); }); },
         {},
         17,
         0,
         true,
         11,
         17,
         300,
         1,
         0,
         0,
         a16},
        {"column 18 slides",
         [this]() { surface([](int32_t c) { return 300 + 2 * (c - 18); }); },
         {},
         18,
         0,
         true,
         1,
         19,
         301,
         1,
         1,
         1,
         a16},
        {"7-row gap descends row by row",
         [this]() { flat(300); },
         {},
         400,
         293,
         false,
         1,
         400,
         294,
         1,
         0,
         1,
         0},
        {"7-row gap, two checks",
         [this]() { flat(300); },
         {},
         400,
         293,
         false,
         6,
         400,
         295,
         1,
         0,
         1,
         0},
        {"8-row gap throws", [this]() { flat(300); }, {}, 400, 292, false, 1, 400, 293, 2, 0, 1, 0},
        {"buried stays", [this]() { flat(300); }, {}, 400, 350, false, 11, 400, 350, 1, 0, 0, 0},
    };
    for (const MotionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        makeField(0);
        freeAllTanks();
        c.lay();
        Tank& tank = tankAt(c.x, c.y);
        if (c.place)
        {
            tank.PlaceAtColumn(int32_t(c.x));
            // Set again after placing, so that the first check still falls in the first step.
            tank.m_settleTimer = 0.0199;
        }
        if (c.after)
            c.after();
        run(tank, c.steps);
        EXPECT_EQ(tank.x, c.endX);
        EXPECT_EQ(tank.y, c.endY);
        EXPECT_EQ(tank.mode, c.mode);
        EXPECT_EQ(tank.sliding, c.sliding);
        EXPECT_EQ(tank.slidefall, c.slidefall);
        EXPECT_NEAR(tank.m_bodyAngle, c.angle, 1e-3);
    }
}

TEST_F(TankTest, FlightBouncesOffWallsRestsAtTheBottomAndLands)
{
    struct Flight
    {
        const char* name;
        bool ground;
        double x, y, angle, magnitude;
        int steps;
        double endX, endY, endVx;
        int32_t mode;
    };
    // The gain in downward speed per step, 0.0216. A step moves the tank by 0.2 of its velocity,
    // hence the 0.2 * g in the expected rows.
    const double g = 5.4 * 0.004;
    const double vy = tableSin(90) * 20.0;
    // Throw itself already moves the tank by one whole velocity. At the left wall, 20 becomes 10,
    // the step makes it 8, and the tank is put back at column 15 with vx reversed. In the deep
    // landing, 290 becomes 310 and then about 314.0; a whole velocity of 20.02 back leaves it near
    // 293.98.
    const std::vector<Flight> cases = {
        {"left wall keeps |vx|", false, 20, 100, 180, 10, 1, 15, 100 + 0.2 * g,
         -10.0 * tableCos(180), 2},
        {"right wall keeps |vx|", false, 780, 100, 0, 10, 1, 785, 100 + 0.2 * g,
         -10.0 * tableCos(0), 2},
        {"bottom row", false, 400, 448, 90, 5, 1, 400, 449, 0, 1},
        // About 310 after the throw, 314 after the step, deep in dirt: back a whole velocity.
        {"deep landing steps back", true, 400, 290, 90, 20, 1, 400,
         290 + vy + 0.2 * (vy + g) - (vy + g), 0, 1},
        {"shallow landing stands on the ground", true, 400, 298, 90, 1, 10, 400, 300, 0, 1},
    };
    for (const Flight& c : cases)
    {
        SCOPED_TRACE(c.name);
        makeField(0);
        freeAllTanks();
        if (c.ground)
            flat(300);
        Tank& tank = tankAt(c.x, c.y);
        tank.Throw(c.angle, c.magnitude);
        EXPECT_EQ(tank.mode, TANK_THROWN);
        run(tank, c.steps);
        EXPECT_EQ(tank.x, c.endX);
        EXPECT_NEAR(tank.y, c.endY, 1e-9);
        EXPECT_EQ(tank.m_vx, c.endVx);
        EXPECT_EQ(tank.mode, c.mode);
    }
}

TEST_F(TankTest, NonFiniteThrowsBecomeDropsThatLand)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    gameConfig.logTxt = 1;
    for (auto [angle, magnitude] : {std::pair{nan, 5.0}, {45.0, inf}, {-inf, nan}})
    {
        makeField(0);
        freeAllTanks();
        flat(300);
        Tank& tank = tankAt(400, 280);
        tank.Throw(angle, magnitude);
        // The limit of 2000 steps is eight seconds of flight. A position that had become nan would
        // never meet the ground, so the loop needs an end of its own.
        for (int n = 0; n < 2000 && tank.mode == TANK_THROWN; ++n)
            tank.Update(0.004);
        EXPECT_EQ(tank.mode, TANK_RESTING);
        // The column is unchanged, so nothing of the bad angle or magnitude went into vx; the tank
        // falls from row 280 straight to the ground.
        EXPECT_EQ(tank.x, 400);
        EXPECT_EQ(tank.y, 300);
    }
}

TEST_F(TankTest, DrivesOverGentleGroundOnly)
{
    struct Drive
    {
        const char* name;
        std::function<int32_t(int32_t)> row; // the ground
        double startY;
        int32_t slidingFlag;
        double endX, endY;
        int32_t mode;
    };
    // The ground at the target column 401 stays at row 300, so only the slope further ahead can
    // block the move. 20 rows up are too many and 19 are not, while 20 rows down are no hindrance.
    const auto stepAt406 = [](int32_t rise)
    { return [rise](int32_t c) { return c >= 406 ? 300 + rise : 300; }; };
    // Here the very next column drops. Up to six rows the tank follows the ground at once, and
    // from seven it is thrown and keeps its column.
    const auto ledgeAt401 = [](int32_t drop)
    { return [drop](int32_t c) { return c >= 401 ? 300 + drop : 300; }; };
    const std::vector<Drive> cases = {
        {"uphill 20 rows over 10 columns blocked", stepAt406(-20), 300, 0, 400, 300, 1},
        {"uphill 19 rows allowed", stepAt406(-19), 300, 0, 401, 300, 1},
        {"downhill 20 rows allowed", stepAt406(20), 300, 0, 401, 300, 1},
        {"6-row step driven down", ledgeAt401(6), 300, 0, 401, 306, 1},
        {"7-row step throws without moving", ledgeAt401(7), 300, 0, 400, 300, 2},
        {"none while sliding", ledgeAt401(0), 300, 1, 400, 300, 1},
        {"none when buried", ledgeAt401(0), 320, 0, 400, 320, 1},
    };
    for (const Drive& c : cases)
    {
        SCOPED_TRACE(c.name);
        makeField(0);
        freeAllTanks();
        surface(c.row);
        Tank& tank = tankAt(400, c.startY);
        tank.sliding = c.slidingFlag;
        tank.DriveStep(1);
        EXPECT_EQ(tank.x, c.endX);
        EXPECT_EQ(tank.y, c.endY);
        EXPECT_EQ(tank.mode, c.mode);
    }
}

TEST_F(TankTest, ASevenRowStepThrowsForOneStep)
{
    surface([](int32_t c) { return c >= 401 ? 307 : 300; });
    Tank& tank = tankAt(400, 300);
    tank.DriveStep(1);
    EXPECT_EQ(tank.mode, TANK_THROWN);
    // The tank has not left column 400 and still touches the dirt at row 300, so its first step of
    // flight already lands it.
    tank.Update(0.004);
    EXPECT_EQ(tank.mode, TANK_RESTING);
    EXPECT_EQ(tank.x, 400);
    EXPECT_EQ(tank.y, 300);
}

TEST_F(TankTest, ADriveOfTwoSecondsTakes59Steps)
{
    flat(300);
    Tank& tank = tankAt(400, 300);
    // Thirty columns a second for two seconds would make 60 moves, but the tank makes 59 and ends
    // at column 459. The 600 steps cover 2.4 seconds, so the drive is over and its fields are
    // cleared when they are read.
    tank.StartDrive(30, 2.0, 1);
    for (int n = 0; n < 600; ++n)
        tank.Update(0.004);
    EXPECT_EQ(tank.x, 459);
    EXPECT_EQ(tank.m_driving, 0);
    EXPECT_EQ(tank.m_driveInterval, 0);
    EXPECT_EQ(tank.m_driveDuration, 0);
}

TEST_F(TankTest, AnEndlessSlideAlongOneRowIsRepaired)
{
    // Columns 398 and 405 drop to row 320, so the slope turns between 401 and 402: the tank
    // slides to and fro along row 300.
    surface([](int32_t c) { return c == 398 || c == 405 ? 320 : 300; });
    gameConfig.logTxt = 1;
    Tank& tank = tankAt(401, 300);
    tank.UpdateBodyAngle();
    // Runs until the restore hook is called, which is the sign that the repair has taken place.
    // The row must not change before that, or the slide would not be the endless one meant here.
    for (int n = 0; n < 200 && restored.empty(); ++n)
    {
        tank.Update(0.004);
        ASSERT_EQ(tank.y, 300);
    }
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(tank.m_historyCount, 0);
    // The hook receives x, width, y and height, and the rectangle starts three columns left of the
    // repaired one. Adding 3 gives the column, which may be either end of the slide.
    const int32_t xi = restored[0][0] + 3;
    EXPECT_TRUE(xi == 401 || xi == 402) << xi;
    EXPECT_EQ(restored[0], (std::vector<int32_t>{xi - 3, 6, 297, 6}));
    EXPECT_EQ(mask(xi, 300), 0);
    // The repair digs three rows, 300 to 302, out of the column and leaves row 303 standing, so
    // the tank has a hole to drop into.
    EXPECT_EQ(mask(xi, 302), 0);
    EXPECT_EQ(mask(xi, 303), kGeneratedDirt);
    EXPECT_NE(log().find("[fixed an eternal sliding repeater]\n"), std::string::npos) << log();
}

TEST_F(TankTest, PendingDamageIsAwardedEveryHalfSecond)
{
    flat(300);
    Tank& own = tankAt(300, 300);
    Tank& other = tankAt(500, 300);
    other.m_index = 1;
    own.m_pendingDamage = 0.4;
    other.m_pendingDamage = 0.4;
    // 120 steps are 0.48 seconds, just short of the award; the ten steps after them pass the half
    // second.
    for (int n = 0; n < 120; ++n)
    {
        own.Update(0.004);
        other.Update(0.004);
    }
    EXPECT_TRUE(awards.empty());
    for (int n = 0; n < 10; ++n)
    {
        own.Update(0.004);
        other.Update(0.004);
    }
    ASSERT_EQ(awards.size(), 2u);
    // The same 0.4 counts differently: as damage to the shooter's own tank it becomes 0 points, as
    // damage to the other tank 1 point.
    EXPECT_EQ(awards[0].points, 0);
    EXPECT_EQ(awards[0].tank, 0);
    EXPECT_EQ(awards[1].points, 1);
    EXPECT_EQ(awards[1].tank, 1);
    EXPECT_EQ(other.m_pendingDamage, 0);
}

TEST_F(TankTest, StillMovingHoldsForTheGraceTimeAndIgnoresBadDamage)
{
    os::fakeClock.set(1000);
    timer.Start();
    flat(300);
    Tank& tank = tankAt(400, 300);
    tank.mode = TANK_THROWN;
    // This call, made while the tank is in flight, starts the grace time at clock 1000. At 1099
    // the tanks still count as moving, and at 1100 they no longer do.
    EXPECT_TRUE(tanksStillMoving());
    tank.mode = TANK_RESTING;
    os::fakeClock.advance(99);
    EXPECT_TRUE(tanksStillMoving());
    os::fakeClock.advance(1);
    EXPECT_FALSE(tanksStillMoving());

    // A negative or nan amount must not count as waiting damage, or the turn would never end. The
    // clock is moved on by 500 so that the grace time cannot hide the answer.
    for (double pending : {-3.0, std::numeric_limits<double>::quiet_NaN()})
    {
        tank.m_pendingDamage = pending;
        os::fakeClock.advance(500);
        EXPECT_FALSE(tanksStillMoving()) << pending;
        EXPECT_EQ(isAnythingActive(), 0);
    }
    tank.m_pendingDamage = 0.5;
    EXPECT_TRUE(tanksStillMoving());
    EXPECT_EQ(isAnythingActive(), 1);
}

TEST_F(TankTest, HitTestCoversBodyAndBarrelInsideTheBox)
{
    struct Hit
    {
        const char* name;
        double body, barrel;
        double px, py;
        int expected;
    };
    // At (400, 300): level, the body spans 389..411 and 290..302, the hit centre is (400, 292)
    // and the barrel pivot (399, 293), 7 px up less rounding; at 90 degrees the centre is
    // (408, 300), the pivot (407, 300), and a barrel at 0 reaches right to column 418.
    const std::vector<Hit> cases = {
        {"body", 0, 315, 400, 296, 2},
        {"body border", 0, 315, 411, 297, 2},
        {"just outside the body", 0, 315, 412, 297, 0},
        {"barrel up", 0, 270, 400, 282, 2},
        {"barrel border", 0, 270, 401, 281, 2},
        {"beside the barrel", 0, 270, 403, 283, 0},
        {"outside the box", 0, 270, 400, 271, 0},
        {"body at 90", 90, 270, 405, 300, 2},
        {"left of the body at 90", 90, 270, 397, 300, 0},
        {"barrel along the tilted body", 90, 0, 415, 300, 2},
        {"beside the tilted barrel", 90, 0, 415, 303, 0},
        {"a saturated barrel angle", 0, -1e300, 415, 300, 0},
    };
    flat(303);
    for (const Hit& c : cases)
    {
        SCOPED_TRACE(c.name);
        freeAllTanks();
        Tank& tank = *addTank();
        tank.x = 400;
        tank.y = 300;
        tank.m_bodyAngle = c.body;
        tank.m_barrelAngle = c.barrel;
        // The ground is at row 303, three rows below the tank, so a settle check would lower the
        // tank and shift the coordinates the table relies on.
        tank.m_settleTimer = -1; // no settle check in this step
        tank.Update(0.004);
        EXPECT_EQ(Tank::DeflectProjectile(tank, c.px, c.py), c.expected);
        // The outline kept for many points answers the same within the box.
        if (nearTankOutline(tank, c.px, c.py))
        {
            EXPECT_EQ(insideTankOutline(tankOutline(tank), c.px, c.py), c.expected == 2);
        }
    }
}

// A kept outline holds while nothing it was made from changes: the base point, the body's
// angle and the barrel's angle in the world, which the turret orientation enters.
TEST_F(TankTest, KeptOutlineHoldsUntilTheTankMovesOrTurns)
{
    const struct
    {
        const char* name;
        std::function<void(Tank&)> change;
        bool holds;
    } cases[] = {
        {"unchanged", [](Tank&) {}, true},
        {"centre only", [](Tank& t) { t.m_centreX += 3; }, true},
        {"within the barrel's degree", [](Tank& t) { t.m_barrelAngle += 0.5; }, true},
        {"moved", [](Tank& t) { t.x += 1; }, false},
        {"dropped", [](Tank& t) { t.y += 0.25; }, false},
        {"tilted", [](Tank& t) { t.m_bodyAngle += 0.5; }, false},
        {"barrel turned", [](Tank& t) { t.m_barrelAngle += 1; }, false},
        {"turret relative to the body", [](Tank&) { gameOptionRows[kTurretRow].value = 1; }, false},
        {"no angle", [](Tank& t) { t.m_bodyAngle = std::nan(""); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gameOptionRows[kTurretRow].value = 0;
        Tank tank;
        tank.x = 400;
        tank.y = 300;
        tank.m_bodyAngle = 10;
        // The fraction matters: adding 0.5 gives 300.7, still the same whole degree, while adding
        // 1 gives 301.2 and makes the outline out of date. A nan body angle equals nothing, itself
        // included, so it never holds.
        tank.m_barrelAngle = 300.2;
        const TankOutline outline = tankOutline(tank);
        c.change(tank);
        EXPECT_EQ(outlineHolds(outline, tank), c.holds);
    }
    gameOptionRows[kTurretRow].value = 0;
}

TEST_F(TankTest, BarrelGeometry)
{
    Tank& tank = *addTank();
    tank.x = 100;
    tank.y = 300;
    tank.m_barrelAngle = 270;
    // kPi is slightly larger than pi, so this cosine is about -0.00000002 instead of 0. The pivot
    // lies a hair left of column 100, and cut to a whole column that is 99, the value expected for
    // the tip as well.
    EXPECT_DOUBLE_EQ(tank.BarrelPivotX(), 100 + std::cos(-kPi / 2) * 7);
    EXPECT_DOUBLE_EQ(tank.BarrelPivotY(), 293);
    EXPECT_EQ(tank.BarrelTipX(), 99);
    EXPECT_EQ(tank.BarrelTipY(), 277);

    tank.m_bodyAngle = 60;
    tank.m_barrelAngle = 315;
    EXPECT_EQ(tank.BarrelWorldAngle(), 315);
    gameOptionRows[kTurretRow].value = 1;
    // With the option on, the body's tilt is added and the sum brought back into the circle: 315 +
    // 60 = 375, which is 15.
    EXPECT_EQ(tank.BarrelWorldAngle(), 15);

    // The trigger language reads the same pivot.
    ASSERT_NE(barrelPivotSource, nullptr);
    const BarrelPivot pivot = barrelPivotSource(0);
    EXPECT_EQ(pivot.x, tank.BarrelPivotX());
    EXPECT_EQ(pivot.y, tank.BarrelPivotY());
    // There is no second tank, and asking for its pivot yields 0 instead of failing.
    EXPECT_EQ(barrelPivotSource(1).x, 0);
}

TEST_F(TankTest, TheListAndTheTurn)
{
    EXPECT_EQ(tankCount(), 0);
    EXPECT_EQ(currentTank(), nullptr);
    Tank* first = addTank();
    EXPECT_EQ(first->mode, TANK_RESTING);
    EXPECT_EQ(first->m_barrelAngle, 315.0);
    // With a single tank the turn comes back to the same index.
    advanceTurn();
    EXPECT_EQ(currentTankIndex, 0);
    Tank* second = addTank();
    EXPECT_EQ(tankCount(), 2);
    EXPECT_EQ(tankByIndex(1), second);
    EXPECT_EQ(tankByIndex(2), nullptr);
    EXPECT_EQ(tankByIndex(-1), nullptr);
    const int32_t expected[] = {1, 0, 1};
    for (int32_t index : expected)
    {
        advanceTurn();
        EXPECT_EQ(currentTankIndex, index);
    }
    EXPECT_EQ(currentTank(), second);

    second->x = 10.75;
    second->y = 20.5;
    second->m_pendingDamage = 3;
    second->m_driveTime = 1;
    // The reset cuts the position to whole pixels, 10.75 to 10 and 20.5 to 20, and drops waiting
    // damage and any drive time.
    resetAllTankMotion();
    EXPECT_EQ(second->x, 10);
    EXPECT_EQ(second->y, 20);
    EXPECT_EQ(second->m_pendingDamage, 0);
    EXPECT_EQ(second->m_driveTime, 0);
    freeAllTanks();
    EXPECT_EQ(tankCount(), 0);
}

TEST_F(TankTest, IdleGraceStepsChangeNothingAShotReads)
{
    // Returns the tank's state after a throw that follows the given number of idle steps. The
    // reset between the two is what wipes out the traces of idling, such as a partly run settle
    // timer. The values are compared exactly, because a difference in the last digit would already
    // part two computers.
    const auto digest = [this](int idleSteps)
    {
        makeField(0);
        freeAllTanks();
        // A saw-toothed ground: the surface sinks by up to 12 rows over 37 columns and then jumps
        // back, so the landing depends on the exact path.
        surface([](int32_t c) { return 300 + (c % 37) / 3; });
        Tank& tank = *addTank();
        tank.PlaceAtColumn(250);
        run(tank, idleSteps);
        resetAllTankMotion();
        tank.Throw(300, 12);
        run(tank, 700);
        return std::vector<double>{tank.x,
                                   tank.y,
                                   tank.m_vx,
                                   tank.m_vy,
                                   tank.m_bodyAngle,
                                   tank.m_centreX,
                                   tank.m_centreY,
                                   tank.m_settleTimer,
                                   double(tank.mode),
                                   double(tank.sliding),
                                   double(tank.slidefall)};
    };
    const std::vector<double> none = digest(0);
    EXPECT_EQ(digest(50), none);
    EXPECT_NE(none[0], 250); // it flew
}

TEST_F(TankTest, TankMovementLinesForThrownTanks)
{
    flat(300);
    gameConfig.syncLogTxt = 1;
    openSyncLogs();
    // Eight rows above the ground, so the check in the first step throws the tank and both steps
    // write a line. The second row value is 293 + 0.2 * 0.0216 = 293.00432.
    Tank& tank = tankAt(400, 292);
    run(tank, 2);
    closeSyncLogs();
    EXPECT_EQ(readUserFile("synclog.txt"),
              "<TANKMOVEMENT x=\"400.000000\" y=\"293.000000\" mode=\"2\" sliding=\"0\" "
              "slidefall=\"1\"\\>\n"
              "<TANKMOVEMENT x=\"400.000000\" y=\"293.004320\" mode=\"2\" sliding=\"0\" "
              "slidefall=\"1\"\\>\n");
}
