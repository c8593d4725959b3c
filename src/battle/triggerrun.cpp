/*
 * Launches scripts, steps them every 4 ms and removes them when they end. launchTrigger appends an
 * instance to triggerInstances and makes it current; updateTriggers walks the list,
 * runTriggerInstance runs whatever is due, and executeTriggerCommand computes the instance's
 * fields before it hands them to the kind table's spawn. That spawn may launch another trigger
 * while the walk is under way, so the list and currentTriggerInstance are shared by the walker,
 * the launcher and the tank codes of expressions. The limits and the one-time log flags last until
 * clearAllTriggers.
 */
#include "src/battle/triggerrun.h"

#include "platform/log.h"
#include "platform/sound.h"
#include "src/battle/expressions.h"
#include "src/battle/netrandom.h"
#include "src/battle/synclog.h"
#include "src/settings/gameconfig.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

// Held by pointer so that an instance stays where it is when a nested launch grows the vector in
// the middle of its own command.
std::vector<std::unique_ptr<TriggerInstance>> triggerInstances;
size_t currentTriggerInstance = 0;
BarrelPivotSource barrelPivotSource = nullptr;

namespace {

constexpr int kMaxLoggedRunFaults = 32; // per shot: a looping script cannot fill the log
constexpr int32_t kStepMs = 4;
constexpr int32_t kStackSize = 42;

// What has been logged since the last clearAllTriggers; each flag lets its message through once.
struct RunLog
{
    int faults = 0;
    bool commandBudget = false; // logged; quiet until a step ends within the budget
    bool instanceCap = false;
    bool recordCap = false;
    bool emptyStack = false;
};
RunLog runLog;

void runFault(const char* format, ...) __attribute__((format(printf, 1, 2)));
void runFault(const char* format, ...)
{
    if (runLog.faults > kMaxLoggedRunFaults)
        return;
    // Calls 1 to 32 find the count at 0 to 31 and are logged; call 33 finds 32 and writes the
    // closing notice. After that 33 > 32 returns at once, so the counter stops growing.
    if (runLog.faults++ == kMaxLoggedRunFaults)
    {
        logMessage("Triggers: more faults in this shot; the rest are not logged\n");
        return;
    }
    va_list values;
    va_start(values, format);
    logMessageV(format, values);
    va_end(values);
}

int32_t commandsThisStep = 0;
int32_t recordsHeld = 0; // by every instance together
// Set by runTriggerInstance when the budget is spent; it ends the walk in updateTriggers.
bool stepCut = false;

bool syncLogsOn()
{
    return gameConfig.syncLogTxt != 0;
}

// Codes share one float array with their operands. The caller has checked that position lies
// inside the program.
int32_t codeAt(const std::vector<float>& program, int32_t position)
{
    return saturatingInt32(program[size_t(position)]);
}

// X and Y are the list's current instance's: after a nested launch, the new one's.
double tankValue(int32_t code, const TriggerInstance& running)
{
    // The fallback serves an instance that is run while the list has no current element.
    const TriggerInstance& current = currentTriggerInstance < triggerInstances.size()
                                         ? *triggerInstances[currentTriggerInstance]
                                         : running;
    // Within the tank range the own tank's codes sit at both ends and the other tank's between
    // them. The test means nothing for a code that isTankCode rejects.
    const bool own =
        code <= int32_t(ExpressionOp::OwnTankDirect) || code >= int32_t(ExpressionOp::OwnTankX);
    const int32_t tank = own ? current.tank : (current.tank == 0 ? 1 : 0);
    const BarrelPivot pivot = barrelPivotSource ? barrelPivotSource(tank) : BarrelPivot{};
    switch (ExpressionOp(code))
    {
    case ExpressionOp::OtherTankX:
    case ExpressionOp::OwnTankX:
        return pivot.x;
    case ExpressionOp::OtherTankY:
    case ExpressionOp::OwnTankY:
        return pivot.y;
    default:
        break;
    }
    // The angle from the trigger's point to the pivot, in radians from -pi to pi.
    const double t = std::atan2(pivot.y - current.y, pivot.x - current.x);
    switch (ExpressionOp(code))
    {
    case ExpressionOp::OwnTankHoriz:
    case ExpressionOp::OtherTankHoriz:
        // 180 when the pivot has the smaller x, otherwise 0. With the pivot at x 100 and the point
        // at 300 on the same y, t is pi, which lies between the bounds, so the result is 180.
        return std::fabs(t) > 1.57079635 && std::fabs(t) < 4.71238905 ? 180.0 : 0.0;
    case ExpressionOp::OwnTankVert:
    case ExpressionOp::OtherTankVert:
        // 90 when the pivot has the larger y. At equal y the side decides: a pivot to the right
        // gives t = 0 and so 270, one to the left gives pi, just under the bound, and so 90.
        return t > 0.0 && t < 3.1415927 ? 90.0 : 270.0;
    default:
        return t * 57.29577866666166;
    }
}

// Relies on the tank codes being one unbroken run in ExpressionOp; a new operator placed among
// them would be read as a tank code.
bool isTankCode(int32_t code)
{
    return code >= int32_t(ExpressionOp::OwnTankHoriz) && code <= int32_t(ExpressionOp::OwnTankY);
}

// Degrees in and out, as the scripts write angles.
double inDegrees(double (*function)(double), double value)
{
    // The result is scaled as well as the argument: the sine of 90 comes out as 1 * 180 / pi,
    // about 57.3.
    constexpr double kPi = 3.141592653589793;
    return function(value * kPi / 180.0) * 180.0 / kPi;
}

// The working stack of one postfix expression. A value pushed when 42 are held is dropped, and a
// pop from the empty stack gives 0, so a malformed script cannot reach outside the array.
struct ValueStack
{
    double values[kStackSize];
    int32_t count = 0;

    void push(double value)
    {
        if (count < kStackSize)
            values[count++] = value;
    }
    double pop()
    {
        if (count > 0)
            return values[--count];
        if (!runLog.emptyStack)
            logMessage("Triggers: an expression takes more values than it gave; 0 for each\n");
        runLog.emptyStack = true;
        return 0.0;
    }
};

// a / b with the floating-point result for a divisor of 0 (an infinity, or NaN for 0 / 0 and
// NaN / 0), worked out without dividing: a pack may divide by 0, both computers get the same
// value, and the conversions that follow saturate it.
double quotient(double a, double b)
{
    if (b != 0.0)
        return a / b;
    if (std::isnan(a) || std::isnan(b) || a == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The sign of a zero divisor counts: 5 over 0.0 is plus infinity, 5 over -0.0 minus infinity.
    return std::signbit(a) != std::signbit(b) ? -infinity : infinity;
}

// a is the value pushed first, b the one on top. Comparisons and logic give 1.0 or 0.0. Call it
// only for codes that isBinary accepts, since whatever has no case is worked out as Or.
double binary(int32_t code, double a, double b)
{
    switch (ExpressionOp(code))
    {
    case ExpressionOp::Add:
        return a + b;
    case ExpressionOp::Subtract:
        return a - b;
    case ExpressionOp::Multiply:
        return a * b;
    case ExpressionOp::Divide:
        return quotient(a, b);
    case ExpressionOp::Remainder:
        // Takes the sign of the dividend: -7 and 3 give -1.
        return std::fmod(a, b);
    case ExpressionOp::Power:
        return std::pow(a, b);
    case ExpressionOp::Atan2:
        // The value pushed first is the x and the second the y: 0 then 5 is atan2(5, 0), pi / 2 in
        // radians.
        return std::atan2(b, a);
    case ExpressionOp::Equal:
        return a == b;
    case ExpressionOp::NotEqual:
        return a != b;
    case ExpressionOp::Greater:
        return a > b;
    case ExpressionOp::GreaterEqual:
        return a >= b;
    case ExpressionOp::Less:
        return a < b;
    case ExpressionOp::LessEqual:
        return a <= b;
    case ExpressionOp::And:
        return a != 0.0 && b != 0.0;
    default: // Or
        return a != 0.0 || b != 0.0;
    }
}

// Must accept just the codes that binary handles, and depends on their order in ExpressionOp: a
// code accepted here takes two values off the stack.
bool isBinary(int32_t code)
{
    return (code >= int32_t(ExpressionOp::Add) && code <= int32_t(ExpressionOp::Divide)) ||
           code == int32_t(ExpressionOp::Remainder) || code == int32_t(ExpressionOp::Power) ||
           (code >= int32_t(ExpressionOp::Atan2) && code <= int32_t(ExpressionOp::Or));
}

void writeTriggerDump(const TriggerInstance& instance)
{
    writeSyncLog("<TRIGGER name=\"%s\">\n", instance.trigger->name.c_str());
    for (const ExecutedCommand& done : instance.executed)
        writeSyncLog("\t<COMMAND name=\"%s\" loopCounter=\"%d\" x=\"%f\" y=\"%f\" x2=\"%f\" "
                     "y2=\"%f\" angle=\"%f\" power=\"%f\" tank=\"%i\" ax=\"%f\" bx=\"%f\" \\>\n",
                     done.name, done.loopCounter, done.x, done.y, done.x2, done.y2, done.angle,
                     done.power, done.tank, done.ax, done.bx);
    writeSyncLog("<\\TRIGGER>\n");
}

// Only marks the instance. updateTriggers removes it after the walk, because runTriggerInstance
// still uses it when this returns.
void finish(TriggerInstance& instance)
{
    instance.finished = 1;
    if (syncLogsOn())
        writeTriggerDump(instance);
}

// From the current command forward to the ELSE or ENDIF that ends the branch; off the end
// of the trigger leaves the current command past its last.
void skipBranch(TriggerInstance& instance)
{
    const std::vector<TriggerCommand>& commands = instance.trigger->commands;
    // Counts open IFs, so that an inner ELSE is passed over. In IF, IF, ELSE, ENDIF, ELSE the
    // depth goes 1, 2, 2, 1, 0 and the outer IF stops on the last ELSE.
    int depth = 1;
    auto index = size_t(instance.currentCommand);
    while (depth > 0)
    {
        if (++index >= commands.size())
            break;
        const PartKind kind = commands[index].kind;
        if (kind == PartKind::If)
            ++depth;
        else if (kind == PartKind::EndIf || (kind == PartKind::Else && depth == 1))
            --depth;
    }
    // Left on the ELSE or ENDIF itself: runTriggerInstance adds one, so the next command to run is
    // the first one after it.
    instance.currentCommand = int32_t(index);
}

void record(TriggerInstance& instance, const char* name)
{
    if (!syncLogsOn())
        return;
    // Both limits bound only the memory of the log. The script runs on and its effects stay the
    // same.
    if (instance.executed.size() >= size_t(kMaxExecutedRecords) ||
        recordsHeld >= kMaxExecutedRecordsHeld)
    {
        if (!runLog.recordCap)
            logMessage("Triggers: %s has run too many commands; the sync log keeps no more "
                       "of them\n",
                       instance.trigger->name.c_str());
        runLog.recordCap = true;
        return;
    }
    // Given back in updateTriggers when the instance is removed; the two must stay in balance.
    ++recordsHeld;
    ExecutedCommand& done = instance.executed.emplace_back();
    // Names longer than 51 characters are cut.
    std::snprintf(done.name, sizeof done.name, "%s", name);
    done.loopCounter = syncStepCounter;
    done.x = instance.x;
    done.y = instance.y;
    done.x2 = instance.x2;
    done.y2 = instance.y2;
    done.angle = instance.angle;
    done.power = instance.power;
    done.tank = instance.tank;
    done.ax = instance.ax;
    done.bx = instance.bx;
}

} // namespace

// The infix form changes the field in place, strictly left to right and without precedence: a
// field of 10 with Add 2, Multiply 3 ends as 36. An empty sub-program leaves the field as it was.
void evaluateExpression(const TriggerInstance& instance, const std::vector<float>& program,
                        int32_t& position, int32_t loopCount, double resetValue, double matchValue,
                        double& field)
{
    const auto end = int32_t(program.size());
    // Reads the operand without testing it, so a literal 0.0 is not mistaken for the end of the
    // sub-program. A program that breaks off supplies 0.
    const auto operand = [&] { return position < end ? double(program[size_t(position++)]) : 0.0; };
    while (position < end && program[size_t(position)] != 0.0f)
    {
        const int32_t code = codeAt(program, position++);
        switch (ExpressionOp(code))
        {
        case ExpressionOp::Add:
            field += operand();
            break;
        case ExpressionOp::Subtract:
            field -= operand();
            break;
        case ExpressionOp::Multiply:
            field *= operand();
            break;
        case ExpressionOp::Divide:
            field = quotient(field, operand());
            break;
        case ExpressionOp::Random:
            // Adds the draw to the field. Both computers must make the same draws in the same
            // order, so nothing that differs between them may decide whether this is reached.
            field += double(netRandom(uint32_t(saturatingInt32(operand())), "triggers", 1342));
            break;
        case ExpressionOp::Set:
            field = operand();
            break;
        case ExpressionOp::Abs:
            field = std::fabs(field);
            break;
        case ExpressionOp::Reset:
            field = resetValue;
            break;
        case ExpressionOp::Match:
            field = matchValue;
            break;
        case ExpressionOp::TerrainBottom:
            field = 449.0;
            break;
        case ExpressionOp::LoopCount:
            field = loopCount;
            break;
        case ExpressionOp::Postfix:
            // The postfix reader consumes the rest of this sub-program and its closing 0.0. Hence
            // the return: carrying on here would run the next field's codes on this field.
            evaluatePostfixExpression(instance, program, position, loopCount, resetValue,
                                      matchValue, field);
            return;
        default:
            if (isTankCode(code))
                field = tankValue(code, instance);
            else
                runFault("Unknown operator %i\n", code);
            break;
        }
    }
    // Steps over the closing 0.0, so the next call starts on the following field.
    if (position < end)
        ++position;
}

// Works on a stack and writes the field only at the end, so Current reads the old value
// throughout. Literal 2, Literal 3, Add, Literal 4, Multiply leaves 5, then 20, and the field
// becomes 20.
void evaluatePostfixExpression(const TriggerInstance& instance, const std::vector<float>& program,
                               int32_t& position, int32_t loopCount, double resetValue,
                               double matchValue, double& field)
{
    const auto end = int32_t(program.size());
    ValueStack stack;
    while (position < end && program[size_t(position)] != 0.0f)
    {
        const int32_t code = codeAt(program, position++);
        if (isBinary(code))
        {
            // The right operand is on top and comes off first: 7, 3, Subtract gives 4.
            const double b = stack.pop();
            const double a = stack.pop();
            stack.push(binary(code, a, b));
            continue;
        }
        if (isTankCode(code))
        {
            stack.push(tankValue(code, instance));
            continue;
        }
        switch (ExpressionOp(code))
        {
        case ExpressionOp::Literal:
            stack.push(position < end ? double(program[size_t(position++)]) : 0.0);
            break;
        case ExpressionOp::Current:
            stack.push(field);
            break;
        case ExpressionOp::X:
            stack.push(instance.x);
            break;
        case ExpressionOp::Y:
            stack.push(instance.y);
            break;
        case ExpressionOp::AX:
            stack.push(instance.ax);
            break;
        case ExpressionOp::BX:
            stack.push(instance.bx);
            break;
        case ExpressionOp::Angle:
            stack.push(instance.angle);
            break;
        case ExpressionOp::PowerField:
            stack.push(instance.power);
            break;
        case ExpressionOp::Reset:
            stack.push(resetValue);
            break;
        case ExpressionOp::Match:
            stack.push(matchValue);
            break;
        case ExpressionOp::TerrainBottom:
            stack.push(449.0);
            break;
        case ExpressionOp::LoopCount:
            stack.push(loopCount);
            break;
        case ExpressionOp::Random:
            // Takes no operand, unlike the infix Random; a script brings the draw into its own
            // range, for example with Remainder.
            stack.push(double(netRandom(2147483647u, "triggers", 1515)));
            break;
        case ExpressionOp::Abs:
            stack.push(std::fabs(stack.pop()));
            break;
        case ExpressionOp::Floor:
            stack.push(std::floor(stack.pop()));
            break;
        case ExpressionOp::Ceil:
            stack.push(std::ceil(stack.pop()));
            break;
        case ExpressionOp::Round:
            // Halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
            stack.push(std::floor(stack.pop() + 0.5));
            break;
        case ExpressionOp::Sin:
            stack.push(inDegrees(std::sin, stack.pop()));
            break;
        case ExpressionOp::Cos:
            stack.push(inDegrees(std::cos, stack.pop()));
            break;
        case ExpressionOp::Tan:
            stack.push(inDegrees(std::tan, stack.pop()));
            break;
        case ExpressionOp::Not:
            stack.push(stack.pop() == 0.0 ? 1.0 : 0.0);
            break;
        default: // the leading 28, and what only infix reads
            break;
        }
    }
    // The bottom value is the result, so values left above it are ignored. An expression that
    // pushed nothing keeps the field.
    if (stack.count > 0)
        field = stack.values[0];
    if (position < end)
        ++position;
}

// Starts a trigger by name at the end of the list. It also moves currentTriggerInstance, which
// redirects the tank codes and the walk of updateTriggers.
void launchTrigger(const char* name, double x, double y, double angle, double power, double ax,
                   double bx, int32_t tank)
{
    if (triggerInstances.size() >= size_t(kMaxRunningTriggers))
    {
        if (!runLog.instanceCap)
            logMessage("Triggers: %d are running; the launch of %s and any after it are "
                       "refused\n",
                       int(kMaxRunningTriggers), name);
        runLog.instanceCap = true;
        return;
    }
    writeSyncLog("<TRIGGERLAUNCH name=\"%s\" loopCounter=\"%d\" x=\"%f\" y=\"%f\" angle=\"%f\" "
                 "power=\"%f\" tank=\"%i\"\\>\n",
                 name, syncStepCounter, x, y, angle, power, tank);
    const Trigger* trigger = findTrigger(name);
    if (!trigger)
    {
        // NONE is the scripts' way to name nothing, so it is not logged as a fault.
        if (std::strcmp(name, "NONE") != 0)
            runFault("Unable to launch trigger %s in %s:%d\n", name, "triggers", 2297);
        return;
    }
    auto instance = std::make_unique<TriggerInstance>();
    instance->trigger = trigger;
    // The launch copies are not changed afterwards: they are what Reset gives back, for x2 and y2
    // too.
    instance->x = instance->x2 = instance->launchX = x;
    instance->y = instance->y2 = instance->launchY = y;
    instance->angle = instance->launchAngle = angle;
    instance->power = instance->launchPower = power;
    instance->ax = instance->launchAx = ax;
    instance->bx = instance->launchBx = bx;
    instance->tank = tank;
    // front() needs at least one command. An empty trigger still joins the list, already finished,
    // and goes at the end of the next updateTriggers.
    if (trigger->commands.empty())
        instance->finished = 1;
    else
        instance->delayCounter = trigger->commands.front().delay;
    triggerInstances.push_back(std::move(instance));
    currentTriggerInstance = triggerInstances.size() - 1;
}

// The definition is ignored and the name looked up again. The second point is not passed on: the
// new instance starts with x2 and y2 equal to its x and y.
void spawnNestedTrigger(const void*, const SpawnRequest& request)
{
    launchTrigger(request.actionName, request.x, request.y, request.angle, request.power,
                  request.ax, request.bx, request.tank);
}

// Runs the current command. Flow commands return early and touch none of the eight fields; the
// others first compute the fields, then spawn, sound and record. Jumps set currentCommand one
// short of their target, because runTriggerInstance adds one afterwards.
void executeTriggerCommand(TriggerInstance& instance)
{
    const TriggerCommand& command = instance.trigger->commands[size_t(instance.currentCommand)];
    const int32_t loopCount = instance.loops.empty() ? 0 : instance.loops.back().pass;
    switch (command.kind)
    {
    case PartKind::Loop:
        // The count is tested only at ENDLOOP, so the body runs at least once, even for a count of
        // 0.
        instance.loops.push_back({instance.currentCommand, command.repeatCount, 0});
        if (command.sound.on)
            playSound(command.sound.sampleIndex);
        record(instance, "LOOP");
        return;
    case PartKind::EndLoop:
        if (!instance.loops.empty())
        {
            // With a count of 3 the passes are 0, 1 and 2. Going back to the LOOP command means
            // resuming just after it, so its frame, sound and record are not made again.
            LoopFrame& frame = instance.loops.back();
            if (++frame.pass < frame.count)
                instance.currentCommand = frame.loopCommand;
            else
                instance.loops.pop_back();
        }
        return;
    case PartKind::If:
    {
        // Starts at 0, so an IF with an empty condition counts as false.
        double condition = 0.0;
        int32_t position = 0;
        evaluateExpression(instance, command.program, position, loopCount, 0.0, 0.0, condition);
        if (condition == 0.0)
            skipBranch(instance);
        return;
    }
    case PartKind::Else:
        // Reached only after the true branch has run, since a false IF lands on the ELSE and is
        // moved past it.
        skipBranch(instance);
        return;
    default:
        break;
    }

    // Shared by the eight runs below, each of which leaves it at the start of the next field.
    // Their order must be that of kFieldKeys.
    int32_t position = 0;
    const auto run = [&](double& field, double resetValue, double matchValue)
    {
        evaluateExpression(instance, command.program, position, loopCount, resetValue, matchValue,
                           field);
    };
    run(instance.ax, instance.launchAx, 0.0);
    run(instance.bx, instance.launchBx, 0.0);
    // Match in x takes x2 as the last command left it, while Match in x2 sees the x just computed.
    // With x 10 and x2 50, Match in both leaves both at 50.
    run(instance.x, instance.launchX, instance.x2);
    run(instance.y, instance.launchY, instance.y2);
    run(instance.x2, instance.launchX, instance.x);
    run(instance.y2, instance.launchY, instance.y);
    run(instance.angle, instance.launchAngle, 0.0);
    run(instance.power, instance.launchPower, 0.0);

    // A pile driver only makes its noise: nothing of its kind exists to spawn.
    if (command.kind != PartKind::PileDriver)
    {
        // The fields have already changed, so a command that names no action can serve just to
        // compute them. It makes no sound and no record.
        if (!command.definition)
        {
            if (!command.actionName.empty() && command.actionName != "NONE")
                runFault("ERROR: Unable to launch %s in %s:%d\n", command.actionName.c_str(),
                         "triggers", 2133);
            return;
        }
        const SpawnRequest request{command.actionName.c_str(),
                                   instance.tank,
                                   instance.x,
                                   instance.y,
                                   instance.x2,
                                   instance.y2,
                                   instance.angle,
                                   instance.power,
                                   instance.ax,
                                   instance.bx};
        // A kind without a spawn still gets its sound and its record.
        const PartKindRow* row = kindRow(command.kind);
        if (row && row->spawn)
            row->spawn(command.definition, request);
    }
    if (command.sound.on)
        playSound(command.sound.sampleIndex);
    record(instance, command.actionName.c_str());
}

// Runs every command that is due, then lets 4 ms pass. With a first delay of 10 the counter goes
// 10, 6, 2, -2, and the command runs in the fourth step.
void runTriggerInstance(TriggerInstance& instance)
{
    if (instance.finished)
        return;
    const std::vector<TriggerCommand>& commands = instance.trigger->commands;
    while (instance.delayCounter <= 0 && !instance.finished)
    {
        // Stops a script that loops without delay. Returning here skips the countdown, so the
        // waiting command is still due in the next step.
        if (commandsThisStep >= kMaxCommandsPerStep)
        {
            // This instance and those after it go on where they stand in the next step.
            if (!runLog.commandBudget)
                logMessage("Triggers: %d commands ran in one step; the rest wait for the next "
                           "step\n",
                           int(kMaxCommandsPerStep));
            runLog.commandBudget = true;
            stepCut = true;
            return;
        }
        ++commandsThisStep;
        executeTriggerCommand(instance);
        const auto next = size_t(instance.currentCommand) + 1;
        if (next < commands.size())
        {
            instance.currentCommand = int32_t(next);
            // Added, not assigned, so that an overshoot is made up: at -2 a delay of 10 gives 8,
            // and rounding to 4 ms steps does not pile up.
            instance.delayCounter += commands[next].delay;
        }
        else
            finish(instance);
    }
    instance.delayCounter -= kStepMs;
}

// Finished instances stay in the list until the walk is over, so the indexes hold while commands
// run.
void updateTriggers()
{
    commandsThisStep = 0;
    stepCut = false;
    for (size_t node = 0; node < triggerInstances.size() && !stepCut;)
    {
        currentTriggerInstance = node;
        runTriggerInstance(*triggerInstances[node]);
        // Read from currentTriggerInstance because a launch may have moved it to the new last
        // element. The walk then ends, and the new instance first runs in a later step.
        node = currentTriggerInstance + 1;
    }
    if (!stepCut)
        runLog.commandBudget = false;
    std::erase_if(triggerInstances,
                  [](const std::unique_ptr<TriggerInstance>& instance)
                  {
                      if (!instance->finished)
                          return false;
                      recordsHeld -= int32_t(instance->executed.size());
                      return true;
                  });
    currentTriggerInstance = 0;
}

// Drops the instances without writing their dumps. Not to be called from inside a step, where it
// would free the instance that is running.
void clearAllTriggers()
{
    triggerInstances.clear();
    currentTriggerInstance = 0;
    recordsHeld = 0;
    runLog = RunLog{};
}

// Also true for a finished instance until updateTriggers has removed it.
bool anyTriggerRunning()
{
    return !triggerInstances.empty();
}
