#include "src/screens/computerplayer.h"

#include "engine/frame.h"
#include "platform/mathutil.h"
#include "platform/timer.h"
#include "src/battle/common.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/common.h"
#include "src/screens/computerflight.h"
#include "src/screens/match.h"
#include "src/screens/matchcontrols.h"
#include "src/screens/turns.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"

#include <cmath>

ComputerPlayer computerPlayer;
double computerWaitClock = 0.0;
int computerTurnStarted = 0;

namespace {

constexpr double kPi = 3.1415927;
constexpr double kNoDistance = 99999.9;
constexpr double kMissToMove = 100;
constexpr double kMissToAimUp = 200;
constexpr int32_t kEdgeMargin = 15;
constexpr double kTurnWaitSeconds = 2.0;

bool relativeTurret()
{
    return gameOptionRows[kTurretOrientationRow].value == 1;
}

bool hasLineOfSight(const WeaponInfo* weapon)
{
    return weapon && weapon->lineOfSight;
}

// A slot without a weapon passes no dirt.
int32_t airDirtCount(const WeaponInfo* weapon)
{
    return weapon ? weapon->airDirtCount : 0;
}

int32_t targetIndex()
{
    const int32_t next = currentTankIndex + 1;
    return next > 1 ? 0 : next;
}

const PlayerRecord& currentPlayer()
{
    return playerRecords[currentTankIndex & 1];
}

bool dirtAt(double x, double y)
{
    return terrain.ClampedMask(truncateToInt32(x), truncateToInt32(y)) != 0;
}

bool dirtAtBarrelTip(const Tank& tank)
{
    return dirtAt(tank.BarrelTipX(), tank.BarrelTipY());
}

// The other tank for aiming: the first of the list, or the second when the first is ours.
const Tank* aimTarget(const Tank& own)
{
    const Tank* first = tankByIndex(0);
    if (first == &own)
        return tankByIndex(1);
    return first;
}

// Every value a turn uses, without starting a trial.
void beginSearch(int32_t countedTrials)
{
    ComputerPlayer& c = computerPlayer;
    c.thinking = 1;
    c.trials = kComputerTrials;
    c.trialsDone = 0;
    c.target = targetIndex();
    c.bestDistance = kNoDistance; // the first trial always becomes the best
    c.countedTrials = countedTrials;
    c.chosenAngle = 0;
    c.chosenPower = 0;
    c.moved = 0;
    c.trialPending = 0;
    forgetTrialFlights();
}

// Air at the three points up the slope beside the tank's base in direction s.
bool wayIsFree(int32_t tx, int32_t ty, int32_t s)
{
    for (int32_t k = 1; k <= 3; ++k)
        if (terrain.ClampedMask(tx + k * s, ty - k) != 0)
            return false;
    return true;
}

// The drive away from the target when the best trial missed widely; false when no move is
// possible or allowed.
bool tryMove(Tank& tank)
{
    ComputerPlayer& c = computerPlayer;
    if (c.bestDistance < kMissToMove || c.moved || tank.m_movesLeft <= 0)
        return false;
    if (hasLineOfSight(c.weapon) && airDirtCount(c.weapon) > 0)
        return false;
    if (dirtAtBarrelTip(tank))
        return false;
    const Tank* target = tankByIndex(c.target);
    int32_t s = target && tank.x < target->x ? -1 : 1;
    const int32_t tx = truncateToInt32(tank.x), ty = truncateToInt32(tank.y);
    if (!wayIsFree(tx, ty, s))
    {
        if (!wayIsFree(tx, ty, -s))
            return false;
        s = -s;
    }
    if ((s < 0 && tx <= kEdgeMargin) || (s > 0 && tx >= terrain.m_width - kEdgeMargin))
        return false;
    beginSearch(c.countedTrials);
    c.moved = 1;
    c.trialPending = 1;
    if (s < 0)
        moveTankLeft();
    else
        moveTankRight();
    return true;
}

// The slot of the weapon with the lowest dirt removal rating, the first of equals; -1 when
// the player holds none.
int32_t lowestRatedSlot()
{
    const PlayerRecord& player = currentPlayer();
    const int32_t choices = currentChoiceCount();
    int32_t best = -1;
    double bestRating = 0;
    for (int32_t slot = 0; slot < choices; ++slot)
    {
        const WeaponInfo* weapon = popupWeapon(slot, player, allWeaponsMode);
        if (weapon && (best < 0 || weapon->dirtRemovalRating < bestRating))
        {
            best = slot;
            bestRating = weapon->dirtRemovalRating;
        }
    }
    return best;
}

void fire(Tank& tank)
{
    ComputerPlayer& c = computerPlayer;
    c.thinking = 0;
    const bool lineOfSight = hasLineOfSight(c.weapon);
    const int32_t dirtCount = airDirtCount(c.weapon);
    if (lineOfSight && dirtCount == 0 && c.bestDistance > kMissToAimUp)
        c.chosenAngle = 260 + computerRandomInt(20); // nearly straight up
    tank.m_barrelAngle = c.chosenAngle;
    tank.m_power = c.chosenPower;
    if (dirtAtBarrelTip(tank) && !(lineOfSight && dirtCount > 1))
    {
        // Buried: dig out with the weakest digger at the lowest power.
        tank.m_power = 1;
        const int32_t slot = lowestRatedSlot();
        if (slot >= 0)
            tank.m_weapon = slot;
    }
    fireShot();
    drawAngleReadout();
    drawPowerReadout();
    drawPowerBar(0);
    drawWeaponReadout();
}

void decide(Tank& tank)
{
    if (!tryMove(tank))
        fire(tank);
}

void endTrial()
{
    ComputerPlayer& c = computerPlayer;
    if (const Tank* target = tankByIndex(c.target))
    {
        const double d = std::hypot(c.trialX - target->x, c.trialY - target->y);
        if (d < c.bestDistance)
        {
            c.bestDistance = d;
            c.bestAngle = truncateToInt32(c.trialAngle);
            c.bestPower = truncateToInt32(c.trialPower);
        }
    }
    ++c.trialsDone;
    if (c.trialsDone <= c.countedTrials)
    {
        c.chosenAngle = c.bestAngle;
        c.chosenPower = c.bestPower;
    }
}

// After a drive: the next trial starts from where the tank stopped. False when the search
// cannot go on.
[[gnu::noinline]] bool startPendingTrial()
{
    computerPlayer.trialPending = 0;
    startComputerTrial();
    return computerPlayer.thinking != 0;
}

// A trial's end: the next trial, or the decision once every trial is done.
[[gnu::noinline]] void finishTrial()
{
    ComputerPlayer& c = computerPlayer;
    endTrial();
    if (c.trialsDone < c.trials)
    {
        startComputerTrial();
        return;
    }
    if (Tank* tank = currentTank())
        decide(*tank);
    else
        c.thinking = 0;
}

// A step not worked out ahead.
[[gnu::noinline]] void searchStep()
{
    if (computerPlayer.trialPending && !startPendingTrial())
        return;
    if (advanceTrialFlight())
        finishTrial();
}

} // namespace

void resetComputerPlayer()
{
    computerPlayer = ComputerPlayer{};
    computerPlayer.target = -1;
    computerPlayer.bestDistance = kNoDistance;
    forgetTrialFlights();
}

void startComputerTurn(int32_t countedTrials)
{
    beginSearch(countedTrials);
    startComputerTrial();
}

void startComputerTrial()
{
    ComputerPlayer& c = computerPlayer;
    forgetStepsAhead();
    Tank* tank = currentTank();
    if (!tank || !terrain.m_dirtMask.pixels || terrain.m_width <= 0 || terrain.m_height <= 0)
    {
        c.thinking = 0;
        return;
    }
    c.weapon = selectedWeapon();
    c.dirtCrossingsLeft = airDirtCount(c.weapon);
    c.inDirt = 0;

    double a;
    if (hasLineOfSight(c.weapon))
    {
        const Tank* other = aimTarget(*tank);
        const double dx = other ? other->x - tank->x : 0, dy = other ? other->y - tank->y : 0;
        a = std::atan2(dy, dx) * 180 / kPi - 35 + computerRandomInt(70);
    }
    else
        a = 225 + computerRandomInt(90);
    const bool relative = relativeTurret();
    if (relative)
        a -= tank->m_bodyAngle;
    // The fan around the direct line reaches below 0: wrapped, the barrel and its read-out
    // stay within 0 to 359.
    c.trialAngle = std::trunc(wrapAngle360(a));
    const double f =
        relative ? std::trunc(wrapAngle360(c.trialAngle + tank->m_bodyAngle)) : c.trialAngle;
    c.trialPower = 40 + computerRandomInt(60);

    const double barrelAngle = tank->m_barrelAngle;
    tank->m_barrelAngle = c.trialAngle;
    c.trialX = tank->BarrelTipX();
    c.trialY = tank->BarrelTipY();
    tank->m_barrelAngle = barrelAngle;

    startTrialFlight(hasLineOfSight(c.weapon));
    const double speed = c.trialPower * 0.11 + 1.1;
    const double radians = f / 180 * kPi;
    c.trialVx = std::cos(radians) * speed;
    c.trialVy = std::sin(radians) * speed;
}

bool stepComputerTrial()
{
    if (tanksStillMoving())
    {
        forgetStepsAhead();
        return false;
    }
    advanceComputerSearch();
    return true;
}

// The step runs some hundred thousand times a turn: a step worked out ahead is only taken,
// and the rare turns stay out of line.
void advanceComputerSearch()
{
    if (!takeStepAhead()) [[unlikely]]
        searchStep();
}

void thinkComputerPlayer()
{
    ComputerPlayer& c = computerPlayer;
    if (!c.thinking)
        return;
    // A driving tank would hold the loop for the whole budget, and forever on a clock that
    // stands still within a frame: wait for a later step instead. Nothing in the loop sets a
    // tank moving but the start of a drive, which ends the call.
    if (tanksStillMoving())
    {
        forgetStepsAhead();
        return;
    }
    const uint32_t start = timer.GetElapsedMs();
    uint32_t previous = start;
    while (c.thinking)
    {
        const uint32_t now = timer.GetElapsedMs();
        if (now < previous || now - start >= kComputerThinkMs)
            return;
        previous = now;
        advanceComputerSearch();
        if (c.trialPending)
            return; // a drive began
    }
}

void prepareComputerTurn()
{
    computerWaitClock = 0.0;
    computerTurnStarted = 0;
    Tank* tank = currentTank();
    if (tank && currentPlayer().computer)
        tank->m_weapon = computerRandomInt(currentChoiceCount());
}

void updateComputerWait()
{
    if (gamePhase == PHASE_GAME_OVER)
        return;
    const PlayerRecord& player = currentPlayer();
    if (!player.computer || computerTurnStarted)
        return;
    controlsLocked = 1;
    computerWaitClock += stepSeconds;
    if (computerWaitClock <= kTurnWaitSeconds)
        return;
    while (computerWaitClock > kTurnWaitSeconds)
        computerWaitClock -= kTurnWaitSeconds;
    startComputerTurn(computerCountedTrials(player.difficulty));
    computerTurnStarted = 1;
}
