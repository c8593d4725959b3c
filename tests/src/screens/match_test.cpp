// The match scene through the game's frames on the null layer: its fixed steps, the orders of
// a step and of a frame's drawing, the sync log's state captures, the quit box (leaving by it,
// and the field under it as it is laid out and closed), and the kind of game it refuses.
#include "src/screens/match.h"

#include "engine/frame.h"
#include "engine/plasma.h"
#include "platform/bbuf.h"
#include "platform/os/keys.h"
#include "src/battle/partkinds.h"
#include "src/battle/tank.h"
#include "src/core/core.h"
#include "src/screens/menu.h"
#include "src/screens/turns.h"
#include "tests/src/screens/match_fixture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VARDUNE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARDUNE_LEAK_CHECK 1
#endif
#endif
#ifdef VARDUNE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::vector<std::string> calls;

template <int Row> void recordUpdate()
{
    calls.push_back(partKindTable[Row].keyword);
}
template <size_t... Rows> void plugUpdateRecorders(std::index_sequence<Rows...>)
{
    ((partKindTable[Rows].update = recordUpdate<int(Rows)>), ...);
}

template <int Step> void recordDraw(uint8_t*, int32_t)
{
    // The flush has emptied the grid before the first thing is drawn.
    if (calls.empty() && !screenGrid.TouchedCells().empty())
        calls.push_back("drawn before the flush");
    calls.push_back(matchDrawOrder[Step].name);
}
template <size_t... Steps> void plugDrawRecorders(std::index_sequence<Steps...>)
{
    ((matchDrawOrder[Steps].draw = recordDraw<int(Steps)>), ...);
}

class MatchTest : public MatchFixture
{
protected:
    void SetUp() override
    {
        MatchFixture::SetUp();
        savedKinds = std::to_array(partKindTable);
        savedDraws = std::to_array(matchDrawOrder);
        calls.clear();
    }
    void TearDown() override
    {
        std::copy(savedKinds.begin(), savedKinds.end(), partKindTable);
        std::copy(savedDraws.begin(), savedDraws.end(), matchDrawOrder);
        sceneTable[SCENE_GAME].draw = gameDraw;
        MatchFixture::TearDown();
    }
    // The sync log of two hot-seat turns of lobbed shells from seed 7, with the frame's drawing
    // on or off; the game is started afresh afterwards.
    std::string twoTurnLog(bool drawing)
    {
        gameConfig.syncLogTxt = 1;
        enterHotSeat(7, {kLob, kLob, kLob});
        if (!drawing)
            sceneTable[SCENE_GAME].draw = nullptr;
        tankByIndex(1)->m_barrelAngle = 200.0;
        EXPECT_TRUE(driver.fireAndFinishTurn());
        EXPECT_TRUE(driver.fireAndFinishTurn());
        sceneTable[SCENE_GAME].draw = gameDraw;
        const std::string log = syncLog();
        driver.stop();
        EXPECT_TRUE(driver.start(folder));
        return log;
    }
    // Target practice as a player starts it: the menu entered first, its row clicked once the
    // rows have arrived, and frames until the match runs its own updates.
    void enterPracticeFromTheMenu()
    {
        requestedScene = SCENE_MENU;
        ASSERT_TRUE(
            driver.runUntil([] { return currentScene == SCENE_MENU && !transitionRunning; }));
        ASSERT_TRUE(driver.runUntil([] { return groupArrived(rowGroup) == 1; }));
        const MenuItem& row = menuRows[3];
        ASSERT_STREQ(row.text, "TARGET PRACTICE");
        setMousePos((row.hit.left + row.hit.right) / 2, (row.hit.top + row.hit.bottom) / 2);
        recordLeftButton(true);
        driver.frame();
        recordLeftButton(false);
        ASSERT_TRUE(
            driver.runUntil([] { return currentScene == SCENE_GAME && !transitionRunning; }));
        ASSERT_EQ(gameMode, MODE_TARGET_PRACTICE);
        driver.frame();
    }
    // The pixels of the quit box's place for which `test(x, y)` holds.
    template <typename Test> static int pixelsUnderTheBox(Test test)
    {
        int found = 0;
        for (int32_t y = endGameBox.rect.top; y <= endGameBox.rect.bottom; ++y)
            for (int32_t x = endGameBox.rect.left; x <= endGameBox.rect.right; ++x)
                found += test(x, y) ? 1 : 0;
        return found;
    }
    // Pixels of the field's picture there that are not what the field holds: the dirt's own
    // pixel where the mask has dirt, the backdrop elsewhere.
    static int wrongFieldPixelsUnderTheBox()
    {
        const int32_t bytes = frameImage.format.bitsPerPixel / 8;
        const auto at = [bytes](const Image& image, int32_t x, int32_t y)
        { return image.pixels + size_t(y) * size_t(image.pitch) + size_t(x) * size_t(bytes); };
        return pixelsUnderTheBox(
            [&](int32_t x, int32_t y)
            {
                const Image& source = terrain.ClampedMask(x, y) ? terrain.m_image : backgroundImage;
                return std::memcmp(at(frameImage, x, y), at(source, x, y), size_t(bytes)) != 0;
            });
    }
    // A press and release of one of the quit box's buttons.
    void clickQuitBoxButton(int button)
    {
        const Rect& rect = endGameBox.buttons[button].rect;
        setMousePos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        recordLeftButton(true);
        driver.frame();
        recordLeftButton(false);
    }

    static size_t count(const std::string& text, const std::string& piece)
    {
        size_t found = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++found;
        return found;
    }

    std::array<PartKindRow, kPartKindRowCount> savedKinds{};
    std::array<MatchDrawStep, kMatchDrawSteps> savedDraws{};
};

TEST_F(MatchTest, AFrameRunsTheStepsItsTimeExceeds)
{
    struct Case
    {
        int frameMs;
        double before; // seconds left in the accumulator
        int steps;
        double after;
    };
    const Case cases[] = {
        {9, 0.0, 2, 0.001},   {4, 0.0, 0, 0.004}, {8, 0.0, 1, 0.004},
        {1, 0.004, 1, 0.001}, {0, 0.0, 0, 0.0},
    };
    enterHotSeat(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.frameMs) + " ms");
        partKindTable[0].update = recordUpdate<0>;
        calls.clear();
        stepAccumulator = c.before;
        frameTimeMs = c.frameMs;
        gameUpdate();
        EXPECT_EQ(int(calls.size()), c.steps);
        EXPECT_NEAR(stepAccumulator, c.after, 1e-12);
    }
}

TEST_F(MatchTest, AStepRunsEveryKindOnceInTheMatchsOrder)
{
    enterHotSeat(3);
    plugUpdateRecorders(std::make_index_sequence<kPartKindRowCount>());
    stepAccumulator = 0.0;
    frameTimeMs = 5;
    gameUpdate();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "BULLET:", "EXPLOSION:", "SHRAPNEL:", "DIRTBALL:", "TRIGGER:", "CRUISER:",
                         "FIRE:", "FOG:", "SUPERBALL:", "ZAPPER:", "DIRTSLINGER:", "MAGICWALL:",
                         "DIRTMOVER:", "TRACER:", "LIGHTNING:"}));
}

TEST_F(MatchTest, AFrameDrawsEachThingOnceAfterTheFlushInItsOrder)
{
    enterHotSeat(3);
    plugDrawRecorders(std::make_index_sequence<kMatchDrawSteps>());
    addDirtyRect(ScreenRect, screenGrid, 10, 10, 20, 20);
    gameDraw();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "name underline", "dirt fall",      "bullets layer 1", "tanks",
                         "zappers",        "explosions",     "dirt movers",     "tracers",
                         "lightning",      "particles",      "cruisers",        "bullets layer 0",
                         "plasma layers",  "super balls",    "bullets layer 2", "player arrow",
                         "volley title",   "game over text", "play again",      "floating numbers",
                         "hot spots",      "wind",           "boxes",           "chat button",
                         "mouse cursor",   "drag feedback"}));
}

TEST_F(MatchTest, ThePlasmaLayersGlowInTheirColoursOverTheField)
{
    struct Case
    {
        PlasmaLayer* layer;
        uint8_t red, green, blue;
    };
    const Case cases[] = {
        {&fireLayer, 255, 170, 0}, {&gasLayer, 0, 200, 255}, {&fogLayer, 200, 200, 255}};
    enterHotSeat(3);
    Image heat;
    heat.Create(nullptr, 24, 24);
    // Intensities are 5-bit alphas: 31 is as opaque as a layer gets.
    std::memset(heat.pixels, 31, size_t(heat.pitch) * heat.height);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.red + c.green + c.blue);
        c.layer->StampCopy(heat, 388, 88);
        c.layer->Update(0.011);
        gameDraw();
        uint32_t pixel = 0;
        std::memcpy(&pixel, bbuf.dib.bits.data() + size_t(100) * bbuf.dib.pitch + 400 * 4, 4);
        const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF),
                  blue = int(pixel & 0xFF);
        // Nearly the layer's colour: the alpha is 8 x 31 before the step's blur lowers it.
        EXPECT_NEAR(red, c.red, 24);
        EXPECT_NEAR(green, c.green, 24);
        EXPECT_NEAR(blue, c.blue, 24);
        driver.stop();
        ASSERT_TRUE(driver.start(folder));
        enterHotSeat(3);
    }
    heat.Destroy();
}

TEST_F(MatchTest, TheMatchStartsWithTwoTanksAndTheFirstPlayerToMove)
{
    enterHotSeat(3, {kLob});
    ASSERT_EQ(tankCount(), 2);
    const Tank& left = *tankByIndex(0);
    const Tank& right = *tankByIndex(1);
    EXPECT_GE(left.x, 45.0);
    EXPECT_LE(left.x, 255.0);
    EXPECT_GE(right.x, 545.0);
    EXPECT_LE(right.x, 755.0);
    EXPECT_EQ(left.m_colour, 2);
    EXPECT_EQ(right.m_colour, 3);
    EXPECT_EQ(left.m_movesLeft, 4);
    EXPECT_EQ(right.m_movesLeft, 4);
    EXPECT_EQ(currentTankIndex, 0);
    EXPECT_EQ(gamePhase, PHASE_AIM);
    EXPECT_EQ(allWeaponsMode, 0);
    EXPECT_EQ(controlsLocked, 0);
    EXPECT_EQ(volley, 0);
    EXPECT_EQ(winner, -1);
    EXPECT_EQ(endGameBox.visible, 0);
    EXPECT_EQ(chatButton.state, BUTTON_HIDDEN);
}

TEST_F(MatchTest, TheLogOpensWithAStateCaptureAndEachTurnAddsItsEndAndAnother)
{
    // A log left by an earlier match is recreated by the first capture.
    openSyncLogs();
    writeSyncLog("<LEFT OVER\\>\n");
    gameConfig.syncLogTxt = 1;
    enterHotSeat(9, {kSnap, kSnap});
    std::string log = syncLog();
    ASSERT_EQ(log.rfind("Vardune State Capture XML\n<GAMESTATE>\n\t<Player number=\"0\"x=\"", 0),
              0u)
        << log.substr(0, 200);
    EXPECT_EQ(log.find("LEFT OVER"), std::string::npos);
    EXPECT_EQ(count(log, "\t<Player number="), 2u);
    EXPECT_EQ(count(log, "\t\t<XCOLUMN "), 800u);
    EXPECT_NE(log.find("\t\t<XCOLUMN 799>\n\t\t\t<YPos Active=\"0\" y=\""), std::string::npos);
    const std::string end = "\t\t<\\XCOLUMN>\n\t<\\TERRAIN>\n<\\GAMESTATE>\n";
    EXPECT_EQ(log.substr(log.size() - end.size()), end);

    for (int turn = 1; turn <= 2; ++turn)
    {
        ASSERT_TRUE(driver.fireAndFinishTurn());
        log = syncLog();
        EXPECT_EQ(count(log, "Vardune State Capture XML\n"), 1u);
        EXPECT_EQ(count(log, "<FIRE angle="), size_t(turn));
        EXPECT_EQ(count(log, "<ENDOFTURN p1Score=\"0\" p2Score=\"0\"\\>\n<GAMESTATE>\n"),
                  size_t(turn));
        EXPECT_EQ(count(log, "\t\t<XCOLUMN "), 800u * (turn + 1));
    }
}

TEST_F(MatchTest, TwoHotSeatTurnsFromAFixedSeedLogTheSameBytes)
{
    const std::string log = twoTurnLog(true);
    // The golden file keeps the events whole and the rest of the log by its size and CRC-32.
    std::ostringstream digest;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("<FIRE", 0) == 0 || line.rfind("<TRIGGER", 0) == 0 ||
            line.rfind("\t<COMMAND", 0) == 0 || line.rfind("<ENDOFTURN", 0) == 0 ||
            line.rfind("\t<Player", 0) == 0 || line.rfind("<DIRTZONE", 0) == 0 ||
            line.rfind("<NETRND", 0) == 0)
            digest << line << "\n";
    digest << "bytes " << log.size() << " crc "
           << computeCrc32(0, reinterpret_cast<const uint8_t*>(log.data()), int32_t(log.size()))
           << "\n";
    const std::string golden = VARDUNE_SOURCE_DIR "/tests/src/screens/fixtures/two_turns.golden";
    if (getenv("VARDUNE_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << digest.str();
    EXPECT_EQ(digest.str(), readFile(golden));
    EXPECT_EQ(count(log, "<ENDOFTURN"), 2u);
}

TEST_F(MatchTest, DrawingOrNotTheSimulationLogsTheSame)
{
    const std::string drawn = twoTurnLog(true);
    const std::string undrawn = twoTurnLog(false);
    ASSERT_EQ(count(drawn, "<ENDOFTURN"), 2u);
    EXPECT_TRUE(drawn == undrawn)
        << "the logs part at byte "
        << std::mismatch(drawn.begin(), drawn.end(), undrawn.begin(), undrawn.end()).first -
               drawn.begin();
}

TEST_F(MatchTest, TargetPracticeIsLeftByEscapeAndYes)
{
    enter(MODE_TARGET_PRACTICE);
    driver.queueKey(os::kVkEscape);
    driver.frame();
    ASSERT_EQ(endGameBox.visible, 1);
    EXPECT_EQ(controlsLocked, 1);
    // Escape again closes it, and a third time opens it once more.
    driver.queueKey(os::kVkEscape);
    driver.frame();
    EXPECT_EQ(endGameBox.visible, 0);
    EXPECT_EQ(controlsLocked, 0);
    driver.queueKey(os::kVkEscape);
    driver.frame();
    ASSERT_EQ(endGameBox.visible, 1);

    const Rect& yes = endGameBox.buttons[0].rect;
    setMousePos((yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2);
    recordLeftButton(true);
    driver.frame();
    driver.frame();
    EXPECT_EQ(requestedScene, SCENE_GAME);
    const uint32_t released = os::fakeClock.now;
    recordLeftButton(false);
    driver.frame();
    EXPECT_EQ(requestedScene, SCENE_TITLE);
    EXPECT_GE(os::fakeClock.now - released, 200u + MatchDriver::kFrameMs);
    ASSERT_TRUE(driver.runUntil([] { return currentScene == SCENE_TITLE; }, 3));
}

// The quit box is laid out hidden as the match starts: its first draw must not wipe its place
// on the field with the bare backdrop. The match's first scene is entered through the start's
// wipe, which repaints the field, so the practice is entered from the menu as a player does.
TEST_F(MatchTest, TargetPracticeFromTheMenuShowsTheWholeField)
{
    enterPracticeFromTheMenu();
    ASSERT_EQ(endGameBox.visible, 0);
    // The mask has its dirt there, from each column's surface row down.
    EXPECT_GT(
        pixelsUnderTheBox([](int32_t x, int32_t y) { return terrain.ClampedMask(x, y) != 0; }), 0);
    EXPECT_EQ(
        pixelsUnderTheBox(
            [](int32_t x, int32_t y)
            { return (terrain.ClampedMask(x, y) != 0) != (y >= terrain.m_columns[size_t(x)].y); }),
        0);
    EXPECT_EQ(wrongFieldPixelsUnderTheBox(), 0);
}

// The box draws into the field's picture; once it closes, the field lies there again.
TEST_F(MatchTest, TheFieldComesBackWhenTheQuitBoxCloses)
{
    for (const char* way : {"Escape", "No"})
    {
        SCOPED_TRACE(way);
        enterPracticeFromTheMenu();
        driver.queueKey(os::kVkEscape);
        driver.frame();
        ASSERT_EQ(endGameBox.visible, 1);
        driver.frame();
        EXPECT_GT(wrongFieldPixelsUnderTheBox(), 0);
        if (std::strcmp(way, "Escape") == 0)
            driver.queueKey(os::kVkEscape);
        else
            clickQuitBoxButton(1);
        driver.frame();
        ASSERT_EQ(endGameBox.visible, 0);
        driver.frame();
        EXPECT_EQ(wrongFieldPixelsUnderTheBox(), 0);
        driver.stop();
        ASSERT_TRUE(driver.start(folder));
    }
}

TEST_F(MatchTest, TheQuitBoxsNoGoesBackToTheTurn)
{
    enterHotSeat(3, {kLob});
    driver.queueKey(os::kVkEscape);
    driver.frame();
    ASSERT_EQ(endGameBox.visible, 1);
    clickQuitBoxButton(1);
    driver.frame();
    EXPECT_EQ(endGameBox.visible, 0);
    EXPECT_EQ(controlsLocked, 0);
    EXPECT_EQ(requestedScene, SCENE_GAME);
    EXPECT_TRUE(driver.fireAndFinishTurn());
}

TEST_F(MatchTest, ANetworkGameIsRefusedForTheTitle)
{
    MatchSetup setup = hotSeatSetup(3);
    setup.mode = MODE_NETWORK;
    gameConfig.logTxt = 1;
    requestSetUpMatch(setup);
    ASSERT_TRUE(driver.runUntil([] { return currentScene == SCENE_GAME; }, 3));
    EXPECT_EQ(tankCount(), 0);
    EXPECT_EQ(terrain.HasField(), false);
    ASSERT_TRUE(driver.runUntil([] { return currentScene == SCENE_TITLE; }, 200));
    EXPECT_NE(readFile(userFilePath("log.txt")).find("network match refused"), std::string::npos);
}

#ifdef VARDUNE_LEAK_CHECK
TEST_F(MatchTest, NothingLeaksOnceTheMatchEnds)
{
    enterHotSeat(3, {kLob, kSnap});
    ASSERT_TRUE(driver.fireAndFinishTurn());
    driver.stop();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    ASSERT_TRUE(driver.start(folder));
}
#endif

} // namespace
