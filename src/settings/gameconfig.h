// The game's own settings in "vd.cfg": log switches, network options, the local players'
// names and colours, the computer level and the network name.
#pragma once
#include <cstdint>
#include <string>

constexpr int kConfigTextSize = 256;  // each text value's buffer
constexpr int kConfigTextLimit = 254; // characters kept of a text value

struct GameConfig
{
    int logTxt = 0;
    int syncLogTxt = 0;
    int autoCheckSyncLog = 0;
    int32_t networkExeCRC = 0;
    int networkForceToWindow = 1;
    int networkIPSupport = 0;
    char networkIP2IPAddress[kConfigTextSize] = "";
    char player1Name[kConfigTextSize] = "PLAYER 1";
    int player1Color = 2;
    char player2Name[kConfigTextSize] = "PLAYER 2";
    int player2Color = 3;
    int cpuDifficulty = 4;
    char netPlayerName[kConfigTextSize] = "Player";
    int startupCheckUpdates = 0;
};

extern GameConfig gameConfig;

void resetGameConfig();
// Resets, then reads "vd.cfg" from the user folder; a missing file is written with the
// defaults, a file that cannot be read whole leaves the defaults and the file as they are.
void loadGameConfig();
// Writes the whole file. 1 when it was written and is in place, else 0 (logged); the old
// file then stays as it was.
int saveGameConfig();

// The file's text for `config`, and the values read from such a text (missing keys read as
// 0 or empty, then every value is clamped to its range).
std::string formatGameConfig(const GameConfig& config);
void readGameConfigText(const char* text, GameConfig& config);
