/*
 * Tests the high score tables, from ranking a finished game in memory to the 400 bytes of
 * score.dat. The fixture empties the global highScores and sets both players; a test then calls
 * loadHighScores, which takes the tables from the file, and often recordGameResult, which enters
 * the game held in playerRecords and writes the file again. encodeHighScores turns the tables into
 * file bytes, so memory and file can be compared directly.
 */
#include "src/settings/highscores.h"

#include "src/settings/players.h"
#include "tests/src/settings/user_folder_fixture.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

PlayerRecord player(const char* name, int32_t score, int32_t colour)
{
    PlayerRecord record;
    snprintf(record.name, sizeof record.name, "%s", name);
    record.score = score;
    record.colour = colour;
    return record;
}

HighScoreEntry entry(const char* name, int32_t firstScore, int32_t secondScore)
{
    HighScoreEntry row = {};
    snprintf(row.firstName, sizeof row.firstName, "%s", name);
    snprintf(row.secondName, sizeof row.secondName, "%s", "OTHER");
    row.firstScore = firstScore;
    row.secondScore = secondScore;
    return row;
}

// The array reference fixes the row count, so unused rows are listed too, as empty strings.
std::vector<std::string> firstNames(const HighScoreEntry (&rows)[kHighScoreRows])
{
    std::vector<std::string> names;
    for (const HighScoreEntry& row : rows)
        names.push_back(row.firstName);
    return names;
}

class HighScoreTest : public UserFolderTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        highScores = HighScoreTable{};
        playerRecords[0] = player("ANN", 120, 2);
        playerRecords[1] = player("BOB", 80, 3);
    }
};

TEST_F(HighScoreTest, FirstRunCreatesFourHundredZeroBytes)
{
    // A row already in memory shows that loading with no file clears the tables as well as
    // creating the file.
    highScores.bestGames[0] = entry("OLD", 1, 1);
    loadHighScores();
    EXPECT_EQ(readFile(user / "score.dat"), std::string(400, '\0'));
    EXPECT_EQ(encodeHighScores(highScores), std::string(400, '\0'));
}

// Rows compare by the sum of both scores. In the tie case the game makes 200 + 100 = 300: it stays
// below A with 500 and goes before B, the first of two rows with 300, and E drops out. INT_MAX
// twice makes 4294967294, which does not fit in 32 bits.
TEST(HighScoreTables, AGameGoesBeforeTheFirstRowItTiesOrBeats)
{
    const struct
    {
        const char* what;
        std::vector<HighScoreEntry> best;
        int32_t first, second;
        std::vector<std::string> bestAfter;
    } cases[] = {
        {"empty tables", {}, 120, 80, {"NEW", "", "", "", ""}},
        {"a tie goes first",
         {entry("A", 250, 250), entry("B", 300, 0), entry("C", 0, 300), entry("D", 100, 0),
          entry("E", 0, 0)},
         200,
         100,
         {"A", "NEW", "B", "C", "D"}},
        {"below all five",
         {entry("A", 500, 0), entry("B", 400, 0), entry("C", 300, 0), entry("D", 200, 0),
          entry("E", 100, 0)},
         20,
         30,
         {"A", "B", "C", "D", "E"}},
        {"an empty row takes a game of 0",
         {entry("A", 500, 0), entry("B", 400, 0), entry("C", 300, 0), entry("D", 200, 0)},
         0,
         0,
         {"A", "B", "C", "D", "NEW"}},
        {"the best game of all",
         {entry("A", 500, 0), entry("B", 400, 0), entry("C", 300, 0), entry("D", 200, 0),
          entry("E", 100, 0)},
         INT_MAX,
         INT_MAX,
         {"NEW", "A", "B", "C", "D"}},
    };
    for (const auto& c : cases)
    {
        HighScoreTable table = {};
        // A case with fewer than five rows leaves zeroed ones behind it, and a game of 0 ties with
        // such a row and so takes it.
        std::copy(c.best.begin(), c.best.end(), table.bestGames);
        // Last games go by recency, not score: the new one takes row 0 even when it misses the
        // best table, and the row named 4 falls off the end.
        for (int i = 0; i < kHighScoreRows; ++i)
            table.lastGames[i] = entry(std::to_string(i).c_str(), i, 0);
        enterGame(table, player("NEW", c.first, 4), player("SECOND", c.second, 5));
        EXPECT_EQ(firstNames(table.bestGames), c.bestAfter) << c.what;
        EXPECT_EQ(firstNames(table.lastGames),
                  (std::vector<std::string>{"NEW", "0", "1", "2", "3"}))
            << c.what;
        const HighScoreEntry& last = table.lastGames[0];
        EXPECT_EQ(last.firstScore, c.first) << c.what;
        EXPECT_EQ(last.firstColour, 4) << c.what;
        EXPECT_STREQ(last.secondName, "SECOND") << c.what;
        EXPECT_EQ(last.secondScore, c.second) << c.what;
        EXPECT_EQ(last.secondColour, 5) << c.what;
    }
}

TEST_F(HighScoreTest, ARecordedGameIsWrittenFieldByField)
{
    loadHighScores();
    recordGameResult();
    const std::string file = readFile(user / "score.dat");
    ASSERT_EQ(file.size(), 400u);
    // The explicit 40 is needed because the string would otherwise end at the first zero byte.
    // Each player takes 12 name bytes, a 4-byte score and a 4-byte colour, low byte first: 0x78 is
    // 120 and 0x50 is 80. Five such entries put the last games at 200.
    const std::string entryBytes("ANN\0\0\0\0\0\0\0\0\0"
                                 "\x78\0\0\0"
                                 "\x02\0\0\0"
                                 "BOB\0\0\0\0\0\0\0\0\0"
                                 "\x50\0\0\0"
                                 "\x03\0\0\0",
                                 40);
    EXPECT_EQ(file.substr(0, 40), entryBytes);
    EXPECT_EQ(file.substr(200, 40), entryBytes);
    EXPECT_EQ(file.substr(40, 160), std::string(160, '\0'));

    // With memory emptied first, the tables compared below can come from the file alone.
    highScores = HighScoreTable{};
    loadHighScores();
    EXPECT_EQ(encodeHighScores(highScores), file);
}

TEST_F(HighScoreTest, AGameWithTheComputerIsNotRecorded)
{
    loadHighScores();
    for (int computerSide = 0; computerSide < 2; ++computerSide)
    {
        playerRecords[computerSide].computer = 1;
        recordGameResult();
        playerRecords[computerSide].computer = 0;
    }
    EXPECT_EQ(encodeHighScores(highScores), std::string(400, '\0'));
    EXPECT_EQ(readFile(user / "score.dat"), std::string(400, '\0'));
}

TEST_F(HighScoreTest, AShortFileFillsWhatItHolds)
{
    HighScoreTable full = {};
    for (int i = 0; i < kHighScoreRows; ++i)
    {
        full.bestGames[i] = entry(("BEST " + std::to_string(i)).c_str(), 100 - i, 7);
        full.bestGames[i].firstColour = i;
        snprintf(full.bestGames[i].secondName, 12, "ELEVEN CHRS");
        full.lastGames[i] = entry("LAST", i, 1);
    }
    // Entry 3 starts at 120 and its second name at 120 + 12 + 4 + 4 = 140, so the cut at 150
    // leaves ten of the eleven characters and no terminator.
    const std::string bytes = encodeHighScores(full).substr(0, 150);
    writeUserFile("score.dat", bytes);
    loadHighScores();
    // Entries 0 to 2 whole, entry 3 up to the tenth byte of its second name.
    EXPECT_EQ(encodeHighScores(highScores), bytes + std::string(250, '\0'));
    EXPECT_STREQ(highScores.bestGames[3].secondName, "ELEVEN CHR");
    EXPECT_EQ(highScores.bestGames[3].firstColour, 3);
    EXPECT_STREQ(highScores.lastGames[0].firstName, "");
    EXPECT_EQ(readFile(user / "score.dat"), bytes);
}

TEST_F(HighScoreTest, ADamagedFileLoadsAsTheTitleScreenCanShowItAndRecordsWithoutOverflow)
{
    std::string bytes;
    const auto le32 = [&bytes](int32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((uint32_t(value) >> shift) & 0xFF);
    };
    for (int e = 0; e < 10; ++e)
    {
        bytes += std::string(12, char('A' + e)); // no terminator
        le32(INT_MAX);
        le32(77);
        bytes += std::string(12, char('a' + e));
        le32(e % 2 ? INT_MIN : INT_MAX);
        le32(-4);
    }
    writeUserFile("score.dat", bytes + "trailing bytes past the tables");
    loadHighScores();

    // Loading brings the fields into range: the twelfth name byte gives way to a terminator,
    // colour 77 becomes 9 and -4 becomes 0, and a score of INT_MIN becomes 0 while INT_MAX stays.
    const HighScoreEntry& best = highScores.bestGames[2];
    EXPECT_STREQ(best.firstName, "CCCCCCCCCCC");
    EXPECT_STREQ(best.secondName, "ccccccccccc");
    EXPECT_EQ(best.firstScore, INT_MAX);
    EXPECT_EQ(best.firstColour, 9);
    EXPECT_EQ(highScores.bestGames[1].secondScore, 0);
    EXPECT_EQ(highScores.bestGames[2].secondScore, INT_MAX);
    EXPECT_EQ(best.secondColour, 0);

    // The game sums to 4294967293, between row A at 4294967294 and row B at 2147483647, whose
    // negative second score now counts as 0.
    playerRecords[0] = player("ANN", INT_MAX, 1);
    playerRecords[1] = player("BOB", INT_MAX - 1, 2);
    recordGameResult(); // sums past INT_MAX: below the first row's, above the second's
    EXPECT_EQ(firstNames(highScores.bestGames),
              (std::vector<std::string>{"AAAAAAAAAAA", "ANN", "BBBBBBBBBBB", "CCCCCCCCCCC",
                                        "DDDDDDDDDDD"}));
    EXPECT_STREQ(highScores.lastGames[0].firstName, "ANN");

    // Recording drops the trailing bytes, and loading the saved file once more must change
    // nothing, since its values are already in range.
    const HighScoreTable recorded = highScores;
    const std::string file = readFile(user / "score.dat");
    ASSERT_EQ(file.size(), 400u);
    loadHighScores();
    EXPECT_EQ(encodeHighScores(highScores), encodeHighScores(recorded));
}

TEST_F(HighScoreTest, AWriteThatCannotHappenKeepsWhatIsThere)
{
    blockWithFolder("score.dat");
    loadHighScores();
    recordGameResult();
    EXPECT_STREQ(highScores.bestGames[0].firstName, "ANN"); // kept for this run
    EXPECT_TRUE(blockedFolderIntact("score.dat"));
    EXPECT_NE(log().find("score.dat could not be written"), std::string::npos) << log();
}

TEST_F(HighScoreTest, AFileThatCannotBeOpenedIsNotReplaced)
{
    if (!writeUnreadableUserFile("score.dat", "player's bytes"))
        GTEST_SKIP() << "this user reads files whatever their permissions";
    loadHighScores();
    // Unlike a missing file, one that exists but cannot be opened is not replaced by zero bytes;
    // the tables are just empty in memory.
    EXPECT_EQ(encodeHighScores(highScores), std::string(400, '\0'));
    EXPECT_EQ(readUserFile("score.dat"), "player's bytes");
}

} // namespace
