#include "src/screens/computerflight.h"

#include "engine/frame.h"
#include "src/battle/common.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

StepsAhead stepsAhead;

namespace {

constexpr int32_t kStale = INT32_MIN; // a width no field has

// What stays the same through a trial's flight, worked out once at its start: a turn's
// trials fly some hundred thousand steps.
struct TrialFlight
{
    double gravityStep; // added to vy each step
    double windStep;    // added to vx each step
    double moveScale;   // pixels a step per unit of velocity
    bool lineOfSight;
    // Around every tank's hit box: the tanks stand still while the computer thinks.
    double left, top, right, bottom;
};
TrialFlight flight;

// A tank's outline, looked at when a trial first comes near it: the tanks stand still through
// a turn's search, so most trials find the outline of the one before still holds.
struct TrialTank
{
    TankOutline outline;
    bool taken;   // the outline was made
    bool checked; // in this trial
};
std::vector<TrialTank> trialTanks; // in the list's order

// Where a trial point is surely in the open, so that most steps need neither the mask, which
// is far larger than the cache, nor the tanks' box. Nothing lays dirt while the computer
// thinks, since its turn starts only once every part is done, and removed dirt only makes a
// top cautious: the tops are taken once a search.
struct OpenAir
{
    std::vector<int32_t> tops;       // the first dirt row of each column; the height for none
    std::vector<int32_t> openGroups; // while taking them: the groups of eight still open
    std::vector<double> below;       // in each column a point with a smaller y is in the open
    const uint8_t* mask = nullptr;   // the field the tops were taken from
    int32_t width = kStale, height = 0;
    std::vector<double> centres; // the tanks' hit centres `below` was made for, x and y
    bool belowMade = false;
};
OpenAir openAir;

void findTop(int32_t x, int32_t y, const uint8_t* row, int32_t height)
{
    int32_t& top = openAir.tops[size_t(x)];
    if (row[x] != 0 && top == height)
        top = y;
}

// Row by row from the top, eight columns at a time: most of the field above the ground is
// air, and a group drops out once every top in it is found.
void takeTops(const uint8_t* mask, int32_t width, int32_t height, size_t pitch)
{
    openAir.tops.assign(size_t(width), height);
    std::vector<int32_t>& open = openAir.openGroups;
    open.clear();
    for (int32_t group = 0; group < width / 8; ++group)
        open.push_back(group);
    for (int32_t y = 0; y < height && (!open.empty() || width % 8 != 0); ++y)
    {
        const uint8_t* row = mask + size_t(y) * pitch;
        for (size_t n = 0; n < open.size();)
        {
            const int32_t first = open[n] * 8;
            uint64_t eight;
            std::memcpy(&eight, row + first, 8);
            bool done = eight != 0;
            for (int32_t x = first; eight != 0 && x < first + 8; ++x)
            {
                findTop(x, y, row, height);
                done = done && openAir.tops[size_t(x)] != height;
            }
            if (!done)
            {
                ++n;
                continue;
            }
            open[n] = open.back();
            open.pop_back();
        }
        for (int32_t x = width / 8 * 8; x < width; ++x)
            findTop(x, y, row, height);
    }
}

// True when `below` was made for tanks whose boxes stood where they stand now.
bool boxesStand()
{
    size_t n = 0;
    for (auto* node = tanks.head; node; node = node->next, n += 2)
        if (n + 1 >= openAir.centres.size() || openAir.centres[n] != node->element.m_centreX ||
            openAir.centres[n + 1] != node->element.m_centreY)
            return false;
    return n == openAir.centres.size();
}

// The open air below which a step needs the whole test. A column's air ends at its top row;
// so y < top says the point's row lies above it, for a top of 1 or more. Over the columns a
// tank's box reaches, it ends at the box's top; a point higher up is near no tank.
const double* openAirBelow()
{
    const uint8_t* mask = terrain.m_dirtMask.pixels;
    const int32_t width = terrain.m_width, height = terrain.m_height;
    if (openAir.mask != mask || openAir.width != width || openAir.height != height)
    {
        openAir.mask = mask;
        openAir.width = width;
        openAir.height = height;
        openAir.belowMade = false;
        if (mask && width > 0 && height > 0)
            takeTops(mask, width, height, size_t(terrain.m_dirtMask.pitch));
        else
            openAir.tops.clear();
    }
    if (openAir.tops.empty())
        return nullptr;
    if (!openAir.belowMade || !boxesStand())
    {
        openAir.belowMade = true;
        openAir.centres.clear();
        openAir.below.resize(openAir.tops.size());
        for (size_t x = 0; x < openAir.tops.size(); ++x)
        {
            const int32_t top = openAir.tops[x];
            openAir.below[x] = top >= 1 ? double(top) : -INFINITY;
        }
        for (auto* node = tanks.head; node; node = node->next)
        {
            // The box test's own bounds, from the same centre.
            const double cx = node->element.m_centreX, cy = node->element.m_centreY;
            openAir.centres.push_back(cx);
            openAir.centres.push_back(cy);
            const double left = cx - 20, right = cx + 20, top = cy - 20;
            // Column x holds the points from x up to x + 1.
            for (size_t x = 0; x < openAir.below.size(); ++x)
                if (!(double(x) + 1 <= left || double(x) > right))
                    openAir.below[x] = std::min(openAir.below[x], top);
        }
    }
    return openAir.below.data();
}

[[gnu::noinline]] bool trialHitsTank(double x, double y)
{
    size_t n = 0;
    for (auto* node = tanks.head; node; node = node->next, ++n)
    {
        const Tank& tank = node->element;
        if (!nearTankOutline(tank, x, y))
            continue;
        TrialTank& near = trialTanks[n];
        if (!near.checked)
        {
            if (!near.taken || !outlineHolds(near.outline, tank))
                near.outline = tankOutline(tank);
            near.taken = near.checked = true;
        }
        if (insideTankOutline(near.outline, x, y))
            return true;
    }
    return false;
}

void boxAllTanks(TrialFlight& f)
{
    f.left = f.top = INFINITY;
    f.right = f.bottom = -INFINITY;
    trialTanks.resize(size_t(tankCount()), TrialTank{});
    for (TrialTank& tank : trialTanks)
        tank.checked = false;
    for (auto* node = tanks.head; node; node = node->next)
    {
        const Tank& tank = node->element;
        f.left = std::min(f.left, tank.m_centreX - 20);
        f.right = std::max(f.right, tank.m_centreX + 20);
        f.top = std::min(f.top, tank.m_centreY - 20);
        f.bottom = std::max(f.bottom, tank.m_centreY + 20);
    }
}

// The field as the tests of a step read it. In a run of steps the rules and the field are
// copies: the tank test between steps could change any global for all the compiler knows.
struct FieldView
{
    double width, height;
    const uint8_t* mask;
    size_t pitch;
};

FieldView fieldView()
{
    return {double(terrain.m_width), double(terrain.m_height), terrain.m_dirtMask.pixels,
            size_t(terrain.m_dirtMask.pitch)};
}

// Where a trial point stands after a step, for the ends of a trial in their order.
enum class StepPlace
{
    Open,        // in the field's air or dirt as before, away from every tank
    Out,         // off the field's sides or bottom, above it in a straight flight, no number
    DirtChanged, // from air into dirt or back
    NearTanks,   // within the box around the tanks' outlines
};

StepPlace placeOfStep(const TrialFlight& f, const FieldView& field, int32_t inDirt, double x,
                      double y, int32_t& dirt)
{
    // Written so that a point that is not a number ends the trial too.
    if (!(x >= 0 && x < field.width && y < field.height))
        return StepPlace::Out;
    if (f.lineOfSight && !(y >= 0))
        return StepPlace::Out;
    // In the field's columns and above its bottom here, so only a point above the field needs
    // bringing in: its top row counts.
    const size_t row = y > 0 ? size_t(y) : 0;
    dirt = field.mask[row * field.pitch + size_t(x)] ? 1 : 0;
    if (dirt != inDirt)
        return StepPlace::DirtChanged;
    if (x < f.left || x > f.right || y < f.top || y > f.bottom)
        return StepPlace::Open;
    return StepPlace::NearTanks;
}

TrialPoint trialPoint(const ComputerPlayer& c)
{
    return {c.trialX, c.trialY, c.trialVx, c.trialVy};
}

TrialPoint stepOn(const TrialFlight& f, TrialPoint p)
{
    if (!f.lineOfSight)
    {
        p.vy += f.gravityStep;
        p.vx += f.windStep;
    }
    p.x += f.moveScale * p.vx;
    p.y += f.moveScale * p.vy;
    return p;
}

// A step that does nothing but move the point: one in the open, or near the tanks but
// outside their outlines.
bool onlyMoves(const TrialFlight& f, const FieldView& field, int32_t inDirt, const TrialPoint& p)
{
    int32_t dirt;
    const StepPlace place = placeOfStep(f, field, inDirt, p.x, p.y, dirt);
    return place == StepPlace::Open || (place == StepPlace::NearTanks && !trialHitsTank(p.x, p.y));
}

// From p on, the steps that land in the open air out of dirt, stored from `out` on: where the
// run ends, and in p the step after it, not stored, when there was room for it. A column's
// look is all such a step needs; apart from the whole test of a step, the run keeps everything
// in registers, and it is made for each kind of flight.
template <bool kStraight>
TrialPoint* openAirRun(TrialFlight f, const double* below, double width, TrialPoint& p,
                       TrialPoint* out)
{
    f.lineOfSight = kStraight;
    const TrialPoint* end = stepsAhead.points + StepsAhead::kAhead;
    for (; out != end; ++out)
    {
        p = stepOn(f, p);
        // A straight flight ends above the field.
        if (!(p.x >= 0 && p.x < width && (!kStraight || p.y >= 0) && p.y < below[int32_t(p.x)]))
            return out;
        *out = p;
    }
    return out;
}

// The steps after the current one, up to the first that does more than move the point.
void lookAhead(const ComputerPlayer& c)
{
    const TrialFlight f = flight;
    const FieldView field = fieldView();
    const int32_t inDirt = c.inDirt;
    const double* below = inDirt == 0 ? openAirBelow() : nullptr;
    TrialPoint p = trialPoint(c);
    TrialPoint* out = stepsAhead.points;
    const TrialPoint* end = stepsAhead.points + StepsAhead::kAhead;
    for (;;)
    {
        if (below)
            out = f.lineOfSight ? openAirRun<true>(f, below, field.width, p, out)
                                : openAirRun<false>(f, below, field.width, p, out);
        else if (out != end)
            p = stepOn(f, p);
        if (out == end || !onlyMoves(f, field, inDirt, p))
            break;
        *out++ = p;
    }
    stepsAhead.next = stepsAhead.points;
    stepsAhead.end = out;
}

} // namespace

void forgetTrialFlights()
{
    openAir.width = kStale;
    forgetStepsAhead();
}

void forgetStepsAhead()
{
    stepsAhead.next = stepsAhead.end = stepsAhead.points;
}

void startTrialFlight(bool lineOfSight)
{
    forgetStepsAhead();
    const double dt = stepSeconds;
    flight.gravityStep = 5.4 * dt;
    flight.windStep = battleWind.wind * 0.02 * dt;
    flight.moveScale = 50 * dt;
    flight.lineOfSight = lineOfSight;
    boxAllTanks(flight);
}

bool advanceTrialFlight()
{
    ComputerPlayer& c = computerPlayer;
    const TrialPoint p = stepOn(flight, trialPoint(c));
    c.trialX = p.x;
    c.trialY = p.y;
    c.trialVx = p.vx;
    c.trialVy = p.vy;
    int32_t dirt = 0;
    bool ends = true;
    switch (placeOfStep(flight, fieldView(), c.inDirt, p.x, p.y, dirt))
    {
    case StepPlace::Open:
        ends = false;
        break;
    case StepPlace::Out:
        return true;
    case StepPlace::DirtChanged:
        c.inDirt = dirt;
        ends = --c.dirtCrossingsLeft < 0;
        break;
    case StepPlace::NearTanks:
        ends = trialHitsTank(p.x, p.y);
        break;
    }
    if (!ends)
        lookAhead(c);
    return ends;
}
