// The title screen on the null layer: the curtain, the logo's bounces, the page rotation and
// its tables, the ball pictures, the ways out and the music.
#include "src/screens/title.h"

#include "platform/os/keys.h"
#include "src/settings/highscores.h"
#include "src/settings/players.h"
#include "tests/src/screens/screen_fixture.h"

#include <cmath>
#include <set>
#include <vector>

namespace {

// The fixture enters the title screen once on an empty score table and reset players. TearDown
// terminates it again, so a test that calls titleTerminate itself must end with the screen
// initialized, as the one with the missing pictures does with its last titleInitialize.
class TitleTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        highScores = HighScoreTable{};
        resetPlayers();
        titleInitialize();
    }
    void TearDown() override
    {
        titleTerminate();
        ScreenFixture::TearDown();
    }
    const SceneEntry& title = sceneTable[SCENE_TITLE];

    // Steps one at a time until the logo lands; the count of steps taken.
    int stepUntilLanded()
    {
        int count = 0;
        // The limit keeps a logo that never lands from hanging the run. In that case 5000 comes
        // back like any other count, so a test that depends on the landing checks titleLogoLanded
        // itself.
        while (!titleLogoLanded && count < 5000)
        {
            runSteps(title, 1);
            ++count;
        }
        return count;
    }
    // The rows of the page area the queued letters will land on.
    static std::set<int> pageRows()
    {
        // A letter belongs to a row when its target height, cut to a whole number, equals that
        // row's entry in titleRows; letters aimed elsewhere are left out. The set folds the many
        // letters of one row into one number. Only the waiting list is walked, so call this right
        // after the page is built, before any step.
        std::set<int> rows;
        for (auto* node = titlePageText.waiting.head; node; node = node->next)
            for (int row = 0; row < kTitleRowCount; ++row)
                if (int(node->element.endY) == titleRows[row])
                    rows.insert(row);
        return rows;
    }
};

HighScoreEntry entry(const char* first, const char* second)
{
    HighScoreEntry e{};
    // The entry starts zeroed and at most size - 1 characters are copied, so a name that is too
    // long is cut and still ends in a null.
    std::strncpy(e.firstName, first, sizeof e.firstName - 1);
    std::strncpy(e.secondName, second, sizeof e.secondName - 1);
    e.firstScore = 3;
    e.secondColour = 4;
    return e;
}

} // namespace

TEST_F(TitleTest, TheLogoWaitsForTheUpperLineThenBouncesThreeTimesOntoItsFloor)
{
    // The upper line reaches 315 in step 142, and that step only sets titleActive. The logo itself
    // first moves in step 143, which is why the steps are split 141, 1 and 1.
    runSteps(title, 141);
    EXPECT_EQ(titleActive, 0);
    EXPECT_EQ(titleLogoY, -315.0);
    EXPECT_GT(rainbow1Y, 315.0);
    runSteps(title, 1);
    EXPECT_EQ(titleActive, 1);
    EXPECT_EQ(rainbow1Y, 315.0);
    EXPECT_EQ(titleLogoY, -315.0);
    runSteps(title, 1);
    EXPECT_GT(titleLogoY, -315.0);

    // The floor is checked after every step, so a bounce that dips below 73 for a single step is
    // caught too. The exact comparisons after the loop need the landing to set the height and the
    // speed outright, not merely come near them.
    for (int step = 0; !titleLogoLanded && step < 5000; ++step)
    {
        runSteps(title, 1);
        ASSERT_LE(titleLogoY, 73.0);
    }
    EXPECT_EQ(titleLogoBounces, 3);
    EXPECT_EQ(titleLogoLanded, 1);
    EXPECT_EQ(titleLogoY, 73.0);
    EXPECT_EQ(titleLogoSpeed, 0.0);
    EXPECT_EQ(rainbow2Y, 539.0);
    // The names and scores are queued once the logo is down.
    EXPECT_NE(titlePlayer1Text.waiting.head, nullptr);
}

TEST_F(TitleTest, PagesRunFromThePresentationPageAndRoundAgain)
{
    stepUntilLanded();
    std::vector<int> pages;
    // titleInitialize leaves the index at 3, so the first change recorded is the one from 3 to 0,
    // and five changes give 0, 1, 2, 3, 0.
    int last = titlePageIndex;
    // Looking after every step means no page can pass unseen. The loop ends at the fifth change,
    // or after 37500 steps if the pages stop turning.
    for (int step = 0; step < 150 * 250 && pages.size() < 5; ++step)
    {
        runSteps(title, 1);
        if (titlePageIndex != last)
            pages.push_back(last = titlePageIndex);
    }
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST_F(TitleTest, ScoreTablesFillTheRowsOfTheirUsedEntriesOnly)
{
    struct Case
    {
        const char* what;
        int page;
        std::vector<int> used; // entries of the table that hold a game
        std::set<int> rows;
    };
    // Rows 0 to 2 are filled even for an empty table, and entry n goes to row 3 + n. Entries 0 and
    // 2 therefore fill rows 3 and 5 and leave row 4 as a gap: the entries do not move up.
    const Case cases[] = {
        {"empty best five", 1, {}, {0, 1, 2}},
        {"empty last five", 2, {}, {0, 1, 2}},
        {"last five with entries 0 and 2", 2, {0, 2}, {0, 1, 2, 3, 5}},
        {"best five full", 1, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases)
    {
        highScores = HighScoreTable{};
        for (int used : c.used)
        {
            // Both tables get the same entries, so a case needs to name only its page.
            highScores.bestGames[used] = entry("ANNA", "BERT");
            highScores.lastGames[used] = entry("ANNA", "BERT");
        }
        buildTitlePage(c.page);
        EXPECT_EQ(pageRows(), c.rows) << c.what;
    }
}

TEST_F(TitleTest, BallPicturesStayInsideTheirFamilyOverEveryAngle)
{
    ASSERT_GE(ballImageBase, 0);
    runSteps(title, 142);
    std::set<int> depths;
    // Two full turns of the faster angle, in small steps.
    for (int step = 0; step < 2600; ++step)
    {
        runSteps(title, 4);
        for (auto* node = titleBalls.head; node; node = node->next)
        {
            const int index = node->element.imageIndex;
            ASSERT_GE(index, ballImageBase);
            ASSERT_LT(index, ballImageBase + kBallImageCount);
            // The family lies depth by depth with kBallFrames pictures each, so the whole division
            // drops the frame and leaves the depth step.
            depths.insert((index - ballImageBase) / kBallFrames);
        }
    }
    // The ring sweeps most of its depth range.
    EXPECT_GE(depths.size(), 15u);
    // A depth outside the range gives -1, not the nearest picture: 120 is too near and 676 too
    // far. The pair 650 and 9.9 gives the very last picture, so the index stays below the base
    // plus the count.
    EXPECT_EQ(ballImageIndex(120.0, 0.0), -1);
    EXPECT_EQ(ballImageIndex(676.0, 0.0), -1);
    EXPECT_EQ(ballImageIndex(650.0, 9.9), ballImageBase + kBallImageCount - 1);
}

TEST_F(TitleTest, SpaceEnterAndStartGoToTheMenuEscapeAndQuitEndTheProgram)
{
    for (int key : {os::kVkSpace, os::kVkReturn})
    {
        requestedScene = SCENE_TITLE;
        // The clock is read before the key is pressed, because the single step that leaves for the
        // menu must move it on by at least 200.
        const uint32_t before = os::fakeClock.now;
        press(key);
        runSteps(title, 1);
        EXPECT_EQ(requestedScene, SCENE_MENU) << key;
        EXPECT_EQ(inputState.keyStates[key], 2) << key;
        EXPECT_GE(os::fakeClock.now - before, 200u) << key;
    }
    requestedScene = SCENE_TITLE;
    press(os::kVkEscape);
    runSteps(title, 1);
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(requestedScene, SCENE_TITLE);

    struct Case
    {
        int x, y;
        int menu, quit;
    };
    for (const Case& c : {Case{600, 565, 1, 0}, Case{735, 565, 0, 1}})
    {
        requestedScene = SCENE_TITLE;
        // The Escape above left quitRequested at 1, and the first click must be seen to leave it
        // at 0.
        quitRequested = 0;
        setMousePos(c.x, c.y);
        recordLeftButton(true);
        runSteps(title, 1);
        // The press and the release fall in separate steps, and the result is read only after the
        // release.
        recordLeftButton(false);
        runSteps(title, 1);
        EXPECT_EQ(requestedScene == SCENE_MENU, c.menu == 1) << c.x;
        EXPECT_EQ(quitRequested, c.quit) << c.x;
    }
}

TEST_F(TitleTest, WithMusicOffTheModuleIsLoadedNotStartedAndFlagged)
{
    titleTerminate();
    killSoundSystem();
    // The record is emptied between stopping and starting the sound, so the events searched below
    // all come from this start.
    os::audioRecord = os::AudioRecord{};
    os::audioRecord.deviceRates = {44100};
    startSoundSystem();
    cpConfig.music = 0;
    menuMusicPlaying = 0;
    titleInitialize();
    // The flag is set although nothing plays. With it set, the second visit below adds no event at
    // all.
    EXPECT_EQ(menuMusicPlaying, 1);
    bool loaded = false, played = false;
    for (const std::string& event : os::audioRecord.musicEvents)
    {
        // A find result of 0 means the event begins with that word. The results are gathered over
        // all events, so their order does not matter.
        loaded |= event.find("load module") == 0 && event.find("vardune.it") != std::string::npos;
        played |= event.find("play") == 0;
    }
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(played);
    // Coming back does not load it again.
    const size_t events = os::audioRecord.musicEvents.size();
    titleTerminate();
    titleInitialize();
    EXPECT_EQ(os::audioRecord.musicEvents.size(), events);
}

TEST_F(TitleTest, LeavingMidBounceAndReturningStartsOverWithScoresZero)
{
    playerRecords[0].score = 7;
    playerRecords[1].score = 9;
    titleTerminate();
    titleInitialize();
    runSteps(title, 400);
    // These three checks make sure that step 400 really falls within the bouncing; otherwise the
    // restart below would prove nothing.
    ASSERT_EQ(titleActive, 1);
    ASSERT_GT(titleLogoY, -315.0);
    ASSERT_EQ(titleLogoLanded, 0);
    titleTerminate();
    // The scores are read before the next titleInitialize, so the 7 and the 9 must already be gone
    // once the screen has been left.
    EXPECT_EQ(playerRecords[0].score, 0);
    EXPECT_EQ(playerRecords[1].score, 0);
    titleInitialize();
    EXPECT_EQ(titleActive, 0);
    EXPECT_EQ(titleLogoY, -315.0);
    EXPECT_EQ(titleLogoBounces, 0);
    EXPECT_EQ(rainbow1Y, 428.0);
    EXPECT_EQ(ringBounces, 0);
    EXPECT_EQ(titlePageIndex, 3);
    stepUntilLanded();
    // The scores queued are "0" for both players.
    int zeros = 0;
    // A queued letter is recognised by the address of its glyph, so the elements must point at the
    // images of largeFont itself.
    for (auto* node = titlePlayer1Text.waiting.head; node; node = node->next)
        zeros += node->element.image == largeFont.glyphs[uint8_t('0')];
    EXPECT_GE(zeros, 1);
}

TEST_F(TitleTest, AFrameDrawsAndARedrawKeepsTheFrameImageInPlace)
{
    stepUntilLanded();
    for (int n = 0; n < 50; ++n)
        sceneFrame(title, 16);
    // The address of the pixels is compared, not their content: both redraws must fill the
    // existing buffer and not allocate another.
    uint8_t* pixels = frameImage.pixels;
    titleRenderBackground();
    EXPECT_EQ(frameImage.pixels, pixels);
    titleReformat(screenPixelFormat);
    EXPECT_EQ(frameImage.pixels, pixels);
    // The buttons sit on the frame in their grey.
    EXPECT_NE(backBufferPixel(600, 565), 0u);
}

TEST_F(TitleTest, TheBuiltBanksHoldTheTitlePicturesAndTheWholeBallFamily)
{
    const Image* logo = artBank.Find("vd_logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_NEAR(logo->width, 500, 20);
    EXPECT_NEAR(logo->height, 215, 20);
    for (const char* name : {"titlerainbow1", "titlerainbow2"})
    {
        const Image* line = artBank.Find(name);
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(line->width, 800) << name;
        EXPECT_EQ(line->height, 1) << name;
    }
    ASSERT_GE(ballImageBase, 0);
    for (int step = 0; step < kBallDepthSteps; ++step)
        for (int frame = 0; frame < kBallFrames; ++frame)
        {
            char name[32];
            // The names count from 1 and the offsets from 0, so step 0, frame 0 is smallboing0001
            // at ballImageBase itself. The bank must hold the family without gaps, or the base
            // plus an offset would name a wrong picture.
            std::snprintf(name, sizeof name, "smallboing%04d", step * kBallFrames + frame + 1);
            const int index = ballImageBase + step * kBallFrames + frame;
            ASSERT_EQ(art8Bank.nameIndex.at(name), index) << name;
            const Image* ball = art8Bank.imageArray[size_t(index)];
            ASSERT_NE(ball, nullptr) << name;
            // The picture shrinks with the depth: step 0 gives 8000 / 162.5 = 49.2, so 49 pixels,
            // and step 1 gives 8000 / 187.5 = 42.7, so 43.
            const int diameter = int(std::lround(8000.0 / (162.5 + 25.0 * step)));
            EXPECT_EQ(ball->width, diameter) << name;
            EXPECT_EQ(ball->height, diameter) << name;
        }
}

TEST_F(TitleTest, TheLandedLogoIsCopiedOntoTheFrameAtItsFloor)
{
    const Image* logo = artBank.Find("vd_logo");
    ASSERT_NE(logo, nullptr);
    stepUntilLanded();
    const int32_t left = 400 - logo->width / 2;
    uint32_t lit = 0;
    for (int32_t x = left; x < left + logo->width; ++x)
        for (int32_t y = 73; y < 73 + 100; y += 3)
        {
            uint32_t value;
            std::memcpy(&value, frameImage.pixels + size_t(y) * frameImage.pitch + size_t(x) * 4,
                        4);
            lit += (value & 0xFFFFFF) != 0;
        }
    EXPECT_GT(lit, 1000u);
    // Nothing above the floor.
    uint32_t above = 0;
    std::memcpy(&above, frameImage.pixels + size_t(72) * frameImage.pitch + size_t(400) * 4, 4);
    EXPECT_EQ(above & 0xFFFFFF, 0u);
}

TEST_F(TitleTest, MissingPicturesAreLoggedOnceAndTheScreenRunsWithoutThem)
{
    titleTerminate();
    for (const char* name : {"vd_logo", "titlerainbow1", "titlerainbow2"})
        artBank.nameIndex.erase(name);
    // Losing the first name alone is enough to make the whole ball family count as missing, with a
    // base of -1.
    art8Bank.nameIndex.erase("smallboing0001");
    // The log is kept as it was so that only the text added from here on is searched.
    const std::string before = readFile(userFilePath("log.txt"));
    for (int visit = 0; visit < 2; ++visit)
    {
        titleInitialize();
        EXPECT_EQ(ballImageBase, -1);
        stepUntilLanded();
        EXPECT_EQ(titleLogoLanded, 1);
        for (int n = 0; n < 20; ++n)
            sceneFrame(title, 16);
        for (auto* node = titleBalls.head; node; node = node->next)
            EXPECT_EQ(node->element.imageIndex, -1);
        titleTerminate();
    }
    titleInitialize();
    const std::string log = readFile(userFilePath("log.txt")).substr(before.size());
    for (const char* name : {"vd_logo", "titlerainbow1", "titlerainbow2", "smallboing0001"})
    {
        const std::string line = std::string("the picture \"") + name + "\" is missing";
        // Should the first search fail, first + 1 wraps round to 0 and the second search simply
        // starts at the beginning.
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << name;
    }
}
