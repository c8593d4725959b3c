// The scene manager, the frame's order of work, the overlay and the end of the game, through
// recording entry points on the null layer.
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/rasterkernels.h"
#include "platform/bbuf.h"
#include "platform/input.h"
#include "platform/os/keys.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/records.h"
#include "platform/paths.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/core/displayhooks.h"
#include "src/core/scenes.h"
#include "src/settings/gameconfig.h"
#include "tests/support/frame_display.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kKeyT = 84;

// What the recording entry points saw, in order: "<scene>:<entry>" with the frame time.
std::vector<std::string> calls;
int requestOnUpdate = 0; // the scene the next update requests, 0 for none

// Stores the frame time as it stands at the moment of the call, so a time that changes within one
// frame shows up in the list: the same frame can give "1:initialize@16" and then "1:update@0".
void record(const char* what)
{
    calls.push_back(std::string(what) + "@" + std::to_string(frameTimeMs));
}

// The entry points take no arguments, so the scene number is a template parameter: an
// instantiation is a function of its own and knows which scene it stands for.
template <int Id> void recordingInitialize()
{
    record((std::to_string(Id) + ":initialize").c_str());
}
template <int Id> void recordingTerminate()
{
    record((std::to_string(Id) + ":terminate").c_str());
}
template <int Id> void recordingUpdate()
{
    record((std::to_string(Id) + ":update").c_str());
    // The request is cleared as it is passed on, so a single update makes it. Otherwise the scene
    // entered next would repeat the request from its own update.
    if (requestOnUpdate)
    {
        requestedScene = requestOnUpdate;
        requestOnUpdate = 0;
    }
}

// Draws as every scene does: the flush, then a moving square straight into the locked buffer,
// reported so that the next flush erases it.
template <int Id> void recordingDraw()
{
    record((std::to_string(Id) + ":draw").c_str());
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    // The flush has to come before the fill. It copies reported parts of the frame image into the
    // buffer, and coming second it could wipe out the square just drawn.
    flushDirtyRects(lock.pixels, lock.pitch);
    fillRect(*currentPixelFormat, lock.pixels, lock.pitch, 600, 500, 609, 509, 255, 255, 255);
    // The fill takes inclusive corners and the report takes a size: 600 to 609 is 10 pixels wide.
    addScreenDirtyRect(ScreenRect, 600, 500, 10, 10);
    bbuf.Unlock();
}

// Fields not set here keep the defaults of SceneEntry. The word is what the scene's log lines
// start with, as in "trailer initialize".
template <int Id> SceneEntry recordingRow(const char* word)
{
    SceneEntry row;
    row.logWord = word;
    row.initialize = recordingInitialize<Id>;
    row.terminate = recordingTerminate<Id>;
    row.update = recordingUpdate<Id>;
    row.draw = recordingDraw<Id>;
    return row;
}

// Puts recording rows in place of three scenes and drives the real frame function by hand. The
// whole table is saved and put back, so a test may overwrite other rows as well without affecting
// the tests after it.
class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(startFrameDisplay(), 1);
        gameConfig.logTxt = 1;
        for (int id = kFirstScene; id <= kLastScene; ++id)
            saved[id] = sceneTable[id];
        sceneTable[SCENE_TRAILER] = recordingRow<SCENE_TRAILER>("trailer");
        sceneTable[SCENE_TITLE] = recordingRow<SCENE_TITLE>("title");
        sceneTable[SCENE_GAME] = recordingRow<SCENE_GAME>("game");
        requestedScene = SCENE_TRAILER;
        // No scene has the number -1, so the requested scene differs from the current one and the
        // first frame has to make a scene change.
        currentScene = -1;
        // With no capture pending and no transition running, a scene's own draw runs in the frame
        // that enters it instead of waiting for a wipe.
        capturePending = 0;
        transitionRunning = 0;
        frameRateOverlay = 0;
        fpsTimeSum = fpsFrameSum = fpsValue = 0;
        quitRequested = 0;
        calls.clear();
        requestOnUpdate = 0;
        // Taken last, so that whatever the log already holds stays out of newLog().
        logStart = logText().size();
    }
    void TearDown() override
    {
        for (int id = kFirstScene; id <= kLastScene; ++id)
            sceneTable[id] = saved[id];
        gameConfig.logTxt = 0;
        quitRequested = 0;
        stopTestDisplay();
    }

    // The clock stands still between calls, so the step given here is the time the frame measures:
    // frame(16) is recorded as "@16".
    void frame(uint32_t ms)
    {
        os::fakeClock.advance(ms);
        runGameFrame();
    }
    static std::string logText() { return readFile(userFilePath("log.txt")); }
    // Reads the file again on each call and cuts off the first logStart bytes. A test can move
    // logStart forward to leave out lines of its own preparation.
    std::string newLog() const { return logText().substr(logStart); }

    TestHome home{"scenes"};
    // Indexed by the scene number itself, hence one slot more than the highest number.
    SceneEntry saved[kLastScene + 1];
    size_t logStart = 0;
};

// Works on a 32-bit back buffer only, as it steps 4 bytes per pixel. The top byte is masked off
// because it carries no colour, which lets the result be compared with packRGB.
uint32_t backBufferPixel(int x, int y)
{
    uint32_t value;
    std::memcpy(&value, &bbuf.dib.bits[size_t(y) * bbuf.dib.pitch + size_t(x) * 4], 4);
    return value & 0xFFFFFF;
}

} // namespace

TEST_F(SceneTest, TheFirstFrameEntersTheWeaponPackScreen)
{
    frame(16);
    // The number -1 has no row to take a word from, so the scene being left is logged as
    // "default".
    EXPECT_EQ(newLog(), "scene change from -1 to 1\ndefault terminate\ntrailer initialize\n");
    EXPECT_EQ(currentScene, SCENE_TRAILER);
    EXPECT_EQ(firstSceneEntered, 1);
    // The new scene's first update sees a frame of 0 ms, and it draws in the same frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"1:initialize@16", "1:update@0", "1:draw@0"}));
}

TEST_F(SceneTest, ARequestInAnUpdateSwitchesAtTheNextFrame)
{
    frame(16);
    calls.clear();
    requestOnUpdate = SCENE_GAME;
    frame(16);
    // Still drawn in the frame that asked to leave.
    EXPECT_EQ(calls, (std::vector<std::string>{"1:update@16", "1:draw@16"}));
    calls.clear();
    frame(16);
    // The old scene is terminated before the new one is initialized, and both still see the 16 ms
    // of the frame. The time drops to 0 just before the new scene's first update.
    EXPECT_EQ(calls, (std::vector<std::string>{"1:terminate@16", "6:initialize@16", "6:update@0",
                                               "6:draw@0"}));
    // Searched for rather than compared whole, because the new log also holds the lines of the
    // first frame.
    EXPECT_NE(newLog().find("scene change from 1 to 6\ntrailer terminate\ngame initialize\n"),
              std::string::npos);
}

TEST_F(SceneTest, ARowWithoutEntryPointsOnlyLogsAndStillPresentsTheFrame)
{
    requestedScene = SCENE_OPTIONS;
    fillRect(screenPixelFormat, frameImage.pixels, frameImage.pitch, 100, 100, 119, 119, 0, 200, 0);
    addScreenDirtyRect(ScreenRect, 100, 100, 20, 20);
    frame(16);
    EXPECT_NE(newLog().find("options initialize\n"), std::string::npos);
    EXPECT_TRUE(calls.empty());
    // The filled square covers 100 to 119 both ways, so (110, 110) lies inside it. With no draw in
    // the row, the core's own flush has to bring it to the back buffer.
    EXPECT_EQ(backBufferPixel(110, 110), packRGB(screenPixelFormat, 0, 200, 0));
    EXPECT_EQ(os::presentRecord.presentCalls, 1);
}

TEST_F(SceneTest, ARequestForARowWithoutEntryPointsStartsTheRequestingSceneOver)
{
    sceneTable[SCENE_MENU] = recordingRow<SCENE_MENU>("menu");
    // Replaced by a row with nothing but its word, so the test does not depend on what the real
    // row holds.
    sceneTable[SCENE_FIREWALL] = SceneEntry{"firewall"};
    requestedScene = SCENE_MENU;
    frame(16);
    calls.clear();
    logStart = logText().size();
    requestOnUpdate = SCENE_FIREWALL;
    frame(16);
    frame(16);
    // The refusal comes in the second frame: scene 10 is logged as not built, then the menu is
    // terminated and initialized again in place of the change.
    EXPECT_EQ(newLog(), "scene 10 is not built\nmenu terminate\nmenu initialize\n");
    EXPECT_EQ(currentScene, SCENE_MENU);
    EXPECT_EQ(requestedScene, SCENE_MENU);
    EXPECT_EQ(calls, (std::vector<std::string>{"3:update@16", "3:draw@16", "3:terminate@16",
                                               "3:initialize@16", "3:update@0", "3:draw@0"}));
    // Nothing is pending afterwards.
    calls.clear();
    frame(16);
    EXPECT_EQ(calls, (std::vector<std::string>{"3:update@16", "3:draw@16"}));
}

TEST_F(SceneTest, WhatADrawPutsInTheBufferIsPresentedAndErasedByTheNextFlush)
{
    frame(16);
    const uint32_t white = packRGB(screenPixelFormat, 255, 255, 255);
    EXPECT_EQ(backBufferPixel(605, 505), white);
    bool presented = false;
    // Looks for a presented source rectangle that holds (605, 505). The right and lower ends are
    // exclusive: a rectangle from 600 with width 10 ends before 610.
    for (const os::PresentRect& r : os::presentRecord.lastRects)
        presented |= r.srcX <= 605 && r.srcX + r.srcWidth > 605 && r.srcY <= 505 &&
                     r.srcY + r.srcHeight > 505;
    EXPECT_TRUE(presented);

    // A scene without a draw: the core's flush copies the frame over the square.
    sceneTable[SCENE_TRAILER].draw = nullptr;
    frame(16);
    EXPECT_EQ(backBufferPixel(605, 505), 0u);
}

TEST_F(SceneTest, ControlTTogglesTheOverlayOncePerPress)
{
    frame(16);
    inputState.keyStates[os::kVkControl] = 1;
    inputState.keyStates[kKeyT] = 1;
    frame(16);
    EXPECT_EQ(frameRateOverlay, 1);
    // A state of 1 is a fresh press and 2 is one already dealt with. The toggle acts on 1 and
    // leaves 2 behind, so holding the keys does not switch the overlay back.
    EXPECT_EQ(inputState.keyStates[kKeyT], 2);
    frame(16); // still held
    EXPECT_EQ(frameRateOverlay, 1);
    inputState.keyStates[kKeyT] = 1; // pressed again
    frame(16);
    EXPECT_EQ(frameRateOverlay, 0);
    inputState.keyStates[kKeyT] = 0;
    inputState.keyStates[kKeyT] = 1;
    inputState.keyStates[os::kVkControl] = 0; // T alone does nothing
    frame(16);
    EXPECT_EQ(frameRateOverlay, 0);
}

TEST_F(SceneTest, TheOverlayCountsFramesOfSixteenMillisecondsAsSixtyTwo)
{
    frame(16);
    frameRateOverlay = 1;
    // After 31 frames the sum is 496 ms, still short of 500. The 32nd makes it 512, and 32 * 1000
    // / 512 = 62.5 is kept as 62.
    for (int i = 0; i < 32; ++i)
        frame(16);
    EXPECT_EQ(fpsValue, 62);
    EXPECT_EQ(fpsTimeSum, 0); // 512 ms passed 500: the sums start again
    EXPECT_EQ(fpsFrameSum, 0);
}

TEST_F(SceneTest, TheOverlayIsABlackBoxBehindTheNumberThatTheNextFlushErases)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(gameFolder());
    art8Bank.Load("art8.bbk", kBankModeRaw, currentPixelFormat);
    smallFont.BindGlyphs("st_sfont_");
    // Put back before the assertion below, so that a failure there does not leave the process in
    // the game folder.
    std::filesystem::current_path(before);
    ASSERT_GT(smallFont.GlyphWidth('6'), 0);

    // On the black frame image the overlay's box could not be told from its surroundings; on blue,
    // both the box and the digits stand out.
    fillRect(screenPixelFormat, frameImage.pixels, frameImage.pitch, 0, 0, 799, 599, 0, 0, 255);
    addDirtyScreen();
    frame(16);
    frameRateOverlay = 1;
    // One frame of 16 ms does not reach the 500 ms that renew the value, so the 62 set here is the
    // number drawn.
    fpsValue = 62;
    frame(16);
    const uint32_t blue = packRGB(screenPixelFormat, 0, 0, 255);
    // The number stands centred on x 11 from row 2 with a black frame around it.
    int black = 0, lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
        {
            const uint32_t p = backBufferPixel(x, y);
            black += p == 0;
            lit += p != 0 && p != blue;
        }
    EXPECT_GT(black, 0);
    EXPECT_GT(lit, 0);
    // Everything the overlay changed lies in one box whose border is black: the number's
    // rectangle grown by a pixel.
    Rect box{100, 100, -1, -1};
    // The box starts inside out, with left and top beyond the scanned area and right and bottom
    // before it, so the first changed pixel sets all four sides.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            if (backBufferPixel(x, y) != blue)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y)};
    for (int x = box.left; x <= box.right; ++x)
        EXPECT_TRUE(backBufferPixel(x, box.top) == 0 && backBufferPixel(x, box.bottom) == 0) << x;
    for (int y = box.top; y <= box.bottom; ++y)
        EXPECT_TRUE(backBufferPixel(box.left, y) == 0 && backBufferPixel(box.right, y) == 0) << y;
    EXPECT_LE(box.left, 11);
    EXPECT_GE(box.right, 11);
    EXPECT_EQ(backBufferPixel(60, 10), blue);

    frameRateOverlay = 0;
    frame(16);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(backBufferPixel(x, y), blue) << x << "," << y;
    smallFont.Construct();
    art8Bank.FreeAll();
}

TEST_F(SceneTest, TheGameEndsOnceWhateverCallsItAndNoFrameRunsAfter)
{
    requestedScene = SCENE_GAME;
    frame(16);
    calls.clear();
    quitRequested = 1;
    // The frame that finds the quit request still updates and draws the scene before it ends the
    // game.
    frame(16);
    EXPECT_EQ(calls, (std::vector<std::string>{"6:update@16", "6:draw@16", "6:terminate@16"}));
    // The match ends before the weapons it may still hold are unloaded.
    const std::string log = newLog();
    EXPECT_NE(log.find("terminate game\ngame terminate\n"), std::string::npos) << log;
    EXPECT_LT(log.find("game terminate\n"), log.find("terminate config lists\n")) << log;
    EXPECT_LT(log.find("terminate config lists\n"), log.find("kill common gfx\n")) << log;
    EXPECT_LT(log.find("kill common gfx\n"), log.find("stop sounds\n")) << log;

    // The window's destruction calls it again; then a frame: neither does anything.
    calls.clear();
    const size_t before = newLog().size();
    terminateGame();
    frame(16);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(newLog().size(), before);
    // SetUp cleared this flag, so the 1 comes from the end of the game.
    EXPECT_EQ(capturePending, 1);
    startGame(); // leaves the process as a fresh start would find it
}

TEST_F(SceneTest, TheTableIsNeverIndexedOutsideItsRows)
{
    for (int id : {-1, 0, 11, 1000})
        EXPECT_EQ(sceneEntry(id), nullptr) << id;
    requestedScene = 11;
    // A number without a row is still entered: nothing runs for it, but it becomes the current
    // scene, which is why the next change is logged as coming from 11.
    frame(16);
    EXPECT_NE(newLog().find("default initialize\n"), std::string::npos);
    requestedScene = SCENE_TRAILER;
    frame(16);
    EXPECT_NE(newLog().find("scene change from 11 to 1\ndefault terminate\n"), std::string::npos);
}

TEST_F(SceneTest, WithTheLogOffTheSceneLinesAreNotWritten)
{
    gameConfig.logTxt = 0;
    frame(16);
    EXPECT_EQ(newLog(), "");
    // The setting silences the lines and nothing else; the scene change itself still takes place.
    EXPECT_EQ(currentScene, SCENE_TRAILER);
}
