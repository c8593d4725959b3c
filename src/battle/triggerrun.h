// Running triggers: each launch is an instance that remembers where, for whom and with what
// values it started and which command comes next; every 4 ms step counts the instances down and
// runs the commands that are due. Deterministic given netRandom, so both computers of a network
// game run the same scripts.
#pragma once
#include "src/battle/triggers.h"

#include <cstdint>
#include <memory>
#include <vector>

// Fixed and equal on both computers, so that a runaway script stops alike on both.
constexpr int32_t kMaxCommandsPerStep = 100000; // over all instances
constexpr int32_t kMaxRunningTriggers = 5000;
constexpr int32_t kMaxExecutedRecords = 100000;      // per instance, for the sync log
constexpr int32_t kMaxExecutedRecordsHeld = 1000000; // over all instances: about 100 MB

struct LoopFrame
{
    int32_t loopCommand; // index of the "LOOP" command
    int32_t count;
    int32_t pass; // from 0
};

struct ExecutedCommand
{
    char name[52]; // the action name, or "LOOP"
    int32_t loopCounter;
    double x, y, x2, y2, angle, power;
    int32_t tank;
    double ax, bx;
};

struct TriggerInstance
{
    int32_t finished = 0;
    double ax = 0, bx = 0, launchAx = 0, launchBx = 0;
    double x = 0, y = 0, x2 = 0, y2 = 0, angle = 0, power = 0;
    double launchX = 0, launchY = 0, launchAngle = 0, launchPower = 0;
    int32_t tank = 0;         // 0 or 1: the other tank is the other index
    int64_t delayCounter = 0; // milliseconds; sums of delays do not wrap
    int32_t currentCommand = 0;
    const Trigger* trigger = nullptr;
    std::vector<ExecutedCommand> executed; // only while sync logs are on
    std::vector<LoopFrame> loops;          // innermost last
};

// What a command hands to the part it spawns.
struct SpawnRequest
{
    const char* actionName;
    int32_t tank;
    double x, y, x2, y2, angle, power, ax, bx;
};

// The list of running instances, in launch order, and its current element.
extern std::vector<std::unique_ptr<TriggerInstance>> triggerInstances;
extern size_t currentTriggerInstance;

// The tank list's barrel pivots, for the tank codes of expressions; null reads both at 0, 0.
struct BarrelPivot
{
    double x = 0;
    double y = 0;
};
using BarrelPivotSource = BarrelPivot (*)(int32_t tank);
extern BarrelPivotSource barrelPivotSource;

void launchTrigger(const char* name, double x, double y, double angle, double power, double ax,
                   double bx, int32_t tank);
// One step of every instance, in list order, then the finished ones are removed.
void updateTriggers();
void runTriggerInstance(TriggerInstance& instance);
void executeTriggerCommand(TriggerInstance& instance);
// One sub-program of `program` from `position` on `field`; `position` ends past its 0.0.
void evaluateExpression(const TriggerInstance& instance, const std::vector<float>& program,
                        int32_t& position, int32_t loopCount, double resetValue, double matchValue,
                        double& field);
void evaluatePostfixExpression(const TriggerInstance& instance, const std::vector<float>& program,
                               int32_t& position, int32_t loopCount, double resetValue,
                               double matchValue, double& field);
void clearAllTriggers();
bool anyTriggerRunning();
// The trigger row's spawn: a nested trigger, started by name.
void spawnNestedTrigger(const void* definition, const SpawnRequest& request);
