/*
 * Records key, button and wheel events in the shared inputState and converts the pointer between
 * screen and game coordinates. The record functions write the state, and the take and pop
 * functions consume it, so that a held key or button answers once per press. The pointer is not
 * stored: getMousePos and setMousePos ask for the window's place on each call through gameOrigin.
 */
#include "platform/input.h"

#include "platform/os/window.h"
#include "platform/shell.h"

#include <algorithm>
#include <cstdint>

InputState inputState;

namespace {

// Guards the direct indexing of keyStates. A code outside 0 to 254 has no state, yet recordKeyDown
// still enters it in the ring.
bool hasState(int code)
{
    return code >= 0 && code < kKeyStateCount;
}

// The mouse stays captured while either button is held, so a release outside the window still
// arrives.
void recordButton(int& button, int otherButton, bool down)
{
    // With both buttons held, releasing the left finds otherButton at 1 and keeps the capture;
    // releasing the right afterwards ends it.
    button = down ? 1 : 0;
    if (down)
        os::captureMouse(true);
    else if (otherButton == 0)
        os::captureMouse(false);
}

struct ScreenOrigin
{
    int x = 0;
    int y = 0;
    int screenWidth = 0;
    int screenHeight = 0;
};

// Where game pixel (0, 0) lies on the screen: the centred area in full screen, the client
// area's corner in a window.
ScreenOrigin gameOrigin()
{
    ScreenOrigin origin;
    os::screenSize(origin.screenWidth, origin.screenHeight);
    if (shellState.fullScreenShown)
    {
        // A game 800 pixels wide on a screen of 1920 starts at 960 - 400 = 560.
        origin.x = origin.screenWidth / 2 - shellState.gameWidth / 2;
        origin.y = origin.screenHeight / 2 - shellState.gameHeight / 2;
    }
    else
        os::clientOrigin(origin.x, origin.y);
    return origin;
}

} // namespace

void getMousePos(MousePos& out)
{
    const ScreenOrigin origin = gameOrigin();
    int x = 0;
    int y = 0;
    os::mousePosition(x, y);
    x -= origin.x;
    y -= origin.y;
    const int gameWidth = shellState.gameWidth;
    const int gameHeight = shellState.gameHeight;
    if (shellState.stretchFlag)
    {
        if (shellState.fullScreenShown)
        {
            x = int(int64_t(x) * gameWidth / std::max(origin.screenWidth, 1));
            y = int(int64_t(y) * gameHeight / std::max(origin.screenHeight, 1));
        }
        else
        {
            // Position 500 in a window 1000 wide showing a game 800 wide becomes 400. The product
            // is 64-bit so it cannot overflow, and the divisor is at least 1 even for a window
            // without width.
            out.x = int(int64_t(x) * gameWidth / std::max(shellState.winWidth, 1));
            out.y = int(int64_t(y) * gameHeight / std::max(shellState.winHeight, 1));
            return;
        }
    }
    if (shellState.fullScreenShown && shellState.minimizedFlag == 0 &&
        (x < 0 || x >= gameWidth || y < 0 || y >= gameHeight))
    {
        // std::clamp needs an upper bound not below the lower one, so a game size of 0 gives the
        // range 0 to 0.
        x = std::clamp(x, 0, std::max(gameWidth - 1, 0));
        y = std::clamp(y, 0, std::max(gameHeight - 1, 0));
        setMousePos(x, y);
    }
    out.x = x;
    out.y = y;
}

void setMousePos(int x, int y)
{
    const ScreenOrigin origin = gameOrigin();
    if (shellState.stretchFlag)
    {
        const double across = shellState.fullScreenShown ? std::max(origin.screenWidth, 1)
                                                         : std::max(shellState.winWidth, 1);
        const double down = shellState.fullScreenShown ? std::max(origin.screenHeight, 1)
                                                       : std::max(shellState.winHeight, 1);
        // The inverse of the scaling in getMousePos: 800 / 1000 gives 0.8, and game position 400
        // becomes 500. A game size of 0 would make the scale 0, hence the test before dividing.
        const double scaleX = shellState.gameWidth / across;
        const double scaleY = shellState.gameHeight / down;
        x = scaleX != 0.0 ? int(x / scaleX) : 0;
        y = scaleY != 0.0 ? int(y / scaleY) : 0;
    }
    os::warpMouse(origin.x + x, origin.y + y);
}

void resetInput()
{
    inputState = InputState{};
}

void clearKeyQueue()
{
    for (int& entry : inputState.keyRing)
        entry = 0;
    inputState.keyRingIndex = 0;
}

void clearKeyStates()
{
    for (int& state : inputState.keyStates)
        state = 0;
}

int takeKeyPress(int code)
{
    if (!hasState(code) || inputState.keyStates[code] != 1)
        return 0;
    // State 2 lasts until recordKeyUp or a clearing of the states, so later calls return 0 while
    // the key is held.
    inputState.keyStates[code] = 2;
    return 1;
}

int takeLeftClick()
{
    if (inputState.leftDown == 1 && inputState.leftLatch == 0)
    {
        inputState.leftLatch = 1;
        return 1;
    }
    if (inputState.leftDown == 0)
        inputState.leftLatch = 0;
    return 0;
}

int popKeyPress()
{
    int& index = inputState.keyRingIndex;
    // Reads the newest entry, empties it and steps back, so presses come out last first. Once all
    // are taken, the zeroed slots return 0.
    const int code = inputState.keyRing[index];
    inputState.keyRing[index] = 0;
    index = index == 0 ? kKeyRingSize - 1 : index - 1;
    return code;
}

void recordKeyDown(int code)
{
    // Steps forward before writing, the mirror of popKeyPress. After 100 untaken presses the next
    // one overwrites the oldest.
    int& index = inputState.keyRingIndex;
    index = index == kKeyRingSize - 1 ? 0 : index + 1;
    inputState.keyRing[index] = code;
    // Only a key that was up becomes 1; a repeated down event must not turn a taken 2 into a fresh
    // press.
    if (hasState(code) && inputState.keyStates[code] == 0)
        inputState.keyStates[code] = 1;
}

void recordKeyUp(int code)
{
    if (hasState(code))
        inputState.keyStates[code] = 0;
}

void recordLeftButton(bool down)
{
    recordButton(inputState.leftDown, inputState.rightDown, down);
    // Cleared here too, so a release and new press between two calls of takeLeftClick still count
    // as a new click.
    if (!down)
        inputState.leftLatch = 0;
}

void recordRightButton(bool down)
{
    recordButton(inputState.rightDown, inputState.leftDown, down);
}

void recordMiddleButton(bool down)
{
    os::captureMouse(down);
}

void recordWheel(int delta)
{
    // A delta of 240 adds 2 and one of -180 subtracts 1.
    inputState.wheelMouseDelta += delta / 120; // truncates toward zero
}
