// Any bytes as a settings file, as "vd.cfg" and as "score.dat": what the readers make of them
// must stay in range, and what the writers make of that must read back the same.
#include "fuzz/throwaway_user_folder.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "src/settings/highscores.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the game's weapons. The list points into flags, so a Catalogue must outlive the
// lists it hands out.
struct Catalogue
{
    int32_t flags[4] = {};
    SettingsWeaponList list()
    {
        // Two names differ in case alone, so lookups meet a near duplicate.
        static const char* const names[] = {"Missile", "Big Shot", "missile", "Roller"};
        SettingsWeaponList weapons;
        for (int i = 0; i < 4; ++i)
            weapons.push_back({names[i], &flags[i]});
        return weapons;
    }
};

// Copies the values out of the global option rows, trapping on one outside 0 to valueCount - 1.
std::vector<int32_t> options()
{
    std::vector<int32_t> values;
    for (const GameOptionRow& row : gameOptionRows)
    {
        if (row.value < 0 || row.value >= row.valueCount)
            __builtin_trap();
        values.push_back(row.value);
    }
    return values;
}

void checkSettings(const char* text)
{
    Catalogue catalogue;
    catalogue.flags[1] = 1;
    readGameSettingsText(text, catalogue.list());
    bool anyAvailable = false;
    // A flag of 0 means available. Even a text that turns all four weapons off must leave one.
    for (int32_t flag : catalogue.flags)
        anyAvailable |= flag == 0;
    if (!anyAvailable)
        __builtin_trap();

    // The option rows are global and the second read overwrites them, so their values are saved
    // first.
    const std::vector<int32_t> read = options();
    // Starts with all flags 0, unlike the first catalogue, so a 1 found here afterwards came from
    // the written text.
    Catalogue again;
    const std::string written = formatGameSettings(catalogue.list());
    readGameSettingsText(written.c_str(), again.list());
    if (options() != read || memcmp(again.flags, catalogue.flags, sizeof again.flags) != 0)
        __builtin_trap();
}

void checkConfig(const char* text)
{
    GameConfig config;
    readGameConfigText(text, config);
    if (config.player1Color < 0 || config.player1Color > 9 || config.networkExeCRC < 0 ||
        config.logTxt < 0 || config.logTxt > 1 || strlen(config.player1Name) > 254)
        __builtin_trap();
    GameConfig again;
    readGameConfigText(formatGameConfig(config).c_str(), again);
    // Comparing the written texts rather than the structs leaves out padding and whatever lies
    // behind the end of a name.
    if (formatGameConfig(again) != formatGameConfig(config))
        __builtin_trap();
}

void checkScores(const uint8_t* data, size_t size)
{
    HighScoreTable table;
    memset(&table, 0xAB, sizeof table); // every field must be filled, whatever the size
    decodeHighScores(data, size, table);
    for (const HighScoreEntry* rows : {table.bestGames, table.lastGames})
        for (int i = 0; i < kHighScoreRows; ++i)
        {
            const HighScoreEntry& e = rows[i];
            // Byte 11 of a name must be 0, which limits it to 11 characters and keeps it
            // terminated.
            if (e.firstName[11] || e.secondName[11] || e.firstScore < 0 || e.secondScore < 0 ||
                e.firstColour < 0 || e.firstColour > 9 || e.secondColour < 0 || e.secondColour > 9)
                __builtin_trap();
        }
    const std::string bytes = encodeHighScores(table);
    HighScoreTable again;
    decodeHighScores(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), again);
    // A second encoding must give the same bytes, and the size is fixed whatever the input's was.
    if (bytes.size() != kHighScoreFileBytes || encodeHighScores(again) != bytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useThrowawayUserFolder("settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    // The text readers stop at the first zero byte, which may come before this one; the score
    // reader gets the raw bytes with their full size.
    text.push_back('\0');
    checkSettings(text.data());
    checkConfig(text.data());
    checkScores(data, size);
    return 0;
}
