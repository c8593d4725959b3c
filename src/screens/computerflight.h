// The flight of the computer player's trial shots over the settled field, one 4 ms step at a
// time, with the point's values in the search's state.
#pragma once
#include "src/screens/computerplayer.h"

#include <cstdint>

// A new search, or a new field: nothing worked out before holds.
void forgetTrialFlights();
// A trial starts, or tanks move (a sliding tank may dig): the steps worked out ahead go.
void forgetStepsAhead();
// The rules of a new trial's flight and the tanks' box, before its first step.
void startTrialFlight(bool lineOfSight);
// One step of the flight; true when the trial ends there.
bool advanceTrialFlight();

struct TrialPoint
{
    double x, y, vx, vy;
};

// Steps worked out ahead of the calls that take them: nearly every step of a trial only moves
// the point, and worked out in a run such steps cost a fraction of a call each, the point's
// values staying in registers from one to the next. The field and the tanks stand still while
// the computer thinks, so a step comes out the same whenever it is worked out.
struct StepsAhead
{
    static constexpr int32_t kAhead = 64;
    TrialPoint points[kAhead];
    const TrialPoint* next = points;
    const TrialPoint* end = points;
};
extern StepsAhead stepsAhead;

// Takes the next step when it was worked out ahead; false when it must be flown.
inline bool takeStepAhead()
{
    StepsAhead& ahead = stepsAhead;
    if (ahead.next == ahead.end)
        return false;
    const TrialPoint& p = *ahead.next++;
    ComputerPlayer& c = computerPlayer;
    c.trialX = p.x;
    c.trialY = p.y;
    c.trialVx = p.vx;
    c.trialVy = p.vy;
    return true;
}
