// The main menu, its player set-up and the computer-opponent page on the null layer: rows
// that take input only once arrived, the pages of each game kind, typing, swatches, the pulse,
// the LAN notice, and the computer's level, name and colour.
#include "src/screens/menu.h"

#include "platform/os/keys.h"
#include "src/settings/players.h"
#include "tests/src/screens/screen_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Every test starts with default settings on disk, fresh player records and a newly initialised
// menu. The helpers call the menu's scene entry directly, so a scene change shows up only in
// requestedScene and is not carried out; only the last test runs whole game frames.
class MenuTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        networkAllowed = 1;
        // The order matters: the defaults go to disk before menuInitialize, because the menu reads
        // the configuration file again, and resetPlayers takes names from gameConfig, so it
        // follows the reset.
        resetGameConfig();
        saveGameConfig();
        resetPlayers();
        menuInitialize();
    }
    void TearDown() override
    {
        menuTerminate();
        networkAllowed = 1;
        ScreenFixture::TearDown();
    }
    const SceneEntry& menu = sceneTable[SCENE_MENU];

    void frame() { sceneFrame(menu, 16); }
    // Frames until `done` holds; false after 20 seconds of them.
    bool frameUntil(const std::function<bool()>& done)
    {
        for (int n = 0; n < 1250; ++n)
        {
            if (done())
                return true;
            frame();
        }
        // One last look, so a condition that first holds after the 1250th frame still counts.
        return done();
    }
    static Point centre(const MenuItem& item)
    {
        return {(item.hit.left + item.hit.right) / 2, (item.hit.top + item.hit.bottom) / 2};
    }
    void click(const MenuItem& item)
    {
        // The position is worked out once, from where the item is now, so an item should have
        // arrived before it is clicked.
        const Point at = centre(item);
        setMousePos(at.x, at.y);
        // Press and release get a frame each, so the menu sees the button down in one frame and up
        // in the next.
        recordLeftButton(true);
        frame();
        recordLeftButton(false);
        frame();
    }
    void type(int key)
    {
        // The key is down and up again before the frame runs, so the page can learn of it only
        // from the recorded events, not from a held key.
        recordKeyDown(key);
        recordKeyUp(key);
        frame();
    }
    bool rowsIn()
    {
        return frameUntil([] { return groupArrived(rowGroup) == 1; });
    }
    bool setupIn()
    {
        return frameUntil([] { return setupAllArrived == 1; });
    }
    // Chooses a row and waits for the page it opens.
    void chooseRow(int row)
    {
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on with its
        // next line.
        ASSERT_TRUE(rowsIn());
        click(menuRows[row]);
        ASSERT_EQ(rowChosen, row);
    }
    // The CONTINUE of a set-up page, then the wait for what follows it.
    void continueSetup()
    {
        click(setupItems[13]);
        ASSERT_EQ(setupContinuing, 1);
        // Either outcome ends the wait: the flag drops when the same state goes on, as between two
        // players' pages, or the state changes, as when the computer page opens.
        ASSERT_TRUE(frameUntil([] { return setupContinuing == 0 || menuState != MENU_SETUP; }));
    }
};

} // namespace

TEST_F(MenuTest, AClickBeforeTheRowsHaveArrivedDoesNothing)
{
    frame();
    ASSERT_EQ(groupArrived(rowGroup), 0);
    click(menuRows[0]);
    EXPECT_EQ(rowChosen, -1);
    EXPECT_EQ(currentCursor, cursorBusy);
    // The early click must not be kept for later: once the rows are in and one more frame has run,
    // still nothing is chosen. Only a new click counts.
    ASSERT_TRUE(rowsIn());
    frame();
    EXPECT_EQ(rowChosen, -1);
    click(menuRows[0]);
    EXPECT_EQ(rowChosen, 0);
}

TEST_F(MenuTest, OnePlayerGivesASetUpPageThenTheComputerPageThenTheShop)
{
    chooseRow(0);
    ASSERT_TRUE(frameUntil([] { return menuState == MENU_SETUP; }));
    EXPECT_EQ(gameMode, MODE_ONE_PLAYER);
    EXPECT_STREQ(setupItems[0].text, "PLAYER 1");
    ASSERT_TRUE(setupIn());
    continueSetup();
    EXPECT_EQ(menuState, MENU_COMPUTER);
    EXPECT_EQ(currentRecord, 1);
    // The wait is needed because the computer page ignores Enter until all its items are in.
    ASSERT_TRUE(frameUntil([] { return computerAllArrived == 1; }));
    press(os::kVkReturn);
    ASSERT_TRUE(frameUntil([] { return requestedScene == SCENE_SHOP; }));
}

TEST_F(MenuTest, TwoPlayersGiveTwoSetUpPagesThenTheShop)
{
    chooseRow(1);
    ASSERT_TRUE(frameUntil([] { return menuState == MENU_SETUP; }));
    EXPECT_EQ(gameMode, MODE_TWO_PLAYERS);
    std::vector<std::string> pages;
    for (int page = 0; page < 2; ++page)
    {
        // The heading is copied before CONTINUE, since the next player's page reuses the same item
        // for its own text.
        pages.push_back(setupItems[0].text);
        ASSERT_TRUE(setupIn());
        continueSetup();
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"PLAYER 1", "PLAYER 2"}));
    EXPECT_EQ(requestedScene, SCENE_SHOP);
    EXPECT_EQ(menuState, MENU_SETUP);
    // Nothing more happens while the shop is on its way.
    for (int n = 0; n < 50; ++n)
        frame();
    // The index stands one past the two records, 0 and 1; a page that continued a second time
    // would have moved it on.
    EXPECT_EQ(currentRecord, 2);
}

TEST_F(MenuTest, TypingTakesCapitalsDigitsAndBlanksUpToEightCharacters)
{
    struct Case
    {
        const char* what;
        const char* start;
        std::vector<int> keys;
        const char* name;
    };
    // The comma is dropped while the trailing blank stays. In the last case ANNA loses its A and
    // gains an E, giving ANNE.
    const Case cases[] = {
        {"letters, a digit, a blank and a comma", "", {'A', 'B', '1', ' ', 188}, "AB1 "},
        {"a ninth key", "", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "ABCDEFGH"},
        {"backspace on an empty name", "", {os::kVkBack, os::kVkBack, 'Z'}, "Z"},
        {"backspace on a name", "ANNA", {os::kVkBack, 'E'}, "ANNE"},
    };
    for (const Case& c : cases)
    {
        // SetUp has already initialised the menu, so each case ends that one first and starts
        // another from its own saved name. The last one is left for TearDown.
        menuTerminate();
        resetGameConfig();
        std::snprintf(gameConfig.player1Name, kConfigTextSize, "%s", c.start);
        saveGameConfig();
        resetPlayers();
        menuInitialize();
        chooseRow(1);
        ASSERT_TRUE(frameUntil([] { return menuState == MENU_SETUP; }));
        ASSERT_TRUE(setupIn()) << c.what;
        for (int key : c.keys)
            type(key);
        EXPECT_STREQ(setupEditBuffer, c.name) << c.what;
    }
}

TEST_F(MenuTest, KeysTypedWhileTheSetUpFliesInAreDiscarded)
{
    chooseRow(1);
    ASSERT_TRUE(frameUntil([] { return menuState == MENU_SETUP; }));
    const std::string before = setupEditBuffer;
    for (int key : {'X', 'Y', 'Z'})
    {
        // No frame runs between these, so all three keys are waiting when the fly-in goes on.
        recordKeyDown(key);
        recordKeyUp(key);
    }
    ASSERT_TRUE(setupIn());
    // Two frames after arrival give any key that had been kept the chance to appear in the name.
    frame();
    frame();
    EXPECT_EQ(std::string(setupEditBuffer), before);
}

TEST_F(MenuTest, ASwatchSavesTheColourAtOnceAndMovesTheSquare)
{
    chooseRow(0);
    ASSERT_TRUE(frameUntil([] { return menuState == MENU_SETUP; }));
    ASSERT_TRUE(setupIn());
    // Swatch n stands for colour n + 2, so the fifth one, n = 4, gives colour 6.
    click(setupItems[kFirstSwatchItem + 4]);
    EXPECT_EQ(playerRecords[0].colour, 6);
    EXPECT_STREQ(setupItems[4].text, "CYAN");
    EXPECT_EQ(setupSquareX, int32_t(setupItems[kFirstSwatchItem + 4].x - 23));
    // CONTINUE has not been clicked, so the colour can be in the file only if the swatch click
    // itself saved it.
    const std::string saved = readFile(userFilePath("vd.cfg"));
    GameConfig onDisk;
    readGameConfigText(saved.c_str(), onDisk);
    EXPECT_EQ(onDisk.player1Color, 6);
}

TEST_F(MenuTest, ThePulseRunsDownToSeventyAndBack)
{
    MenuPulse pulse;
    // At 5 ms a step each call moves the level by one: from 200 it reaches 70 after 130 calls and
    // is back at 71 on the next.
    stepSeconds = 0.005;
    std::vector<int> levels{pulse.level};
    for (int n = 0; n < 140; ++n)
    {
        stepPulse(pulse);
        levels.push_back(pulse.level);
    }
    EXPECT_EQ(levels[1], 199);
    EXPECT_EQ(levels[130], 70);
    EXPECT_EQ(levels[131], 71);
    EXPECT_EQ(levels[132], 72);
    // Neighbouring levels differ by exactly one, so the pulse neither rests at the turn nor skips
    // a level.
    for (size_t n = 1; n < levels.size(); ++n)
        EXPECT_EQ(std::abs(levels[n] - levels[n - 1]), 1) << n;
    // At 4 ms steps it still moves once per 5 ms.
    MenuPulse slow;
    stepSeconds = 0.004;
    // Five steps of 4 ms make 20 ms, which is four moves: 200 down to 196. Time left over from a
    // step has to carry into the next.
    for (int n = 0; n < 5; ++n)
        stepPulse(slow);
    EXPECT_EQ(slow.level, 196);
}

TEST_F(MenuTest, WithoutNetworkTheLanRowShowsTheNoticeAndControlMakesItWork)
{
    networkAllowed = 0;
    ASSERT_TRUE(rowsIn());
    click(menuRows[2]);
    EXPECT_EQ(lanNoticeShown, 1);
    EXPECT_EQ(rowChosen, -1);
    // Control is set as a held key, so it stays down through both frames of the click.
    inputState.keyStates[os::kVkControl] = 1;
    click(menuRows[2]);
    EXPECT_EQ(lanNoticeShown, 0);
    EXPECT_EQ(rowChosen, 2);
}

TEST_F(MenuTest, ALongNameAndColoursNoSwatchOffersAreDrawnSafely)
{
    // Swatches cover colours 2 to 9, so 0 and 1 can come only from the configuration. They still
    // get a name, but the square has no swatch to mark and its position is -1.
    for (int colour : {0, 1})
    {
        menuTerminate();
        resetGameConfig();
        std::snprintf(gameConfig.player1Name, kConfigTextSize, "%s", "ELEVENCHARS");
        gameConfig.player1Color = colour;
        saveGameConfig();
        resetPlayers();
        // Eleven characters fit the record although typing stops at eight, so the page has to take
        // a name longer than it would let anyone type.
        ASSERT_EQ(std::strlen(playerRecords[0].name), 11u);
        menuInitialize();
        chooseRow(0);
        ASSERT_TRUE(frameUntil([] { return menuState == MENU_SETUP; }));
        ASSERT_TRUE(setupIn());
        EXPECT_STREQ(setupEditBuffer, "ELEVENCHARS");
        EXPECT_STREQ(setupItems[4].text, colour == 0 ? "BLACK" : "WHITE");
        EXPECT_EQ(setupSquareX, -1);
        type('Q'); // full already: nothing is added
        EXPECT_STREQ(setupEditBuffer, "ELEVENCHARS");
        menuRenderBackground();
        frame();
    }
}

TEST_F(MenuTest, TheComputerPageStartsOnTheConfiguredLevelAndNamesTheComputer)
{
    gameConfig.cpuDifficulty = 4;
    saveGameConfig();
    // The menu is started again so that it picks up the level just saved.
    menuTerminate();
    menuInitialize();
    chooseRow(0);
    ASSERT_TRUE(frameUntil([] { return menuState == MENU_SETUP; }));
    ASSERT_TRUE(setupIn());
    continueSetup();
    ASSERT_EQ(menuState, MENU_COMPUTER);
    // Levels 0 to 9 sit in items 3 to 12, so level 4 is item 7.
    EXPECT_EQ(computerSquareX, int32_t(computerItems[3 + 4].x - 33));
    // Enter during the fly-in does nothing.
    press(os::kVkReturn);
    frame();
    EXPECT_EQ(computerContinuing, 0);
    inputState.keyStates[os::kVkReturn] = 0;
    ASSERT_TRUE(frameUntil([] { return computerAllArrived == 1; }));
    // A drag from "10" across the others keeps "10".
    const Point ten = centre(computerItems[12]);
    setMousePos(ten.x, ten.y);
    recordLeftButton(true);
    frame();
    // The button stays down while the pointer crosses the other nine levels, one frame on each, so
    // only the item first pressed may count.
    for (int level = 8; level >= 0; --level)
    {
        const Point at = centre(computerItems[3 + level]);
        setMousePos(at.x, at.y);
        frame();
    }
    recordLeftButton(false);
    frame();
    EXPECT_EQ(playerRecords[1].difficulty, 9);
    EXPECT_EQ(computerSquareX, int32_t(computerItems[12].x - 33));
    click(computerItems[15]);
    ASSERT_TRUE(frameUntil([] { return requestedScene == SCENE_SHOP; }));
    // The name shows the level counted from one: difficulty 9 becomes CPU-10.
    EXPECT_STREQ(playerRecords[1].name, "CPU-10");
    EXPECT_EQ(playerRecords[1].computer, 1);
    GameConfig onDisk;
    readGameConfigText(readFile(userFilePath("vd.cfg")).c_str(), onDisk);
    EXPECT_EQ(onDisk.cpuDifficulty, 9);
}

TEST_F(MenuTest, TheComputersColourIsASwatchColourAndNeverPlayerOnes)
{
    for (int first = 2; first <= 9; ++first)
        for (uint32_t seed = 1; seed <= 40; ++seed)
        {
            // Forty fixed seeds for each of player one's eight colours make 320 repeatable draws,
            // and a failure prints its seed.
            seedRandom(seed);
            resetPlayers();
            playerRecords[0].colour = first;
            currentRecord = 1;
            computersLeft = 1;
            openComputerPanel();
            // The page is put straight into its final state, arrived and continuing with its
            // movers reset, so a single input call finishes it without any frames.
            computerAllArrived = 1;
            computerContinuing = 1;
            for (int n = 0; n < computerGroup.count; ++n)
                computerGroup.movers[n].Reset();
            computerPanelInput();
            const int colour = playerRecords[1].colour;
            EXPECT_GE(colour, 2);
            EXPECT_LE(colour, 9);
            EXPECT_NE(colour, first) << seed;
        }
}

TEST_F(MenuTest, LanGameBeforeNetworkPlayIsBuiltStartsTheMenuOver)
{
    gameConfig.logTxt = 1;
    saveGameConfig();
    // Both are set to the menu so that the first game frame finds it running with no change
    // pending.
    currentScene = requestedScene = SCENE_MENU;
    lastFrameMs = elapsedMs();
    const auto coreFrame = []
    {
        // Unlike frame(), this runs the game's own frame on the fake clock, so a requested scene
        // change is really attempted.
        os::fakeClock.advance(16);
        runGameFrame();
    };
    for (int n = 0; n < 1250 && !groupArrived(rowGroup); ++n)
        coreFrame();
    ASSERT_EQ(groupArrived(rowGroup), 1);
    const Point lan = centre(menuRows[2]);
    setMousePos(lan.x, lan.y);
    recordLeftButton(true);
    coreFrame();
    recordLeftButton(false);
    // The log is measured after the release is recorded but before a frame handles it, so whatever
    // the choice writes lies beyond this point.
    const size_t start = logText().size();
    for (int n = 0; n < 1250 && logText().size() == start; ++n)
        coreFrame();
    const std::string log = logText().substr(start);
    // Comparing with 0 demands that the new text begin with these three lines in this order: the
    // refusal, then the menu ended and started again. Either scene number will do.
    const bool refused =
        log.find("scene 10 is not built\nmenu terminate\nmenu initialize\n") == 0 ||
        log.find("scene 7 is not built\nmenu terminate\nmenu initialize\n") == 0;
    EXPECT_TRUE(refused) << log;
    EXPECT_EQ(currentScene, SCENE_MENU);
    EXPECT_EQ(rowChosen, -1);
    // The rows fly in again.
    EXPECT_EQ(groupArrived(rowGroup), 0);
    coreFrame();
    // The busy cursor shows that the restarted menu is again holding back input until its rows are
    // in.
    EXPECT_EQ(currentCursor, cursorBusy);
}
