/*
 * Runs the shell on the null OS layer and checks the state, log lines and config file it leaves
 * behind. Some tests run WinMain from start to end, with a queued Close message or a frame limit
 * in coreDouble to stop it; others pass single messages to WindowProc or open a window and call
 * pump. WindowProc acts on most messages at once, but it only marks a display switch, which pump
 * carries out later. Closing the window surfaces as a ProcessExit exception, so a test that lets
 * it happen must catch it. The fixture resets the shared globals before each test.
 */
#include "platform/display.h"
#include "platform/os/keys.h"
#include "tests/platform/shell_fixture.h"

#include <string>

namespace {

using os::MessageKind;

// Takes the string by value because WinMain needs a writable buffer. A normal return and a process
// exit both come back as a plain code; os::windowRecord.exited tells them apart. Other exceptions
// pass through and fail the test.
int runWinMain(std::string commandLine)
{
    try
    {
        return WinMain(commandLine.data());
    }
    catch (const os::ProcessExit& exit)
    {
        return exit.code;
    }
}

// The redraw hook is called without arguments, so the count has to live outside the test. The
// fixture does not reset it; a test that uses it sets it to 0 first.
int redrawCount = 0;
void countRedraw()
{
    ++redrawCount;
}

} // namespace

TEST_F(ShellTest, StartUpLogsItsStepsAndClosingEndsWithCodeZero)
{
    // Queued before start-up so that the first pump finds it; with no frame limit set, this is
    // what ends the run.
    os::windowRecord.push(message(MessageKind::Close));
    const int code = runWinMain("/games/vardune bdgLog_on windowed sfx_off");

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(os::windowRecord.exited);
    EXPECT_EQ(os::windowRecord.title, "Vardune Plenar");
    EXPECT_EQ(os::windowRecord.width, 800);
    EXPECT_EQ(os::windowRecord.height, 600);
    EXPECT_EQ(coreDouble.starts, 1);
    EXPECT_EQ(coreDouble.terminations, 1);
    EXPECT_EQ(coreDouble.frames, 0); // the close ended the process inside the first pump
    EXPECT_EQ(os::windowRecord.destroyCalls, 1);
    // The word that switches the start-up lines on counts from the words after it.
    EXPECT_EQ(logText().find("  WinMain config loaded ["), std::string::npos);
    // Word 1 is bdgLog_on itself, read while logging was still off. Logging therefore starts with
    // word 2, and the config-loaded line, which comes earlier still, is missing too.
    EXPECT_EQ(logText().find("command-line #1"), std::string::npos);
    // The fragments stop at the opening bracket, so the check does not depend on what the log
    // writes after it.
    EXPECT_TRUE(logHasInOrder({
        "    command-line #2: \"windowed\"\n",
        "    command-line #3: \"sfx_off\"\n",
        "CP config saved [",
        "  WinMain loaded default cursors [",
        "  WinMain window created [",
        "  WinMain setup graphics mode successful [",
        "  WinMain init inputs successful [",
        "  WinMain sound system started [",
        "  WinMain starting game logic [",
        "  WinMain starting game loop [",
    }));
    // The words reach the file, so later runs start the same way.
    const std::string file = readFile(userFolder() / "cp.cfg");
    // The words windowed, sfx_off and bdgLog_on appear in the file as fullscreen 0, wave 0 and
    // bdgLog 1.
    EXPECT_NE(file.find("    fullscreen=\"0\"\n"), std::string::npos);
    EXPECT_NE(file.find("    wave=\"0\"\n"), std::string::npos);
    EXPECT_NE(file.find("    bdgLog=\"1\"\n"), std::string::npos);
}

TEST_F(ShellTest, QuitFlagEndsTheLoopAndWinMainReturnsZero)
{
    coreDouble.quitAfterFrames = 3;
    EXPECT_EQ(runWinMain("vardune bdgLog_on"), 0);
    // Here WinMain returns by itself instead of leaving through a process exit, so its own closing
    // steps run: the log lines below appear and the sound device is closed once.
    EXPECT_FALSE(os::windowRecord.exited);
    EXPECT_EQ(coreDouble.frames, 3);
    EXPECT_EQ(coreDouble.terminations, 1);
    EXPECT_TRUE(logHasInOrder({"  WinMain starting game loop [", "  WinMain game logic has ended [",
                               "  WinMain sound system ended[", "WinMain game over :) ["}));
    // The fixture offers 44100 as the device's one rate, so a single attempt is enough.
    EXPECT_EQ(os::audioRecord.openAttempts, std::vector<int>{44100});
    EXPECT_EQ(os::audioRecord.closeCount, 1);
}

TEST_F(ShellTest, WithoutBdgLogStartUpWritesNoLines)
{
    coreDouble.quitAfterFrames = 1;
    EXPECT_EQ(runWinMain("vardune"), 0);
    EXPECT_EQ(logText().find("WinMain"), std::string::npos);
}

TEST_F(ShellTest, AWindowThatCannotOpenEndsWithCodeOne)
{
    os::windowRecord.openFails = true;
    EXPECT_EQ(runWinMain("vardune bdgLog_on"), 1);
    // One failure shows two boxes: the window step reports first, then the graphics set-up that
    // depended on it. Start-up stops there with code 1, before the core is started, so this run
    // needs neither a Close message nor a frame limit.
    ASSERT_EQ(os::messageBoxRecord.shown.size(), 2u);
    EXPECT_EQ(os::messageBoxRecord.shown[0].text, "Window could not be created");
    EXPECT_EQ(os::messageBoxRecord.shown[0].caption, "CreateWindowEx Failed");
    EXPECT_EQ(os::messageBoxRecord.shown[1].text, "graphics mode could not be set");
    EXPECT_EQ(os::messageBoxRecord.shown[1].caption, "set mode Failed");
    EXPECT_TRUE(logHasInOrder({"  WinMain init window failed [", "  WinMain setup gfx failed ["}));
    EXPECT_EQ(coreDouble.starts, 0);
}

TEST_F(ShellTest, HotKeysSetTheirSwitchesAndRequests)
{
    const struct
    {
        // The fullscreen column is the value set before the key arrives; the columns after it are
        // what the key must leave. Wave is 1 by default, so only F5 changes it. F7 and Alt+Enter
        // mark a switch as pending at once, while F8 does so only in full screen.
        MessageKind kind;
        int key;
        int fullscreen;
        int wave;
        int toggleFullscreen;
        int toggleDesktop;
        int pending;
    } cases[] = {
        {MessageKind::KeyDown, os::kVkF5, 0, 0, 0, 0, 0},
        {MessageKind::KeyDown, os::kVkF7, 0, 1, 1, 0, 1},
        {MessageKind::SysKeyDown, os::kVkReturn, 0, 1, 1, 0, 1},
        {MessageKind::KeyDown, os::kVkF8, 0, 1, 0, 1, 0}, // in a window it waits
        {MessageKind::KeyDown, os::kVkF8, 1, 1, 0, 1, 1},
        {MessageKind::KeyDown, os::kVkReturn, 0, 1, 0, 0, 0}, // Enter without Alt
    };
    for (const auto& c : cases)
    {
        // Each row starts from defaults, since a request left by the row before would otherwise
        // show up in this one.
        shellState = ShellState{};
        cpConfig = CpConfig{};
        cpConfig.fullscreen = c.fullscreen;
        WindowProc(message(c.kind, c.key));
        EXPECT_EQ(cpConfig.wave, c.wave) << c.key;
        EXPECT_EQ(shellState.toggleFullscreen, c.toggleFullscreen) << c.key;
        EXPECT_EQ(shellState.toggleDesktopResolution, c.toggleDesktop) << c.key;
        EXPECT_EQ(shellState.switchModePending, c.pending) << c.key;
    }
}

TEST_F(ShellTest, F5FlipsWaveInTheFileOnEveryPressAndRepeat)
{
    // The file is read straight after the message, with no pump in between, so the handler itself
    // must save the change.
    WindowProc(message(MessageKind::KeyDown, os::kVkF5));
    EXPECT_NE(readFile(userFolder() / "cp.cfg").find("wave=\"0\""), std::string::npos);
    WindowProc(message(MessageKind::KeyDown, os::kVkF5)); // an auto-repeat acts again
    EXPECT_NE(readFile(userFolder() / "cp.cfg").find("wave=\"1\""), std::string::npos);
    cpConfig.wave = 7; // anything but 1 becomes 1
    WindowProc(message(MessageKind::KeyDown, os::kVkF5));
    EXPECT_EQ(cpConfig.wave, 1);
}

TEST_F(ShellTest, PendingSwitchIsAppliedByTheNextPumpOnce)
{
    openTestWindow();
    cpConfig.bdgLog = 1;
    redrawCount = 0;
    // F8 leaves its request set but nothing pending, so the first pump passes over it. Alt+Enter
    // sets the pending flag, and the next pump then handles both requests.
    shellState.redrawHook = countRedraw;
    // F8 in a window waits; Alt+Enter then flips both values in one display change.
    WindowProc(message(MessageKind::KeyDown, os::kVkF8));
    pump();
    EXPECT_EQ(redrawCount, 0);
    EXPECT_EQ(cpConfig.desktopResolution, 0);
    // With Alt held, Enter arrives as a system key, which is what separates it from a plain Enter.
    WindowProc(message(MessageKind::SysKeyDown, os::kVkReturn));
    EXPECT_EQ(cpConfig.fullscreen, 0); // nothing happens before the pump
    pump();
    EXPECT_EQ(redrawCount, 1);
    EXPECT_EQ(cpConfig.fullscreen, 1);
    EXPECT_EQ(cpConfig.desktopResolution, 1);
    EXPECT_EQ(shellState.switchModePending, 0);
    EXPECT_EQ(shellState.toggleFullscreen, 0);
    EXPECT_EQ(shellState.toggleDesktopResolution, 0);
    const std::string file = readFile(userFolder() / "cp.cfg");
    EXPECT_NE(file.find("fullscreen=\"1\""), std::string::npos);
    EXPECT_NE(file.find("desktopResolution=\"1\""), std::string::npos);
    // Each value is logged and saved by itself, fullscreen first, and the display is set once
    // after both. That gives two saves but a single redraw.
    EXPECT_TRUE(logHasInOrder(
        {"pump SwitchMode [", "pump toggleFullscreen [", "pump fullscreen=1 [", "CP config saved [",
         "pump toggleDesktopResolution [", "pump desktopResolution=1 [", "CP config saved [",
         "  set display redraw successful [", "pump set display successful ["}));
    // The pump before this one cleared the pending flag and both requests, so another pump has
    // nothing to apply and the count stays at 1.
    pump();
    EXPECT_EQ(redrawCount, 1);
}

TEST_F(ShellTest, AltAndSystemKeyRules)
{
    // Alt alone goes down and up again.
    WindowProc(message(MessageKind::SysKeyDown, os::kVkMenu));
    EXPECT_EQ(inputState.keyStates[os::kVkMenu], 1);
    WindowProc(message(MessageKind::SysKeyUp, os::kVkMenu));
    EXPECT_EQ(inputState.keyStates[os::kVkMenu], 0);
    // A key released while Alt is held records nothing; other system keys record nothing.
    WindowProc(message(MessageKind::KeyDown, 'A'));
    // The release comes as a system key and is ignored, so the key still counts as down until
    // something else clears it, such as the focus changes in the next test.
    WindowProc(message(MessageKind::SysKeyUp, 'A'));
    EXPECT_EQ(inputState.keyStates[int('A')], 1);
    // Kept for comparison, because a key can leave its mark in the ring as well as in keyStates;
    // F10 must touch neither.
    const int ringIndex = inputState.keyRingIndex;
    WindowProc(message(MessageKind::SysKeyDown, os::kVkF10));
    EXPECT_EQ(inputState.keyStates[os::kVkF10], 0);
    EXPECT_EQ(inputState.keyRingIndex, ringIndex);
    // Ctrl is an ordinary key, so the frame-rate key combination can read it.
    WindowProc(message(MessageKind::KeyDown, os::kVkControl));
    EXPECT_EQ(inputState.keyStates[os::kVkControl], 1);
}

TEST_F(ShellTest, FocusAndActivationChangesReleaseEveryKey)
{
    for (MessageKind kind :
         {MessageKind::KillFocus, MessageKind::SetFocus, MessageKind::ActivateApp})
    {
        // The key is pressed again in each round because the message of the round before released
        // it.
        WindowProc(message(MessageKind::KeyDown, 'W'));
        ASSERT_EQ(inputState.keyStates[int('W')], 1);
        WindowProc(message(kind));
        EXPECT_EQ(inputState.keyStates[int('W')], 0);
        // The index points at the newest entry, not at the next free slot. Releasing the keys
        // clears the states but leaves this history alone.
        EXPECT_EQ(inputState.keyRing[inputState.keyRingIndex], 'W'); // the ring is kept
    }
}

TEST_F(ShellTest, ActivationSetsTheFlags)
{
    os::WindowMessage activate = message(MessageKind::Activate);
    // The flag stores the value as it came, so 2 stays 2 and is not reduced to 1. Code that reads
    // it should test for nonzero, not for 1.
    activate.active = 2;
    WindowProc(activate);
    EXPECT_EQ(shellState.activeFlag, 2);
    EXPECT_EQ(shellState.minimizedFlag, 0);
    activate.active = 0;
    activate.minimized = 1;
    WindowProc(activate);
    EXPECT_EQ(shellState.minimizedFlag, 1);
    shellState.fullScreenShown = 1; // a deactivated full-screen window counts as minimised
    activate.minimized = 0;
    WindowProc(activate);
    EXPECT_EQ(shellState.minimizedFlag, 1);
    os::WindowMessage app = message(MessageKind::ActivateApp);
    app.active = 1;
    WindowProc(app);
    EXPECT_EQ(shellState.ActiveApp, 1);
}

TEST_F(ShellTest, AWindowDraggedLargerSnapsBackKeepingItsCorner)
{
    openTestWindow();
    os::windowRecord.borderLeft = os::windowRecord.borderRight = 4;
    os::windowRecord.borderTop = 30;
    os::windowRecord.borderBottom = 4;
    // The frame the window has before the drag: 800 + 4 + 4 is 808 wide and 600 + 30 + 4 is 634
    // high. Its corner, 100 and 50, is the one the snap must keep.
    os::windowRecord.placements.push_back({100, 50, 808, 634});

    os::WindowMessage size = message(MessageKind::Size);
    size.width = 640;
    size.height = 480;
    WindowProc(size); // smaller is kept
    EXPECT_EQ(shellState.winWidth, 640);
    EXPECT_EQ(os::windowRecord.placements.size(), 1u);

    // Only the width exceeds the game's 800 x 600, so only the width is cut. The new outer size is
    // 808 by 500 + 30 + 4 = 534.
    size.width = 1000;
    size.height = 500;
    WindowProc(size);
    ASSERT_EQ(os::windowRecord.placements.size(), 2u);
    const os::WindowPlacement& placed = os::windowRecord.placements.back();
    EXPECT_EQ(placed.x, 100);
    EXPECT_EQ(placed.y, 50);
    EXPECT_EQ(placed.outerWidth, 808);
    EXPECT_EQ(placed.outerHeight, 534);
    EXPECT_EQ(shellState.winWidth, 800);
    EXPECT_EQ(shellState.winHeight, 500);
    EXPECT_EQ(shellState.centreWindow, 1);

    // With stretching on, the size check is skipped, so even a width of 1200 adds no third
    // placement.
    shellState.stretchFlag = 1; // a stretched window may be any size
    size.width = 1200;
    WindowProc(size);
    EXPECT_EQ(os::windowRecord.placements.size(), 2u);
}

TEST_F(ShellTest, WindowPlacement)
{
    EXPECT_EQ(setWindowSize(800, 600), 0); // no window yet
    // Without a window the call returns 0 but still stores the position, with a negative
    // coordinate raised to 0.
    EXPECT_EQ(setWindowPos(-5, 10), 0);
    EXPECT_EQ(shellState.windowX, 0);
    EXPECT_EQ(shellState.windowY, 10);

    openTestWindow();
    // The odd width makes the centring round: (1281 - 644) / 2 is 318.5 and must become 318. The
    // outer size adds the borders to the client size, 640 + 2 + 2 by 480 + 20 + 2.
    os::windowRecord.screenWidth = 1281;
    os::windowRecord.screenHeight = 1024;
    os::windowRecord.borderLeft = os::windowRecord.borderRight = 2;
    os::windowRecord.borderTop = 20;
    os::windowRecord.borderBottom = 2;
    EXPECT_EQ(setWindowSize(640, 480), 1);
    ASSERT_FALSE(os::windowRecord.placements.empty());
    const os::WindowPlacement placed = os::windowRecord.placements.back();
    EXPECT_EQ(placed.outerWidth, 644);
    EXPECT_EQ(placed.outerHeight, 502);
    EXPECT_EQ(placed.x, (1281 - 644) / 2);
    EXPECT_EQ(placed.y, (1024 - 502) / 2);
    EXPECT_EQ(shellState.winWidth, 640);

    // A larger window than the screen goes to the corner, never to a negative position.
    os::windowRecord.screenWidth = 600;
    // The outer width is now 804 on a screen of 600, which would centre at -102; the position is
    // raised to 0 instead.
    EXPECT_EQ(setWindowSize(800, 600), 1);
    EXPECT_EQ(os::windowRecord.placements.back().x, 0);

    // A full-screen window has no place or size of its own to change, so both calls refuse.
    shellState.fullScreenShown = 1;
    EXPECT_EQ(setWindowSize(800, 600), 0);
    EXPECT_EQ(setWindowPos(1, 1), 0);
}

TEST_F(ShellTest, PointerIsHiddenOverTheGameArea)
{
    openTestWindow();
    // Both edges count as inside: 800 and 600 still hide the pointer, although the last pixel is
    // at 799 and 599, and 801 or 601 shows it. An inactive application shows the pointer even in
    // the middle of the game area.
    const struct
    {
        int x, y, appInactive;
        bool visible;
    } cases[] = {
        {400, 300, 0, false}, {0, 0, 0, false},    {800, 600, 0, false}, {-1, 300, 0, true},
        {801, 300, 0, true},  {400, 601, 0, true}, {400, 300, 1, true},
    };
    for (const auto& c : cases)
    {
        shellState.appInactive = c.appInactive;
        os::windowRecord.mouseX = c.x;
        os::windowRecord.mouseY = c.y;
        WindowProc(message(MessageKind::MouseMove));
        EXPECT_EQ(os::windowRecord.cursorVisible, c.visible) << c.x << "," << c.y;
    }
}

TEST_F(ShellTest, ClosingRunsTerminateOnceAndEndsInsideThePump)
{
    openTestWindow();
    // Started here so that closing has a device to shut down, which closeCount checks below.
    startSoundSystem();
    os::windowRecord.push(message(MessageKind::Close));
    os::windowRecord.push(message(MessageKind::KeyDown, 'Q')); // still handled before the quit
    // Stays -1 if pump returns normally, so the check for 0 also proves that the process exit
    // happened.
    int code = -1;
    try
    {
        pump();
    }
    catch (const os::ProcessExit& exit)
    {
        code = exit.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(coreDouble.terminations, 1);
    EXPECT_EQ(os::windowRecord.destroyCalls, 1);
    EXPECT_EQ(os::audioRecord.closeCount, 1);
    EXPECT_EQ(shellState.mainWindow, 0);
    // Close does not stop the pump on the spot: the key queued behind it is still recorded, and
    // the exit comes after that.
    EXPECT_EQ(inputState.keyStates[int('Q')], 1);
}

TEST_F(ShellTest, MessageLogLinesAndNames)
{
    cpConfig.msgLog = 1;
    os::WindowMessage move = message(MessageKind::Move);
    // lParam packs y into the high 16 bits and x into the low ones: 2 * 65536 + 3 = 131075.
    move.x = 3;
    move.y = 2;
    WindowProc(move);
    WindowProc(message(MessageKind::KeyDown, 65));
    WindowProc(message(MessageKind::KeyUp, 65));
    os::WindowMessage wheel = message(MessageKind::MouseWheel);
    // One wheel notch is 120 units, so -240 is logged as -2.
    wheel.wheel = -240;
    WindowProc(wheel);
    WindowProc(message(MessageKind::MouseLeave));
    os::WindowMessage size = message(MessageKind::Size);
    size.width = 320;
    size.height = 200;
    WindowProc(size);
    EXPECT_TRUE(logHasInOrder({"    [WM_MOVE wParam=0 lParam=131075] [", "WM_KEYDOWN wParam=65 [",
                               "WM_KEYUP wParam=65 [", "WM_MOUSEWHEEL wheelMouseDelta=-2 [",
                               "    [WM_MOUSELEAVE wParam=0 lParam=0] [",
                               "WM_SIZE winWidth=320 winHeight=200 ["}));

    // A number without a name gets this fallback text, which carries the number.
    EXPECT_STREQ(windowMessageName(1025), "WM_? iMsg=1025");
    EXPECT_STREQ(windowMessageName(windowMessageNumber(MessageKind::KeyDown)),
                 "WM_KEYDOWN / WM_KEYFIRST");
    // Every kind the layer delivers has a name.
    for (int kind = 0; kind <= int(MessageKind::MouseLeave); ++kind)
        EXPECT_STRNE(windowMessageName(windowMessageNumber(MessageKind(kind))), "") << kind;
    // The fallback text is not empty and would pass the loop above, so this one rules it out. Both
    // loops end at MouseLeave; a kind added after it is tested only if the bound moves too.
    for (int kind = 0; kind <= int(MessageKind::MouseLeave); ++kind)
        EXPECT_EQ(
            std::string(windowMessageName(windowMessageNumber(MessageKind(kind)))).find("WM_?"),
            std::string::npos)
            << kind;

    cpConfig.msgLog = 0;
    // Moves the mark past the lines logged above, which already contain WM_KEYDOWN and would make
    // the search find one.
    startLog();
    WindowProc(message(MessageKind::KeyDown, 66));
    EXPECT_EQ(logText().find("WM_KEYDOWN"), std::string::npos);
}

TEST_F(ShellTest, ClosingTheWindowEndsTheSoundOnce)
{
    os::windowRecord.push(message(MessageKind::Close));
    EXPECT_EQ(runWinMain("vardune"), 0);
    EXPECT_EQ(os::audioRecord.openAttempts, std::vector<int>{44100});
    EXPECT_EQ(os::audioRecord.closeCount, 1); // WinMain's own end is never reached
}

TEST_F(ShellTest, SoundPausesWhileTheWindowIsNotLookedAt)
{
    startSoundSystem();
    // The rows run in order on one device, and its paused state carries over. With running in the
    // background on, Activate decides, and being minimised pauses even an active window. With it
    // off, focus decides. The last row must leave the sound playing as the SetFocus row before it
    // did.
    const struct
    {
        int runInBackground;
        MessageKind kind;
        int active;
        int minimized;
        bool paused;
    } cases[] = {
        {1, MessageKind::Activate, 0, 0, true},   {1, MessageKind::Activate, 1, 0, false},
        {1, MessageKind::Activate, 1, 1, true},   {1, MessageKind::Activate, 2, 0, false},
        {0, MessageKind::KillFocus, 0, 0, true},  {0, MessageKind::SetFocus, 0, 0, false},
        {1, MessageKind::KillFocus, 0, 0, false}, // focus alone leaves a background game's sound
    };
    for (const auto& c : cases)
    {
        shellState.runAppInBackground = c.runInBackground;
        os::WindowMessage change = message(c.kind);
        change.active = c.active;
        change.minimized = c.minimized;
        WindowProc(change);
        EXPECT_EQ(os::audioRecord.outputPaused, c.paused)
            << int(c.kind) << " active " << c.active << " minimized " << c.minimized;
    }
}

TEST_F(ShellTest, F6SwitchesTheMusicAndSavesIt)
{
    startSoundSystem();
    // Music is on by default, so the first press turns it off and the second turns it on again.
    // Each press must reach the file before WindowProc returns, since no pump runs here.
    WindowProc(message(MessageKind::KeyDown, os::kVkF6));
    EXPECT_EQ(cpConfig.music, 0);
    EXPECT_NE(readFile(userFolder() / "cp.cfg").find("    music=\"0\"\n"), std::string::npos);
    WindowProc(message(MessageKind::KeyDown, os::kVkF6));
    EXPECT_EQ(cpConfig.music, 1);
    EXPECT_NE(readFile(userFolder() / "cp.cfg").find("    music=\"1\"\n"), std::string::npos);
}
