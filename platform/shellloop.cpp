/*
 * Runs the program from start-up to exit and routes window messages to input, sound, display and
 * raw mice. WinMain sets everything up in a fixed order, then alternates pump and runGameFrame
 * until quitRequested is set. pump hands each message except Quit to WindowProc, which updates
 * shellState. Mode switches are only flagged while messages are handled; pump carries them out
 * once the queue is empty, so the display is not rebuilt in the middle of a message.
 */
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/os/keys.h"
#include "platform/os/messagebox.h"
#include "platform/rawmouse.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstdio>

namespace {

struct MessageName
{
    int number;
    const char* name;
};

// The names the message log prints for the messages this window receives.
constexpr MessageName kMessageNames[] = {
    {0x0001, "WM_CREATE"},
    {0x0002, "WM_DESTROY"},
    {0x0003, "WM_MOVE"},
    {0x0005, "WM_SIZE"},
    {0x0006, "WM_ACTIVATE"},
    {0x0007, "WM_SETFOCUS"},
    {0x0008, "WM_KILLFOCUS"},
    {0x000F, "WM_PAINT"},
    {0x0010, "WM_CLOSE"},
    {0x0012, "WM_QUIT"},
    {0x0018, "WM_SHOWWINDOW"},
    {0x001C, "WM_ACTIVATEAPP"},
    {0x0100, "WM_KEYDOWN / WM_KEYFIRST"},
    {0x0101, "WM_KEYUP"},
    {0x0104, "WM_SYSKEYDOWN"},
    {0x0105, "WM_SYSKEYUP"},
    {0x0200, "WM_MOUSEMOVE / WM_MOUSEFIRST"},
    {0x0201, "WM_LBUTTONDOWN"},
    {0x0202, "WM_LBUTTONUP"},
    {0x0204, "WM_RBUTTONDOWN"},
    {0x0205, "WM_RBUTTONUP"},
    {0x0207, "WM_MBUTTONDOWN"},
    {0x0208, "WM_MBUTTONUP"},
    {0x020A, "WM_MOUSEWHEEL / WM_MOUSELAST"},
    {0x02A3, "WM_MOUSELEAVE"},
    {0x030F, "WM_QUERYNEWPALETTE"},
    {0x0311, "WM_PALETTECHANGED"},
};

// Messages without a line of their own: "    [NAME wParam=%d lParam=%d] [%d]\n".
void logUnhandled(const os::WindowMessage& message)
{
    // Kinds that carry no values here are logged with both parameters 0.
    int wParam = 0;
    int lParam = 0;
    switch (message.kind)
    {
    case os::MessageKind::Move:
        // Packs the position the way a Win32 lParam holds it, y in the high half. Masking both
        // halves keeps a negative x from overwriting y: x = 100 and y = 50 give 3276900.
        lParam = int((unsigned(message.y) & 0xFFFFu) << 16 | (unsigned(message.x) & 0xFFFFu));
        break;
    case os::MessageKind::ShowWindow:
        wParam = message.active;
        break;
    case os::MessageKind::Quit:
        wParam = message.code;
        break;
    default:
        break;
    }
    logWindowMessage("    [%s wParam=%d lParam=%d] [%d]\n",
                     windowMessageName(windowMessageNumber(message.kind)), wParam, lParam,
                     logTimestamp());
}

// Only raises flags; pump flips the setting and calls setDisplay later. Asking twice before pump
// gets there still makes one flip, because the flags do not count.
void requestFullscreenSwitch()
{
    shellState.toggleFullscreen = 1;
    shellState.switchModePending = 1;
}

// F5 and F6 act at once, while F7 and F8 leave a request for pump. The key is also recorded as an
// ordinary key press by WindowProc afterwards.
void handleHotKey(int key)
{
    switch (key)
    {
    case os::kVkF5: // sounds already playing go on
        cpConfig.wave = cpConfig.wave == 1 ? 0 : 1;
        cp_saveConfig();
        break;
    case os::kVkF6:
        setMusicOn(cpConfig.music == 1 ? 0 : 1);
        break;
    case os::kVkF7:
        requestFullscreenSwitch();
        break;
    case os::kVkF8: // in a window the request waits for the next switch
        shellState.toggleDesktopResolution = 1;
        // Without switchModePending, pump returns before it looks at the toggle, so in a window F8
        // takes effect together with a later F7 or Alt+Return.
        if (cpConfig.fullscreen == 1)
            shellState.switchModePending = 1;
        break;
    default:
        break;
    }
}

// Over the game area the pointer is hidden (the game draws its own) unless the game is
// inactive; outside it the arrow shows.
void updateCursor()
{
    if (shellState.fullScreenShown)
        return;
    MousePos mouse;
    getMousePos(mouse);
    // The far edges count as inside: with a game width of 800, x = 800 still hides the pointer and
    // 801 shows it.
    const bool outside = mouse.x < 0 || mouse.x > shellState.gameWidth || mouse.y < 0 ||
                         mouse.y > shellState.gameHeight;
    os::setCursorVisible(outside || shellState.appInactive == 1);
}

// Paint and activation show the whole buffer again, margins cleared.
void presentWholeBuffer()
{
    // Other display modes do not go through the back buffer, so there is nothing to present for
    // them.
    if (shellState.displayMode == 2)
        bbuf.Present(shellState.stretchFlag ? kPresentStretch : 0, 1);
}

// The palette is realised before the buffer is shown again, so the picture is drawn with the new
// colours.
void realizePalette()
{
    logWindowMessage("WM_QUERYNEWPALETTE [%d]\n", logTimestamp());
    if (shellState.displayMode == 2)
        bbuf.RealizePalette();
    presentWholeBuffer();
}

// Stores the new client size, then limits it to the game area. Full screen and stretched windows
// may have any size and leave early.
void handleSize(const os::WindowMessage& message)
{
    shellState.winWidth = message.width;
    shellState.winHeight = message.height;
    logWindowMessage("WM_SIZE winWidth=%d winHeight=%d [%d]\n", shellState.winWidth,
                     shellState.winHeight, logTimestamp());
    if (shellState.fullScreenShown || shellState.stretchFlag)
        return;
    // A window dragged larger than the game area snaps back, keeping its corner.
    shellState.centreWindow = 0;
    // With a game area of 800x600, a window dragged to 1000x500 becomes 800x500. centreWindow is 0
    // during the call so that setWindowSize asks for the current position; it is set back to 1
    // whatever the call returns.
    if (shellState.winWidth > shellState.gameWidth || shellState.winHeight > shellState.gameHeight)
        setWindowSize(std::min(shellState.winWidth, shellState.gameWidth),
                      std::min(shellState.winHeight, shellState.gameHeight));
    shellState.centreWindow = 1;
}

// Covers the sound only when the game keeps running in the background; with runAppInBackground 0
// the focus messages in WindowProc pause and resume it instead.
void handleActivate(const os::WindowMessage& message)
{
    shellState.activeFlag = message.active;
    shellState.minimizedFlag = message.minimized ? 1 : 0;
    logWindowMessage("WM_ACTIVATE activeFlag=%d minimizedFlag=%d [%d]\n", shellState.activeFlag,
                     shellState.minimizedFlag, logTimestamp());
    // A deactivated full-screen window counts as minimised.
    if (shellState.activeFlag == 0 && shellState.minimizedFlag == 0 && shellState.fullScreenShown)
        shellState.minimizedFlag = 1;
    // The frames go on in the background, but the sound pauses while nobody is looking.
    if (shellState.runAppInBackground == 1)
    {
        if (shellState.activeFlag != 0 && shellState.minimizedFlag == 0)
            resumeSound();
        else
            pauseSound();
    }
}

// A requested flip of a "cp.cfg" switch, saved at once.
void applyPendingToggle(int& request, int& value, const char* requestName, const char* valueName)
{
    if (request != 1)
        return;
    logBridge("pump toggle%s [%d]\n", requestName, logTimestamp());
    request = 0;
    value = value == 0 ? 1 : 0;
    logBridge("pump %s=%d [%d]\n", valueName, value, logTimestamp());
    cp_saveConfig();
}

} // namespace

// A number found in the table returns a constant string; only unknown numbers use the shared
// buffer.
const char* windowMessageName(int number)
{
    for (const MessageName& entry : kMessageNames)
        if (entry.number == number)
            return entry.name;
    static char unnamed[32];
    snprintf(unnamed, sizeof unnamed, "WM_? iMsg=%d", number);
    return unnamed;
}

// Maps the portable message kinds to Win32 message numbers for the log. A value outside the
// enumeration gives -1.
int windowMessageNumber(os::MessageKind kind)
{
    using os::MessageKind;
    switch (kind)
    {
    case MessageKind::Create:
        return 0x0001;
    case MessageKind::Destroy:
        return 0x0002;
    case MessageKind::Move:
        return 0x0003;
    case MessageKind::Size:
        return 0x0005;
    case MessageKind::Activate:
        return 0x0006;
    case MessageKind::SetFocus:
        return 0x0007;
    case MessageKind::KillFocus:
        return 0x0008;
    case MessageKind::Paint:
        return 0x000F;
    case MessageKind::Close:
        return 0x0010;
    case MessageKind::Quit:
        return 0x0012;
    case MessageKind::ShowWindow:
        return 0x0018;
    case MessageKind::ActivateApp:
        return 0x001C;
    case MessageKind::KeyDown:
        return 0x0100;
    case MessageKind::KeyUp:
        return 0x0101;
    case MessageKind::SysKeyDown:
        return 0x0104;
    case MessageKind::SysKeyUp:
        return 0x0105;
    case MessageKind::MouseMove:
        return 0x0200;
    case MessageKind::LeftButtonDown:
        return 0x0201;
    case MessageKind::LeftButtonUp:
        return 0x0202;
    case MessageKind::RightButtonDown:
        return 0x0204;
    case MessageKind::RightButtonUp:
        return 0x0205;
    case MessageKind::MiddleButtonDown:
        return 0x0207;
    case MessageKind::MiddleButtonUp:
        return 0x0208;
    case MessageKind::MouseWheel:
        return 0x020A;
    case MessageKind::MouseLeave:
        return 0x02A3;
    case MessageKind::PaletteChanged:
        return 0x0311;
    case MessageKind::QueryNewPalette:
        return 0x030F;
    // The name table has no entry for this number, so windowMessageName would print it as "WM_?
    // iMsg=255".
    case MessageKind::RawInput:
        return 0x00FF;
    }
    return -1;
}

// Handles one message at a time and calls itself for Close. Kinds without an action of their own
// end in logUnhandled.
void WindowProc(const os::WindowMessage& message)
{
    using os::MessageKind;
    switch (message.kind)
    {
    case MessageKind::Create:
        logWindowMessage("WM_CREATE [%d]\n", logTimestamp());
        break;
    case MessageKind::Destroy:
        logWindowMessage("WM_DESTROY [%d]\n", logTimestamp());
        // Cleared first, so setWindowPos and setWindowSize refuse to touch the window during the
        // shutdown calls below.
        shellState.mainWindow = 0;
        terminateGame();
        killSoundSystem();
        // The quit message ends the process when pump takes it from the queue, with the code given
        // here.
        os::postQuitMessage(0);
        break;
    case MessageKind::Size:
        handleSize(message);
        break;
    case MessageKind::Activate:
        handleActivate(message);
        break;
    case MessageKind::SetFocus:
        logWindowMessage("WM_SETFOCUS [%d]\n", logTimestamp());
        // A key released while another window has the focus sends its key-up there. Clearing on
        // both focus changes keeps such a key from staying held.
        clearKeyStates();
        // Only a game that stops in the background becomes inactive here; otherwise handleActivate
        // looks after the sound and appInactive stays as it is.
        if (shellState.runAppInBackground == 0)
        {
            resumeSound();
            shellState.appInactive = 0;
        }
        break;
    case MessageKind::KillFocus:
        logWindowMessage("WM_KILLFOCUS [%d]\n", logTimestamp());
        clearKeyStates();
        if (shellState.runAppInBackground == 0)
        {
            pauseSound();
            shellState.appInactive = 1;
        }
        break;
    case MessageKind::Paint:
        logWindowMessage("WM_PAINT [%d]\n", logTimestamp());
        presentWholeBuffer();
        break;
    case MessageKind::Close:
    {
        logWindowMessage("WM_CLOSE [%d]\n", logTimestamp());
        os::destroyWindow();
        // The Destroy steps run through a direct call, so the game and the sound are shut down
        // before Close returns.
        os::WindowMessage destroyed;
        destroyed.kind = MessageKind::Destroy;
        WindowProc(destroyed);
        break;
    }
    case MessageKind::ActivateApp:
        shellState.ActiveApp = message.active;
        clearKeyStates();
        logWindowMessage("WM_ACTIVATEAPP ActiveApp=%d [%d]\n", shellState.ActiveApp,
                         logTimestamp());
        presentWholeBuffer();
        break;
    case MessageKind::PaletteChanged:
        logWindowMessage("WM_PALETTECHANGED [%d]\n", logTimestamp());
        if (message.active == 0) // another window changed it
            realizePalette();
        break;
    case MessageKind::QueryNewPalette:
        realizePalette();
        break;
    case MessageKind::RawInput:
        // Reports that arrive while raw input is not enabled are dropped, so no device records are
        // made for them.
        if (rawMouse.enabled == 1)
            handleRawInput(message.raw);
        break;
    case MessageKind::MouseMove:
        updateCursor();
        break;
    case MessageKind::KeyDown:
        logWindowMessage("WM_KEYDOWN wParam=%d [%d]\n", message.key, logTimestamp());
        handleHotKey(message.key);
        recordKeyDown(message.key);
        break;
    case MessageKind::KeyUp:
        logWindowMessage("WM_KEYUP wParam=%d [%d]\n", message.key, logTimestamp());
        recordKeyUp(message.key);
        break;
    case MessageKind::SysKeyDown:
        logWindowMessage("WM_SYSKEYDOWN wParam=%d [%d]\n", message.key, logTimestamp());
        // Return arrives as a system key while Alt is held, so Alt+Return asks for the same switch
        // as F7. Alt itself is recorded like a normal key; other system keys are only logged.
        if (message.key == os::kVkReturn)
            requestFullscreenSwitch();
        else if (message.key == os::kVkMenu)
            recordKeyDown(message.key);
        break;
    case MessageKind::SysKeyUp:
        if (message.key == os::kVkMenu)
            recordKeyUp(message.key);
        break;
    case MessageKind::LeftButtonDown:
        logWindowMessage("WM_LBUTTONDOWN [%d]\n", logTimestamp());
        recordLeftButton(true);
        break;
    case MessageKind::LeftButtonUp:
        logWindowMessage("WM_LBUTTONUP [%d]\n", logTimestamp());
        recordLeftButton(false);
        break;
    case MessageKind::RightButtonDown:
        logWindowMessage("WM_RBUTTONDOWN [%d]\n", logTimestamp());
        recordRightButton(true);
        break;
    case MessageKind::RightButtonUp:
        logWindowMessage("WM_RBUTTONUP [%d]\n", logTimestamp());
        recordRightButton(false);
        break;
    case MessageKind::MiddleButtonDown:
        logWindowMessage("WM_MBUTTONDOWN [%d]\n", logTimestamp());
        recordMiddleButton(true);
        break;
    case MessageKind::MiddleButtonUp:
        logWindowMessage("WM_MBUTTONUP [%d]\n", logTimestamp());
        recordMiddleButton(false);
        break;
    case MessageKind::MouseWheel:
        // Recording comes first because the log line prints the delta held in inputState, not the
        // one in the message.
        recordWheel(message.wheel);
        logWindowMessage("WM_MOUSEWHEEL wheelMouseDelta=%d [%d]\n", inputState.wheelMouseDelta,
                         logTimestamp());
        break;
    case MessageKind::Move:
    case MessageKind::ShowWindow:
    case MessageKind::MouseLeave:
    case MessageKind::Quit:
        logUnhandled(message);
        break;
    }
}

// Called once before each frame. Returns only when a frame may run, and by then any pending
// display switch has been made.
void pump()
{
    os::WindowMessage message;
    for (;;)
    {
        // The queue is emptied before anything else, so the coming frame sees all input received
        // so far, and several switch requests end in a single setDisplay call.
        while (os::pollMessage(message))
        {
            // Quit does not reach WindowProc from here: the process ends on the spot, without
            // returning to the loop in WinMain.
            if (message.kind == os::MessageKind::Quit)
                os::exitProcess(message.code);
            WindowProc(message);
        }
        // Running in the background the pump never waits; otherwise no frame runs while
        // another application is active.
        if (shellState.runAppInBackground == 1 || shellState.ActiveApp != 0)
            break;
        // Sleeps until a message arrives, then goes round to handle it. An ActivateApp message
        // that sets ActiveApp is what lets this loop end when the game does not run in the
        // background.
        os::waitMessage();
    }

    if (!shellState.switchModePending)
        return;
    logBridge("pump SwitchMode [%d]\n", logTimestamp());
    // Both settings are flipped and saved before setDisplay, so a request for both needs one
    // display change. A pending switch with neither toggle set still calls setDisplay.
    applyPendingToggle(shellState.toggleFullscreen, cpConfig.fullscreen, "Fullscreen",
                       "fullscreen");
    applyPendingToggle(shellState.toggleDesktopResolution, cpConfig.desktopResolution,
                       "DesktopResolution", "desktopResolution");
    setDisplay();
    logBridge("pump set display successful [%d]\n", logTimestamp());
    shellState.switchModePending = 0;
}

// The order of the steps matters: settings are loaded before the command line is applied, the
// display is set up before the window is sized, and sound and input are ready before startGame.
int WinMain(char* commandLine)
{
    // The game area and the window start out equal, at 800x600 in 32-bit colour.
    shellState.gameHeight = shellState.winHeight = 600;
    shellState.gameWidth = shellState.winWidth = 800;
    shellState.gameDepth = 32;

    // The words point to text that was split in place, so commandLine must stay valid and
    // unchanged while they are used.
    const std::vector<char*> words = splitCommandLine(commandLine);
    const int count = int(words.size());
    if (hasPortableWord(words))
        shellState.portable = 1; // before anything reads a user file

    timer.Start();
    cp_loadConfig();
    logBridge("  WinMain config loaded [%d]\n", logTimestamp());
    logBridge("  WinMain command-line count=%d [%d]\n", count, logTimestamp());
    // Word 0, by convention the program's name, is skipped. The words are applied after the
    // configuration is loaded, so they win over the saved settings.
    for (int i = 1; i < count; ++i)
    {
        logBridge("    command-line #%d: \"%s\"\n", i, words[size_t(i)]);
        applyCommandLineWord(words[size_t(i)]);
    }
    // Settings changed by the command line are written back here and so also hold for later runs.
    cp_saveConfig();

    // The arrow shows outside the game area; over it the pointer is hidden.
    shellState.windowStyle = kWindowStyle;
    logBridge("  WinMain loaded default cursors [%d]\n", logTimestamp());
    enumerateDisplayList();
    logBridge("  WinMain enumerated displays [%d]\n", logTimestamp());
    startRawMice();

    // Failure ends the process with code 1. Neither the sound system nor the game has been started
    // at this point, so there is nothing of theirs to shut down.
    if (!setupGraphicsMode())
    {
        logBridge("  WinMain setup gfx failed [%d]\n", logTimestamp());
        os::showMessageBox("graphics mode could not be set", "set mode Failed");
        os::exitProcess(1);
    }
    logBridge("  WinMain setup graphics mode successful [%d]\n", logTimestamp());

    // The outer size and position are worked out here from the client size, which needs the window
    // to exist. In full screen the call changes nothing.
    setWindowSize(shellState.winWidth, shellState.winHeight);
    resetInput();
    logBridge("  WinMain init inputs successful [%d]\n", logTimestamp());
    startSoundSystem();
    logBridge("  WinMain sound system started [%d]\n", logTimestamp());
    logBridge("  WinMain starting game logic [%d]\n", logTimestamp());
    startGame();
    logBridge("  WinMain starting game loop [%d]\n", logTimestamp());

    // quitRequested is looked at once per round, so a request made during a frame still lets that
    // round finish, including its wait.
    while (quitRequested == 0)
    {
        pump();
        runGameFrame();
        // Between frames the loop sleeps until a message comes or the next frame is due.
        if (const int wait = msUntilNextFrame(); wait > 0)
            os::waitMessageFor(uint32_t(wait));
    }

    logBridge("  WinMain game logic has ended [%d]\n", logTimestamp());
    // Leaving through quitRequested needs no Destroy message, so the sound is stopped here as well
    // as in WindowProc.
    killSoundSystem();
    logBridge("  WinMain sound system ended[%d]\n", logTimestamp());
    logBridge("WinMain game over :) [%d]\n", logTimestamp());
    return 0;
}
