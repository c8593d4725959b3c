// Creating the game's window and bringing the display into the state the shell asks for.
#pragma once
#include "platform/linkedlist.h"

struct DisplayModeEntry
{
    int width = 0;
    int height = 0;
    int depth = 0; // bits per pixel
};

// The display's modes in its own order; a mode of a depth outside 8 to 32 bits keeps its
// place but holds zeros, so that it never matches a wanted mode.
extern LinkedList<DisplayModeEntry> displayModes;

constexpr int kScreenSetupFailedExit = 23;

void enumerateDisplayList();
// Copies entry `index` (from 0) and returns 1; 0 when there is no such entry.
int getDisplayMode(int index, DisplayModeEntry& out);

// Opens the window the first time; 1 on success, 0 (after its message box) on failure.
int setupGraphicsMode();

// Applies the display state for "fullscreen" and "desktopResolution": a wanted full-screen
// mode the display does not offer gives a window, which "cp.cfg" then keeps. Calls the reformat
// and redraw hooks. Ends the program with exit code 23 when the screen cannot be opened.
int setDisplay();
