#include "src/settings/gameconfig.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/os/files.h"
#include "platform/paths.h"
#include "platform/tagrecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

GameConfig gameConfig;

namespace {

// The game writes well under a kilobyte; a larger file is not this one, and reading it whole
// could exhaust memory.
constexpr long kMaxConfigBytes = 64 * 1024;

enum class Range
{
    Switch,      // 0 or 1
    NotNegative, // 0 or more
    Digit,       // 0 to 9
    Text,        // kept as typed
    UpperText,   // upper case
};

using ConfigText = char[kConfigTextSize];

// The values in the file's order.
struct ConfigField
{
    const char* key;
    Range range;
    int GameConfig::*number;      // null for a text
    ConfigText GameConfig::*text; // null for a number
    bool onlyWhenSet;             // written only when not 0
};

constexpr ConfigField kConfigFields[] = {
    {"logTxt", Range::Switch, &GameConfig::logTxt, nullptr, true},
    {"syncLogTxt", Range::Switch, &GameConfig::syncLogTxt, nullptr, true},
    {"autoCheckSyncLog", Range::Switch, &GameConfig::autoCheckSyncLog, nullptr, true},
    {"networkExeCRC", Range::NotNegative, &GameConfig::networkExeCRC, nullptr, false},
    {"networkForceToWindow", Range::Switch, &GameConfig::networkForceToWindow, nullptr, false},
    {"networkIPSupport", Range::Switch, &GameConfig::networkIPSupport, nullptr, false},
    {"networkIP2IPAddress", Range::Text, nullptr, &GameConfig::networkIP2IPAddress, false},
    {"player1Name", Range::UpperText, nullptr, &GameConfig::player1Name, false},
    {"player1Color", Range::Digit, &GameConfig::player1Color, nullptr, false},
    {"player2Name", Range::UpperText, nullptr, &GameConfig::player2Name, false},
    {"player2Color", Range::Digit, &GameConfig::player2Color, nullptr, false},
    {"cpuDifficulty", Range::Digit, &GameConfig::cpuDifficulty, nullptr, false},
    {"netPlayerName", Range::Text, nullptr, &GameConfig::netPlayerName, false},
    {"startupCheckUpdates", Range::Switch, &GameConfig::startupCheckUpdates, nullptr, false},
};

int clampToRange(int value, Range range)
{
    switch (range)
    {
    case Range::Switch:
        return std::clamp(value, 0, 1);
    case Range::NotNegative:
        return std::max(value, 0);
    case Range::Digit:
        return std::clamp(value, 0, 9);
    default:
        return value;
    }
}

// The file has no escape for a double quote: written as it is, one would end the value early
// and the rest of the file would be misread, so it is left out.
std::string withoutQuotes(const char* text)
{
    std::string kept;
    for (; *text; ++text)
        if (*text != '"')
            kept += *text;
    return kept;
}

} // namespace

void resetGameConfig()
{
    gameConfig = GameConfig{};
}

std::string formatGameConfig(const GameConfig& config)
{
    std::string text = "<VD_CONFIG\n";
    for (const ConfigField& field : kConfigFields)
    {
        if (field.number && field.onlyWhenSet && config.*field.number == 0)
            continue;
        const std::string value =
            field.text ? withoutQuotes(config.*field.text) : std::to_string(config.*field.number);
        text += "    " + std::string(field.key) + "=\"" + value + "\"\n";
    }
    text += "/>\n";
    return text;
}

void readGameConfigText(const char* text, GameConfig& config)
{
    TagRecord record;
    TagRecord::Parse(text, record);
    for (const ConfigField& field : kConfigFields)
    {
        if (field.number)
        {
            config.*field.number = clampToRange(TagRecord::GetInt(record, field.key), field.range);
            continue;
        }
        char* value = config.*field.text;
        snprintf(value, kConfigTextSize, "%.*s", kConfigTextLimit,
                 TagRecord::GetString(record, field.key));
        if (field.range == Range::UpperText)
            toUpperInPlace(value);
    }
}

void loadGameConfig()
{
    resetGameConfig();
    char path[kPathBufferSize];
    snprintf(path, sizeof path, "%s", userFilePath("vd.cfg"));
    std::vector<char> text;
    switch (readWholeFile(path, text, kMaxConfigBytes))
    {
    case FileText::Missing:
        // A file that is there but cannot be opened is the player's: it is not replaced.
        if (path[0] && os::fileExists(path))
            logMessage("%s cannot be opened; the defaults stay\n", path);
        else
            saveGameConfig();
        return;
    case FileText::Unreadable:
        logMessage("%s is empty or cannot be read; the defaults stay\n", path);
        return;
    case FileText::Read:
        break;
    }
    readGameConfigText(text.data(), gameConfig);
}

int saveGameConfig()
{
    const char* path = userFilePath("vd.cfg");
    if (replaceFileContents(path, formatGameConfig(gameConfig)))
        return 1;
    logMessage("vd.cfg could not be written; the file stays as it was\n");
    return 0;
}
