// The tank record and its motion on the dirt mask.
#include "src/battle/tank.h"

#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "src/battle/synclog.h"
#include "src/battle/terrain.h"
#include "src/settings/gameconfig.h"

#include <cmath>
#include <cstdlib>

void (*tankAwardHitPoints)(int32_t points, int32_t tankIndex) = nullptr;
void (*tankRestorePlayfield)(int32_t x, int32_t width, int32_t y, int32_t height) = nullptr;

namespace {

constexpr double kPi = 3.1415927;
// Pending damage is paid out at the end of such a period, in seconds.
constexpr double kDamagePeriod = 0.5;

bool dirtAt(int32_t x, int32_t y)
{
    return terrain.ClampedMask(x, y) != 0;
}

bool dirtAt(double x, double y)
{
    return dirtAt(truncateToInt32(x), truncateToInt32(y));
}

int32_t trunc32(double value)
{
    return truncateToInt32(value);
}

double degrees(double radians)
{
    return radians * 180.0 / kPi;
}

// The four rows straight above (x, y) are dirt.
bool dirtAbove(int32_t x, int32_t y)
{
    return dirtAt(x, y - 1) && dirtAt(x, y - 2) && dirtAt(x, y - 3) && dirtAt(x, y - 4);
}

// Rows grow downwards, so a level body (0) gives -90 degrees: each probe step then goes one row
// up.
double upRadians(const Tank& tank)
{
    return (tank.m_bodyAngle - 90.0) / 180.0 * kPi;
}

// The probe points t pixels up the body's up direction, from t = first to last.
template <typename Test> bool probeUp(const Tank& tank, int32_t first, int32_t last, Test test)
{
    const double up = upRadians(tank);
    for (int32_t t = first; t <= last; ++t)
        if (test(dirtAt(tank.x + std::cos(up) * t, tank.y + std::sin(up) * t)))
            return true;
    return false;
}

// Keeps the base point at least 15 columns from either edge, the same walls UpdateFlight bounces
// off.
void clampColumn(double& x)
{
    const double high = terrain.m_width - 15;
    if (x < 15)
        x = 15;
    else if (x > high)
        x = high;
}

} // namespace

Tank::Tank()
    : mode(TANK_RESTING), m_index(0), x(0), y(0), m_vx(0), m_vy(0), m_bodyAngle(0),
      m_barrelAngle(315.0), m_power(0), m_colour(0), m_centreX(0), m_centreY(0), m_settleTimer(0),
      m_weapon(0), m_movesLeft(0), m_driving(0), m_driveStep(0), m_driveElapsed(0),
      m_driveInterval(0), m_driveTime(0), m_driveDuration(0), m_bodyImage(nullptr),
      m_bodyOverlay(nullptr), m_barrelImage(nullptr), sliding(0), slidefall(0), m_damagePeriod(0),
      m_damageTimer(0), m_pendingDamage(0), m_historyCount(0),
      m_historyPos(0), m_historyX{}, m_historyY{}
{
}

// Drops the fractions of the position (100.7 becomes 100) and discards damage not yet awarded. The
// mode, the velocity, the slide flags and m_driving stay as they are.
void Tank::ResetMotion()
{
    x = std::trunc(x);
    y = std::trunc(y);
    m_historyCount = 0;
    m_historyPos = 0;
    m_settleTimer = 0;
    m_damagePeriod = 0;
    m_damageTimer = 0;
    m_pendingDamage = 0;
    m_driveElapsed = 0;
    m_driveTime = 0;
}

// Searches down from the top row, so the tank lands on the highest dirt of the column, or on the
// bottom row when there is none. The tilt comes last because it reads the new position.
int Tank::PlaceAtColumn(int32_t column)
{
    if (column < 13)
        column = 13;
    if (column > terrain.m_width - 13)
        column = terrain.m_width - 13;
    int32_t row = 0;
    while (!dirtAt(column, row) && row < terrain.m_height - 1)
        ++row;
    x = column;
    y = row;
    m_historyCount = 0;
    m_historyPos = 0;
    UpdateBodyAngle();
    return 1;
}

// With dirt in rows 50 to 80, row 60 climbs to 49 and steps back down to 50, and row 30 falls to
// 50. Dirt up to the top gives 0; no dirt below gives the bottom row.
int32_t groundRowAt(int32_t row, int32_t column)
{
    const int32_t bottom = terrain.m_height - 1;
    row = row < 0 ? 0 : row > bottom ? bottom : row;
    if (dirtAt(column, row))
        while (row > 0 && dirtAt(column, row))
            --row;
    while (!dirtAt(column, row) && row < bottom)
        ++row;
    return row;
}

// Both side columns are searched from the middle column's surface row. For k = 4, ground 9 rows
// lower on the right than on the left gives 9 / 9 = 1, a fall of 45 degrees.
double groundSlopeAt(int32_t row, int32_t column, int32_t k)
{
    const int32_t r0 = groundRowAt(row, column);
    return double(groundRowAt(r0, column + k) - groundRowAt(r0, column - k)) / (2 * k + 1);
}

// Measures the same slope as groundSlopeAt with k = 4. A fall to the left is negative and is
// brought into the circle in hundredths of a degree: -45 becomes 360 - 45 = 315.
void Tank::UpdateBodyAngle()
{
    const int32_t a = trunc32(x);
    const int32_t r0 = groundRowAt(trunc32(y), a);
    double angle =
        degrees(std::atan2(double(groundRowAt(r0, a + 4) - groundRowAt(r0, a - 4)) / 9.0, 1.0));
    if (angle >= 360)
        angle = (trunc32(angle * 100) % 36000) / 100.0;
    else if (angle < 0)
        angle = 360 - (std::abs(trunc32(angle * 100)) % 36000) / 100.0;
    m_bodyAngle = angle;
}

// One dirt pixel from 2 to 7 px up the body is enough.
bool Tank::IsCovered() const
{
    return probeUp(*this, 2, 7, [](bool dirt) { return dirt; });
}

// Needs dirt at every probe from the base to 4 px up, so a tank standing on the surface, with air
// above its base, is not buried.
bool Tank::IsBuried() const
{
    return !probeUp(*this, 0, 4, [](bool dirt) { return !dirt; });
}

// The order is part of the simulation: hit centre, settling or flight, slide check, log line,
// drive, damage. The centre comes from the position before this step's motion.
void Tank::Update(double dt)
{
    const int32_t up = trunc32(m_bodyAngle) - 90;
    m_centreX = x + tableCos(up) * 8;
    m_centreY = y + tableSin(up) * 8;

    if (mode == TANK_RESTING)
    {
        m_settleTimer += dt;
        // At most one Settle runs per call. It takes one interval off the timer and keeps the
        // rest.
        if (m_settleTimer > kTankSettleInterval)
            Settle();
    }
    else if (mode == TANK_THROWN)
        UpdateFlight(dt);

    if (sliding == 1)
    {
        m_historyX[m_historyPos] = trunc32(x);
        m_historyY[m_historyPos] = trunc32(y);
        ++m_historyCount;
        if (++m_historyPos == kTankHistorySize)
            m_historyPos = 0;
        bool sameRow = true;
        for (int32_t n = 1; n < kTankHistorySize - 1 && sameRow; ++n)
            sameRow = m_historyY[n] == m_historyY[0];
        // A count above the ring's size means that each slot was written since the last clearing,
        // so no stale row takes part. Only rows are compared; the columns may differ.
        if (m_historyCount > kTankHistorySize && sameRow)
        {
            // Sliding to and fro along one row for ever: a small hole ends it.
            if (gameConfig.logTxt == 1)
                logMessage("[fixed an eternal sliding repeater]\n");
            const int32_t xi = trunc32(x), yi = trunc32(y);
            // The eraser draws into RasterTarget, so that must point at the mask first. The clip's
            // right and bottom edges are inclusive, hence the - 1.
            RasterTarget.pixels = terrain.m_dirtMask.pixels;
            RasterTarget.pitch = terrain.m_dirtMask.pitch;
            RasterTarget.width = terrain.m_dirtMask.width;
            RasterTarget.height = terrain.m_dirtMask.height;
            RasterTarget.clip = {0, 0, terrain.m_dirtMask.width - 1, terrain.m_dirtMask.height - 1};
            RasterTarget.format = terrain.m_dirtMask.format;
            eraseDot8(xi, yi);
            if (tankRestorePlayfield)
                tankRestorePlayfield(xi - 3, 6, yi - 3, 6);
            addScreenDirtyRect(PlayfieldRect, xi - 3, yi - 3, 6, 6);
            m_historyCount = 0;
            m_historyPos = 0;
        }
    }
    else
    {
        m_historyCount = 0;
        m_historyPos = 0;
    }

    if ((sliding == 1 || slidefall == 1 || mode == TANK_THROWN) && gameConfig.syncLogTxt == 1)
        writeSyncLog(
            "<TANKMOVEMENT x=\"%f\" y=\"%f\" mode=\"%d\" sliding=\"%d\" slidefall=\"%d\"\\>\n", x,
            y, int(mode), int(sliding), int(slidefall));

    if (m_driving == 1)
    {
        m_driveTime += dt;
        // The step that reaches the duration ends the drive without moving the tank.
        if (m_driveTime < m_driveDuration)
        {
            m_driveElapsed += dt;
            // A long dt is caught up in several steps: with 0.05 s elapsed and an interval of 0.02
            // s, two steps run and 0.01 s is carried over.
            if (m_driveElapsed > m_driveInterval)
                do
                {
                    DriveStep(m_driveStep);
                    m_driveElapsed -= m_driveInterval;
                } while (m_driveElapsed > m_driveInterval);
        }
        if (m_driveTime >= m_driveDuration)
        {
            m_driving = 0;
            m_driveElapsed = m_driveInterval = m_driveTime = m_driveDuration = 0;
        }
    }

    if (m_pendingDamage > 0)
    {
        if (m_damagePeriod == 0)
            m_damagePeriod = kDamagePeriod;
        m_damageTimer += dt;
        while (m_damageTimer >= m_damagePeriod)
        {
            m_damageTimer -= m_damagePeriod;
            if (m_pendingDamage > 0)
            {
                // The award is cut to whole points, so 7.9 pays 7. A share below 1 is raised to 1
                // for a tank that is not on turn; for the tank on turn it pays 0.
                if (m_pendingDamage < 1 && m_index != currentTankIndex)
                    m_pendingDamage = 1.0;
                if (tankAwardHitPoints)
                    tankAwardHitPoints(trunc32(m_pendingDamage), m_index);
                // One award takes the whole amount, so further periods in this loop find nothing
                // left to pay.
                m_pendingDamage = 0;
            }
        }
    }
}

// Moves a resting tank by at most one column and one row per interval. A buried tank is held where
// it is.
void Tank::Settle()
{
    m_settleTimer -= kTankSettleInterval;
    if (IsBuried())
    {
        sliding = 0;
        slidefall = 0;
        return;
    }
    int32_t xi = trunc32(x), yi = trunc32(y);
    // Measured before the sideways step; the drop test at the end compares against this row.
    const int32_t g = groundRowAt(yi, xi);
    sliding = 0;

    if (dirtAt(xi, yi) && !IsCovered() && x > 17 && x < terrain.m_width - 17)
    {
        const double angle = degrees(std::atan2(groundSlopeAt(yi, xi, 4), 1.0));
        // Across 9 columns, 16 rows of difference give about 60.6 degrees and slide, while 15 give
        // about 59 and hold. A positive angle falls to the right, so the step goes that way.
        if (std::fabs(angle) > 60)
        {
            const int32_t nx = xi + (angle >= 0 ? 1 : -1);
            // Dirt above the base together with dirt two rows up in the next column is a wall, and
            // the tank stays.
            if (!(dirtAbove(xi, yi) && dirtAt(nx, yi - 2)))
            {
                x = nx;
                clampColumn(x);
                UpdateBodyAngle();
                sliding = 1;
            }
        }
    }

    xi = trunc32(x);
    yi = trunc32(y);
    if (!dirtAt(xi, yi))
    {
        // One row per interval. The tilt is renewed only once dirt is under the base or beside it,
        // since in open air there is no near ground to follow.
        y += 1;
        yi += 1;
        if (dirtAt(xi, yi) || dirtAt(xi + 1, yi) || dirtAt(xi - 1, yi))
            UpdateBodyAngle();
        slidefall = 1;
    }
    if (dirtAt(xi, yi))
        slidefall = 0;

    if (y >= terrain.m_height - 1)
    {
        y = terrain.m_height - 1;
        slidefall = 0;
        m_bodyAngle = 0;
        sliding = 0;
    }
    // A deep gap becomes real flight instead of a slow sink: from row 100 with ground at 108, the
    // drop to 101 leaves 7 rows and throws the tank without speed.
    if (g - yi >= 7)
        Throw(0, 0);
}

void Tank::Throw(double angle, double magnitude)
{
    if (!std::isfinite(angle) || !std::isfinite(magnitude))
    {
        // Weapon files and expressions can bring "nan" or "inf": a flight from a non-number
        // never lands, so it becomes a drop.
        static bool logged = false;
        if (!logged)
            logMessage("Tank thrown with angle %f and magnitude %f: dropped instead\n", angle,
                       magnitude);
        logged = true;
        angle = 0;
        magnitude = 0;
    }
    mode = TANK_THROWN;
    // The tables take whole degrees: 0 points right and, with rows growing downwards, 90 points
    // down.
    const int32_t a = trunc32(angle);
    m_vx = tableCos(a) * magnitude;
    m_vy = tableSin(a) * magnitude;
    // One full velocity step is taken at once, before UpdateFlight first tests for dirt, which
    // would otherwise end the flight at the starting point.
    x += m_vx;
    y += m_vy;
}

void Tank::UpdateFlight(double dt)
{
    m_vy += 5.4 * dt;
    // Velocities are per 1/50 s: a dt of 0.004 s gives 0.2, so a speed of 5 moves the tank 1 px.
    const double k = dt * 50;
    x += k * m_vx;
    y += k * m_vy;

    if (x > terrain.m_width - 15)
    {
        // The sign is set, not flipped, so a repeated contact cannot turn the tank back into the
        // wall.
        m_vx = -std::fabs(m_vx);
        x = terrain.m_width - 15;
    }
    if (x < 15)
    {
        m_vx = std::fabs(m_vx);
        x = 15;
    }
    if (y > terrain.m_height - 1)
    {
        y = terrain.m_height - 1;
        mode = TANK_RESTING;
        m_vx = m_vy = 0;
        UpdateBodyAngle();
    }

    const int32_t xi = trunc32(x), yi = trunc32(y);
    if (!dirtAt(xi, yi))
        return;
    mode = TANK_RESTING;
    if (dirtAbove(xi, yi))
    {
        // Deep in the dirt: one whole velocity step back.
        x -= m_vx;
        y -= m_vy;
    }
    else
    {
        UpdateBodyAngle();
        // A shallow hit snaps to the surface row; the column keeps its fraction.
        y = groundRowAt(yi, xi);
    }
}

// `rate` is in steps per second: 25 gives an interval of 0.04 s. A new call replaces a drive still
// under way.
void Tank::StartDrive(double rate, double duration, int32_t step)
{
    m_driving = 1;
    m_driveElapsed = 0;
    m_driveStep = step;
    m_driveInterval = 1 / rate;
    m_driveTime = 0;
    m_driveDuration = duration;
}

void Tank::DriveStep(int32_t step)
{
    if (slidefall == 1 || sliding == 1)
        return;
    const int32_t xi = trunc32(x), yi = trunc32(y);
    const int32_t nx = trunc32(x + step);
    const int32_t g = groundRowAt(yi, nx);
    // Dirt above the base and four rows up in the next column blocks the way.
    if (IsBuried() || (dirtAbove(xi, yi) && dirtAt(nx, yi - 4)))
        return;

    const int32_t n = xi + step;
    const int32_t r0 = groundRowAt(yi, n);
    const double angle =
        degrees(std::atan2(double(groundRowAt(r0, n + 5) - groundRowAt(r0, n - 5)) / 11.0, 1.0));
    // The product is negative only uphill: ground falling right has a positive angle, so a step to
    // the left climbs it. Steep ground downhill does not stop the drive here.
    if (std::fabs(angle) > 60 && angle * step < 0)
        return;

    // A rise or drop of more than 6 rows is not driven: the tank goes into flight without speed
    // and its column stays.
    if (std::abs(g - yi) > 6)
    {
        Throw(0, 0);
        return;
    }
    x += step;
    // Clamped before the row is looked up, so that y belongs to the column the tank ends in.
    clampColumn(x);
    y = groundRowAt(yi, trunc32(x));
    UpdateBodyAngle();
    if (y > terrain.m_height - 1)
    {
        y = terrain.m_height - 1;
        m_bodyAngle = 0;
    }
}
