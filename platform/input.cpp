#include "platform/input.h"

#include "platform/os/window.h"

InputState inputState;

namespace
{

bool hasState(int code)
{
    return code >= 0 && code < kKeyStateCount;
}

// The mouse stays captured while either button is held, so a release outside the window still
// arrives.
void recordButton(int& button, int otherButton, bool down)
{
    button = down ? 1 : 0;
    if (down)
        os::captureMouse(true);
    else if (otherButton == 0)
        os::captureMouse(false);
}

} // namespace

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
    const int code = inputState.keyRing[index];
    inputState.keyRing[index] = 0;
    index = index == 0 ? kKeyRingSize - 1 : index - 1;
    return code;
}

void recordKeyDown(int code)
{
    int& index = inputState.keyRingIndex;
    index = index == kKeyRingSize - 1 ? 0 : index + 1;
    inputState.keyRing[index] = code;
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
    inputState.wheelMouseDelta += delta / 120; // truncates toward zero
}
