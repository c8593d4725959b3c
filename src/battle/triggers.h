// Triggers, the scripts of the weapons: each a named list of commands that start after their
// delays, spawn parts or other triggers and steer the script with loops and conditions. Read
// from the "TRIGGER:" sections of the weapon files.
#pragma once
#include "src/battle/blockreader.h"
#include "src/battle/partkinds.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The eight sub-programs of a command's program, in this order, each ending in 0.0. An "IF"
// keeps its condition in the first.
enum class CommandField
{
    AX,
    BX,
    X,
    Y,
    X2,
    Y2,
    Angle,
    Power,
};
constexpr int kCommandFieldCount = 8;

struct TriggerCommand
{
    std::string actionName;           // "COMMAND:"; empty for none (the control words)
    int32_t delay = 0;                // milliseconds after the command before it
    const void* definition = nullptr; // what the action name resolved to
    int32_t repeatCount = 0;          // "LOOP"
    PartKind kind = PartKind::Unknown;
    SoundRef sound; // "SOUND_EFFECT:"
    std::vector<float> program;
};

struct Trigger
{
    std::string name;
    std::vector<TriggerCommand> commands;
};

// Names in byte order; a name defined twice keeps the later trigger.
using TriggerRegistry = std::map<std::string, Trigger*, std::less<>>;
extern TriggerRegistry triggerRegistry;

// The "TRIGGER:" row of the kind table: reads one section into a trigger.
void* parseTrigger(BlockReader& block, const char* name);
// Every command with an action name keeps what that name is registered as (and its kind).
void resolveTriggerActions();
// Frees every trigger (running instances first: they point into them).
void freeTriggers();
const Trigger* findTrigger(const char* name);
