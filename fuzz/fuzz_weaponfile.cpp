// Weapon files come with every pack a player installs: their plain text (what is left after
// descrambling) may hold any bytes. The file reader and the block reader, with parsers plugged
// into every kind that read each kind of value, must never crash, hang or overrun; nor must the
// triggers, read by their own parser and each run for a few steps.
#include "engine/imagecache.h"
#include "engine/soundcache.h"
#include "fuzz/throwaway_user_folder.h"
#include "src/battle/blockreader.h"
#include "src/battle/partkinds.h"
#include "src/battle/triggerrun.h"
#include "src/battle/triggers.h"
#include "src/battle/weaponfiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> commands;
char definition;

// The key's first letter picks the value kind it is read as, so every kind meets every input.
void* readEveryValueKind(BlockReader& block, const char*)
{
    if (!block.open(BlockEnd::LeadingBrace))
        return &definition;
    char name[52];
    char text[258];
    Image* frames[30];
    while (block.nextKey())
    {
        if (block.keyIs("COMMAND:"))
        {
            commands.push_back(block.restOfLine("COMMAND:"));
            continue;
        }
        switch (block.key()[0])
        {
        case 'I':
            block.integer();
            break;
        case 'R':
            block.real();
            break;
        case 'F':
            block.flag();
            break;
        case 'E':
            block.choice({{"ONE", 1}, {"TWO", 2}}, 0);
            break;
        case 'C':
            block.colour();
            break;
        case 'N':
            block.name(name);
            break;
        case 'T':
            block.text(text);
            break;
        case 'L':
            block.images(frames, 30, ImageTarget::Kept8Bit, true);
            break;
        case 'S':
            block.sound();
            break;
        default:
            break;
        }
    }
    return &definition;
}

// Enough for loops, nested launches and the step budget to come into play; the first few
// triggers in name order, so that one input stays quick however many it defines.
constexpr int kStepsPerTrigger = 4;
constexpr int kTriggersPerInput = 4;

void runEveryTrigger()
{
    int run = 0;
    for (const auto& [name, trigger] : triggerRegistry)
    {
        if (++run > kTriggersPerInput)
            break;
        launchTrigger(name.c_str(), 400, 200, 45, 10, 0, 0, 0);
        for (int step = 0; step < kStepsPerTrigger && anyTriggerRunning(); ++step)
            updateTriggers();
        clearAllTriggers();
    }
}

void resolveCommands()
{
    for (const std::string& command : commands)
    {
        PartKind kind = PartKind::Unknown;
        findAction(command.c_str(), kind);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useThrowawayUserFolder("weapons");
    // The recording parser's definitions are not the kinds' own records: nothing may spawn
    // from them, so the triggers run with every spawn but their own left out.
    for (PartKindRow& row : partKindTable)
        if (row.kind != PartKind::Trigger)
        {
            row.parse = readEveryValueKind;
            row.spawn = nullptr;
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    parseWeaponText(text.c_str(), "fuzz.wep");
    resolveCommands();
    resolveTriggerActions();
    runEveryTrigger();
    commands.clear();
    unloadWeapons();
    imageCache.Destroy();
    soundCache.Destroy();
    return 0;
}
