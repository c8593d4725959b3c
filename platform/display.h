// Creating the game's window and bringing the display into the state the shell asks for.
#pragma once

// Opens the window the first time; 1 on success, 0 (after its message box) on failure.
int setupGraphicsMode();

// Applies the display state after a switch, then calls the reformat and redraw hooks.
int setDisplay();
