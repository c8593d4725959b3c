// The best five and the last five games between two human players, kept in "score.dat".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct PlayerRecord;

constexpr int kHighScoreRows = 5;
constexpr size_t kHighScoreEntryBytes = 40;
constexpr size_t kHighScoreFileBytes = 2 * kHighScoreRows * kHighScoreEntryBytes;

// The two players in the order of their records, not winner first. An entry whose first name
// is empty is an empty row.
struct HighScoreEntry
{
    char firstName[12];
    int32_t firstScore;
    int32_t firstColour;
    char secondName[12];
    int32_t secondScore;
    int32_t secondColour;
};

struct HighScoreTable
{
    HighScoreEntry bestGames[kHighScoreRows]; // by the sum of both scores, highest first
    HighScoreEntry lastGames[kHighScoreRows]; // the most recent game first
};

extern HighScoreTable highScores;

// Reads "score.dat" from the user folder; a missing file is created with empty tables.
void loadHighScores();
// Enters the game of the two player records in both tables and rewrites "score.dat". A game
// in which the computer plays either side is not recorded.
void recordGameResult();

// The file's bytes: best games then last games, each entry field by field, little-endian. A
// shorter input fills what it holds; every name is ended within its 12 bytes, colours are
// kept to 0 to 9 and negative scores read as 0, since the title screen shows them as they are.
void decodeHighScores(const uint8_t* bytes, size_t size, HighScoreTable& table);
std::string encodeHighScores(const HighScoreTable& table);
// The game of `first` and `second` entered in both tables.
void enterGame(HighScoreTable& table, const PlayerRecord& first, const PlayerRecord& second);
