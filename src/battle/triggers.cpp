/*
 * Reads trigger blocks into lists of commands, each with its eight field expressions packed into
 * one float program that the runner reads in the same order. parseTrigger registers a trigger by
 * name and lets a TriggerReader take its keys one by one. Once the actions have been read,
 * resolveTriggerActions turns the commands' action names into definitions, which has to happen
 * before a launch can spawn anything. freeTriggers ends the running instances together with the
 * triggers they point to.
 */
#include "src/battle/triggers.h"

#include "src/battle/expressions.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponfiles.h"

#include <cstring>

// Points at elements of the deque below, which do not move when more are added at its end. A later
// trigger of the same name takes over the entry.
TriggerRegistry triggerRegistry;

namespace {

// Every trigger read since the last free, the replaced ones too: the registry points into it.
std::deque<Trigger> triggers;

// In the order in which executeTriggerCommand runs the fields; the index is also the place in
// TriggerReader::fields.
const char* const kFieldKeys[kCommandFieldCount] = {
    "AX:", "BX:", "XOFFSET:", "YOFFSET:", "XOFFSET2:", "YOFFSET2:", "ANGLE:", "POWER:",
};

int fieldOfKey(const char* key)
{
    for (int i = 0; i < kCommandFieldCount; ++i)
        if (std::strcmp(kFieldKeys[i], key) == 0)
            return i;
    return -1;
}

// Builds one trigger. The expressions of the command started last wait in fields, so their keys
// may come in another order than the program needs; the next command or the end of the block packs
// them.
struct TriggerReader
{
    BlockReader& block;
    Trigger& trigger;
    ExpressionBuffer fields[kCommandFieldCount];
    bool pending = false;

    // Writes each field's codes followed by 0.0, and just the 0.0 for a field not given, so the
    // runner finds all of them. With 2 codes in one field and 3 in another, eight fields make 13
    // floats.
    void finishPending()
    {
        if (!pending)
            return;
        std::vector<float>& program = trigger.commands.back().program;
        size_t size = kCommandFieldCount;
        for (const ExpressionBuffer& field : fields)
            size += size_t(field.count);
        program.reserve(size);
        for (const ExpressionBuffer& field : fields)
        {
            program.insert(program.end(), field.codes, field.codes + field.count);
            program.push_back(0.0f);
        }
        pending = false;
    }
    // The previous command must be packed before the new one is added, because finishPending
    // writes to the last command. The reference holds only until the next command is added.
    TriggerCommand& startCommand(PartKind kind)
    {
        finishPending();
        for (ExpressionBuffer& field : fields)
            field.count = 0;
        trigger.commands.emplace_back();
        trigger.commands.back().kind = kind;
        pending = true;
        return trigger.commands.back();
    }
    void tokenize(const char* text, int field, bool infix, const char* key)
    {
        if (!tokenizeExpression(text, fields[field], infix))
            block.fault("the %s expression of trigger %s is cut to its %d values", key,
                        trigger.name.c_str(), kExpressionBufferSize);
    }
    // The keys that act on the command started last; false before the first one.
    bool hasCommand(const char* key)
    {
        if (pending)
            return true;
        block.fault("%s before the first command of trigger %s is ignored", key,
                    trigger.name.c_str());
        return false;
    }
    void readKey()
    {
        const char* key = block.key();
        if (block.keyIs("TIMEDELAY:"))
        {
            const int32_t delay = block.integer();
            startCommand(PartKind::Unknown).delay = delay;
        }
        else if (block.keyIs("COMMAND:"))
        {
            // Read before the check, so that the line is consumed even when there is no command to
            // take it.
            const char* name = block.restOfLine("COMMAND:");
            if (hasCommand(key))
                trigger.commands.back().actionName = name;
        }
        else if (block.keyIs("TYPE:"))
        {
            const bool command = hasCommand(key);
            PartKind unchanged = command ? trigger.commands.back().kind : PartKind::Unknown;
            const auto kind = PartKind(block.choice(
                {
                    {"UNKNOWN", int32_t(PartKind::Unknown)},
                    {"BULLET", int32_t(PartKind::Bullet)},
                    {"EXPLOSION", int32_t(PartKind::Explosion)},
                    {"SHRAPNEL", int32_t(PartKind::Shrapnel)},
                    {"DIRTBALL", int32_t(PartKind::DirtBall)},
                    {"FIRE", int32_t(PartKind::Fire)},
                    {"SUPERBALL", int32_t(PartKind::SuperBall)},
                    {"CRUISER", int32_t(PartKind::Cruiser)},
                    {"ZAPPER", int32_t(PartKind::Zapper)},
                    {"DIRTSLINGER", int32_t(PartKind::DirtSlinger)},
                    {"PILEDRIVER", int32_t(PartKind::PileDriver)},
                    {"MAGICWALL", int32_t(PartKind::MagicWall)},
                    {"DIRTMOVER", int32_t(PartKind::DirtMover)},
                    {"TRACER", int32_t(PartKind::Tracer)},
                    {"JUMPJETS", int32_t(PartKind::JumpJets)},
                },
                int32_t(unchanged)));
            if (command)
                trigger.commands.back().kind = kind;
        }
        else if (const int field = fieldOfKey(key); field >= 0)
        {
            // The longest field key, YOFFSET2:, has 9 characters, so none is cut.
            char keyword[16];
            std::strncpy(keyword, key, sizeof keyword - 1);
            keyword[sizeof keyword - 1] = '\0';
            const char* text = block.restOfLine(keyword);
            if (hasCommand(keyword))
                tokenize(text, field, false, keyword);
        }
        else if (block.keyIs("SOUND_EFFECT:"))
        {
            if (!pending)
            {
                hasCommand(key);
                block.word(); // its file is not loaded for nothing
                return;
            }
            const SoundRef sound = block.sound();
            // A sound that is not on leaves the command's earlier one in place.
            if (sound.on)
                trigger.commands.back().sound = sound;
        }
        else if (block.keyIs("FOG:"))
        {
            if (hasCommand(key))
                trigger.commands.back().kind = PartKind::Fog;
        }
        else if (block.keyIs("LOOP"))
        {
            const int32_t count = block.integer();
            startCommand(PartKind::Loop).repeatCount = count;
        }
        else if (block.keyIs("ENDLOOP"))
            startCommand(PartKind::EndLoop);
        else if (block.keyIs("ELSE"))
            startCommand(PartKind::Else);
        else if (block.keyIs("ENDIF"))
            startCommand(PartKind::EndIf);
        else if (block.keyIs("IF"))
        {
            const std::string condition = block.restOfLine("IF");
            startCommand(PartKind::If);
            // Goes into the first field because the runner evaluates a condition from the start of
            // the program.
            tokenize(condition.c_str(), int(CommandField::AX), true, "IF");
        }
    }
};

} // namespace

// Registers the trigger before reading its body, so a block that does not open still leaves an
// empty trigger that can be found by name.
void* parseTrigger(BlockReader& block, const char* name)
{
    Trigger& trigger = triggers.emplace_back();
    trigger.name = name;
    triggerRegistry.insert_or_assign(trigger.name, &trigger);
    TriggerReader reader{block, trigger, {}, false};
    if (!block.open(BlockEnd::LeadingBrace))
        return &trigger;
    while (block.nextKey())
        reader.readKey();
    // No further command follows to pack the last one; without this its program would stay empty.
    reader.finishPending();
    return &trigger;
}

// A pass of its own, so a command may name an action that is read after it. One that is not found
// keeps whatever findAction returns for it; with a null definition the runner spawns nothing.
void resolveTriggerActions()
{
    for (const auto& [name, trigger] : triggerRegistry)
        for (TriggerCommand& command : trigger->commands)
            if (!command.actionName.empty())
                command.definition = findAction(command.actionName.c_str(), command.kind);
}

// Instances and registry hold pointers into the deque, so both are emptied before it.
void freeTriggers()
{
    clearAllTriggers();
    triggerRegistry.clear();
    triggers.clear();
}

// Null for an unknown name. The pointer holds until freeTriggers, even if the name is defined
// again.
const Trigger* findTrigger(const char* name)
{
    const auto found = triggerRegistry.find(name);
    return found == triggerRegistry.end() ? nullptr : found->second;
}
