/*
 * Keeps the global highScores table and "score.dat" in step. Loading clears the table and decodes
 * up to 400 bytes into it; recording a game between two humans enters it in the table and rewrites
 * the whole file. The reader and the writer walk the same layout, 12 bytes of name, score and
 * colour for each player, so a change to one needs the same change in the other. loadHighScores
 * has to run before recordGameResult, or the file is replaced by a table that lacks its earlier
 * games.
 */
#include "src/settings/highscores.h"

#include "platform/log.h"
#include "platform/os/files.h"
#include "platform/paths.h"
#include "src/settings/players.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

HighScoreTable highScores;

namespace {

// Reads little-endian fields from a block that is zero past its end.
struct ByteReader
{
    // Borrowed, and read without a bounds check: the caller provides a block that covers all the
    // fields it asks for.
    const uint8_t* bytes;
    size_t offset = 0;

    void text(char (&out)[12])
    {
        // The twelfth byte is overwritten, so a field without a zero still ends as a string of 11
        // characters.
        memcpy(out, bytes + offset, sizeof out);
        out[sizeof out - 1] = '\0';
        offset += sizeof out;
    }
    int32_t le32()
    {
        const uint8_t* p = bytes + offset;
        offset += 4;
        // Each byte is widened before its shift, since a top byte of 0x80 or more would overflow a
        // signed int. The bytes D2 04 00 00 give 1234.
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                       uint32_t(p[3]) << 24);
    }
};

struct ByteWriter
{
    std::string bytes;

    void text(const char (&name)[12])
    {
        char field[12] = {}; // bytes after the name's end are written as zeros
        memcpy(field, name, strnlen(name, sizeof field - 1));
        bytes.append(field, sizeof field);
    }
    void le32(int32_t value)
    {
        const uint32_t v = uint32_t(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((v >> shift) & 0xFF);
    }
};

// The three reads advance one shared offset, so their order is the file's order.
void readPlayer(ByteReader& in, char (&name)[12], int32_t& score, int32_t& colour)
{
    in.text(name);
    score = std::max(in.le32(), 0);
    colour = std::clamp(in.le32(), 0, 9);
}

void writeEntry(ByteWriter& out, const HighScoreEntry& entry)
{
    out.text(entry.firstName);
    out.le32(entry.firstScore);
    out.le32(entry.firstColour);
    out.text(entry.secondName);
    out.le32(entry.secondScore);
    out.le32(entry.secondColour);
}

// Two scores may each be near the largest int32.
int64_t sumOf(const HighScoreEntry& entry)
{
    // One operand is widened before the addition; widening the finished sum would be too late.
    return int64_t(entry.firstScore) + int64_t(entry.secondScore);
}

HighScoreEntry entryOf(const PlayerRecord& first, const PlayerRecord& second)
{
    // Starting from zeros and copying at most 11 bytes leaves each name terminated.
    HighScoreEntry entry = {};
    memcpy(entry.firstName, first.name, strnlen(first.name, sizeof entry.firstName - 1));
    entry.firstScore = first.score;
    entry.firstColour = first.colour;
    memcpy(entry.secondName, second.name, strnlen(second.name, sizeof entry.secondName - 1));
    entry.secondScore = second.score;
    entry.secondColour = second.colour;
    return entry;
}

// Puts `entry` at `row`, the rows after it moving down one and the last one dropped.
void insertAt(HighScoreEntry (&rows)[kHighScoreRows], int row, const HighScoreEntry& entry)
{
    // The ranges overlap, so the copy runs from the end. With row 1, rows 1 to 3 land in 2 to 4
    // and the old row 4 is lost; with row 4 nothing moves.
    std::copy_backward(rows + row, rows + kHighScoreRows - 1, rows + kHighScoreRows);
    rows[row] = entry;
}

bool writeHighScores()
{
    if (replaceFileContents(userFilePath("score.dat"), encodeHighScores(highScores)))
        return true;
    logMessage("score.dat could not be written; the file stays as it was\n");
    return false;
}

} // namespace

void decodeHighScores(const uint8_t* bytes, size_t size, HighScoreTable& table)
{
    uint8_t block[kHighScoreFileBytes] = {};
    // The size is tested because memcpy must not be given a null pointer, even for 0 bytes. A
    // longer input is cut at the block's end.
    if (size > 0)
        memcpy(block, bytes, std::min(size, sizeof block));
    ByteReader in{block};
    for (HighScoreEntry* rows : {table.bestGames, table.lastGames})
        for (int i = 0; i < kHighScoreRows; ++i)
        {
            readPlayer(in, rows[i].firstName, rows[i].firstScore, rows[i].firstColour);
            readPlayer(in, rows[i].secondName, rows[i].secondScore, rows[i].secondColour);
        }
}

std::string encodeHighScores(const HighScoreTable& table)
{
    ByteWriter out;
    for (const HighScoreEntry* rows : {table.bestGames, table.lastGames})
        for (int i = 0; i < kHighScoreRows; ++i)
            writeEntry(out, rows[i]);
    return out.bytes;
}

// The game enters the best list at most once but the recent list in any case. With best sums 900,
// 700, 500, 0 and 0, a game of 700 takes the second row and pushes the older 700 to the third.
void enterGame(HighScoreTable& table, const PlayerRecord& first, const PlayerRecord& second)
{
    const HighScoreEntry game = entryOf(first, second);
    // A game that ties a row goes before it; empty rows sum to 0, so they always take a game.
    for (int i = 0; i < kHighScoreRows; ++i)
        if (sumOf(game) >= sumOf(table.bestGames[i]))
        {
            insertAt(table.bestGames, i, game);
            break;
        }
    insertAt(table.lastGames, 0, game);
}

void loadHighScores()
{
    highScores = HighScoreTable{};
    char path[kPathBufferSize];
    snprintf(path, sizeof path, "%s", userFilePath("score.dat"));
    if (FILE* file = path[0] ? fopen(path, "rb") : nullptr)
    {
        uint8_t bytes[kHighScoreFileBytes];
        const size_t size = fread(bytes, 1, sizeof bytes, file);
        fclose(file);
        decodeHighScores(bytes, size, highScores);
        return;
    }
    // A file that is there but cannot be opened is the player's: it is not replaced.
    if (path[0] && os::fileExists(path))
        logMessage("%s cannot be opened; the high scores start empty\n", path);
    else
        writeHighScores();
}

void recordGameResult()
{
    const PlayerRecord& first = playerRecords[0];
    const PlayerRecord& second = playerRecords[1];
    if (first.computer != 0 || second.computer != 0)
        return;
    // The table is updated before the write, so a game whose write fails stays in memory and goes
    // out with the next write that succeeds.
    enterGame(highScores, first, second);
    writeHighScores();
}
