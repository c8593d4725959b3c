// The keys, buttons and wheel as the window procedure recorded them; the game polls this
// record once per frame or step.
#pragma once

constexpr int kKeyStateCount = 255; // virtual-key codes 0 to 254
constexpr int kKeyRingSize = 100;

struct InputState
{
    int keyStates[kKeyStateCount] = {}; // 0 up, 1 down and not taken, 2 down and taken
    int keyRing[kKeyRingSize] = {};     // the latest key presses; 0 is an empty entry
    int keyRingIndex = 0;               // the newest entry
    int leftDown = 0;
    int leftLatch = 0; // the press of the held left button was taken
    int rightDown = 0;
    int wheelMouseDelta = 0; // notches away from the user since readers last took it
};

extern InputState inputState;

void resetInput();
void clearKeyQueue();
void clearKeyStates();      // on focus changes, so that no key stays held
int takeKeyPress(int code); // 1 once per press of the key
int takeLeftClick();        // 1 once per press of the left button
int popKeyPress();          // the newest key press, 0 for none

struct MousePos
{
    int x = 0;
    int y = 0;
};

// The pointer in game coordinates: relative to the client area in a window, to the centred
// game area in full screen (where it is held inside the area while the game is active), and
// mapped back through the scaling when the image is stretched.
void getMousePos(MousePos& out);
// Puts the pointer on the game position (x, y).
void setMousePos(int x, int y);

// Written by the window procedure.
void recordKeyDown(int code);
void recordKeyUp(int code);
void recordLeftButton(bool down);
void recordRightButton(bool down);
void recordMiddleButton(bool down);
void recordWheel(int delta); // 120 units per notch
