// The application core as the shell's tests see it: counts the calls and can ask to quit.
#pragma once

struct CoreDouble
{
    int starts = 0;
    int frames = 0;
    int terminations = 0;
    int quitAfterFrames = -1; // sets quitRequested in that frame; -1 never
};

extern CoreDouble coreDouble;
