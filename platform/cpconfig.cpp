/*
 * Turns the settings into text and back, and lets command-line words change them in memory. The
 * table kCpFields drives writing, reading and logging, so a new setting needs a member and a row
 * there. Loading parses the file into cpConfig and then switches the logs; saving formats cpConfig
 * and replaces the file. Words must be split before they can be searched or applied, and what they
 * change reaches the file only through a later save.
 */
#include "platform/cpconfig.h"

#include "platform/bbuf.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/tagrecord.h"
#include "platform/timer.h"

#include <cstdio>
#include <cstring>

CpConfig cpConfig;

namespace {

// The game writes a few hundred bytes; anything past this is not a settings file, and reading
// it whole could exhaust memory.
constexpr long kMaxConfigBytes = 64 * 1024;

// The values in the file's order; the log names four of them differently.
struct CpField
{
    const char* key;
    const char* logName;
    int CpConfig::*member; // null for the driver name, the one text value
    bool isSwitch;         // 0 or 1; otherwise a size, at least 0
    // Leaving the key out loses nothing, because a missing key reads as 0.
    bool onlyWhenSet;      // written only when not 0
};

// The order of the rows is the order of the lines in the file and in the log.
constexpr CpField kCpFields[] = {
    {"fullscreen", "fullscreen", &CpConfig::fullscreen, true, false},
    {"desktopResolution", "desktopResolution", &CpConfig::desktopResolution, true, false},
    {"wave", "waveFlag", &CpConfig::wave, true, false},
    {"music", "musicFlag", &CpConfig::music, true, false},
    {"gfxDriver", "gfxDriver", nullptr, false, false},
    {"requestWidth", "requestWidth", &CpConfig::requestWidth, false, false},
    {"requestHeight", "requestHeight", &CpConfig::requestHeight, false, false},
    {"msgLog", "msgLogFlag", &CpConfig::msgLog, true, true},
    {"bdgLog", "bridgeLogFlag", &CpConfig::bdgLog, true, true},
};

// Any number is accepted: 7 counts as 1 and -3 as 0.
int clampSwitch(int value)
{
    return value > 1 ? 1 : value < 0 ? 0 : value;
}

int clampSize(int value)
{
    return value < 0 ? 0 : value;
}

} // namespace

std::string formatCpConfig(const CpConfig& config)
{
    // The longest line is the driver's: 255 characters of name and 17 around it, well within the
    // buffer.
    char line[320];
    std::string text = "<CP_CONFIG\n";
    for (const CpField& field : kCpFields)
    {
        if (field.member == nullptr)
            snprintf(line, sizeof line, "    %s=\"%s\"\n", field.key, config.gfxDriver);
        else if (config.*field.member != 0 || !field.onlyWhenSet)
            snprintf(line, sizeof line, "    %s=\"%d\"\n", field.key, config.*field.member);
        else
            continue;
        text += line;
    }
    text += "/>\n";
    return text;
}

void readCpConfigText(const char* text, CpConfig& config)
{
    TagRecord record;
    TagRecord::Parse(text, record);
    for (const CpField& field : kCpFields)
    {
        if (field.member == nullptr)
        {
            const char* driver = TagRecord::GetString(record, field.key);
            // An empty name counts as missing, so the current driver stays. A longer one is cut to
            // 255 characters.
            if (driver[0])
                snprintf(config.gfxDriver, sizeof config.gfxDriver, "%s", driver);
            continue;
        }
        // A missing key overrides the default as well: a text without "wave" switches the sound
        // off although CpConfig starts with 1.
        const int value = TagRecord::GetInt(record, field.key);
        config.*field.member = field.isSwitch ? clampSwitch(value) : clampSize(value);
    }
}

void cp_loadConfig()
{
    char path[kPathBufferSize];
    snprintf(path, sizeof path, "%s", userFilePath("cp.cfg"));
    std::vector<char> text;
    switch (readWholeFile(path, text, kMaxConfigBytes))
    {
    case FileText::Missing:
        // Creates the file from the values in memory, which then stay in force.
        cp_saveConfig();
        return;
    case FileText::Unreadable:
        return;
    case FileText::Read:
        break;
    }
    readCpConfigText(text.data(), cpConfig);
    // The back buffer logs its steps from the run that reads the switch, not the word.
    if (cpConfig.bdgLog == 1)
        bbuf.logEnabled = 1;

    // The values are logged after clamping, so the log shows what is in effect and not what the
    // file said.
    if (cpConfig.bdgLog != 1)
        return;
    for (const CpField& field : kCpFields)
        if (field.member == nullptr)
            logMessage("CP %s=%s\n", field.logName, cpConfig.gfxDriver);
        else
            logMessage("CP %s=%d\n", field.logName, cpConfig.*field.member);
    logMessage("CP config loaded [%d]\n", logTimestamp());
}

void cp_saveConfig()
{
    // Leaves before the log line, so "saved" is logged only when the file was replaced.
    if (!replaceFileContents(userFilePath("cp.cfg"), formatCpConfig(cpConfig)))
        return;
    if (cpConfig.bdgLog == 1)
        logMessage("CP config saved [%d]\n", logTimestamp());
}

// The words point into the given text, which must be writable and outlive them. A null command
// line gives no words.
std::vector<char*> splitCommandLine(char* commandLine)
{
    std::vector<char*> words;
    if (!commandLine)
        return words;
    char* p = commandLine;
    while (*p)
    {
        while (*p == ' ')
            ++p;
        // Blanks at the end would otherwise add an empty word.
        if (!*p)
            break;
        words.push_back(p);
        while (*p && *p != ' ')
            ++p;
        // Ends the word by overwriting its blank and steps past it: "game  sfx_off" gives "game"
        // and "sfx_off", the second blank being skipped in the next round.
        if (*p)
            *p++ = '\0';
    }
    return words;
}

bool hasPortableWord(const std::vector<char*>& words)
{
    for (const char* word : words)
        if (strcmp(word, "portable") == 0)
            return true;
    return false;
}

void applyCommandLineWord(const char* word)
{
    // "windowed" also turned the desktop's composition off on the system the game was made
    // for; here the window needs nothing of the kind.
    const struct
    {
        const char* word;
        // Opposite words point to the same member, so of "sfx_on" and "sfx_off" the one applied
        // last wins.
        int* value;
        int setTo;
    } words[] = {
        {"fullscreen", &cpConfig.fullscreen, 1},
        {"windowed", &cpConfig.fullscreen, 0},
        {"desktop_resolution", &cpConfig.desktopResolution, 1},
        {"stretched", &cpConfig.desktopResolution, 0},
        {"sfx_on", &cpConfig.wave, 1},
        {"sfx_off", &cpConfig.wave, 0},
        {"music_on", &cpConfig.music, 1},
        {"music_off", &cpConfig.music, 0},
        {"msgLog_on", &cpConfig.msgLog, 1},
        {"msgLog_off", &cpConfig.msgLog, 0},
        {"bdgLog_on", &cpConfig.bdgLog, 1},
        {"bdgLog_off", &cpConfig.bdgLog, 0},
    };
    // The comparison is exact, including upper and lower case: "msglog_on" matches nothing.
    for (const auto& entry : words)
        if (strcmp(word, entry.word) == 0)
        {
            *entry.value = entry.setTo;
            return;
        }
}
