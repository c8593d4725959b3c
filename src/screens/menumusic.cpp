/*
 * Both starts go through one helper that loads, plays and then sets the caller's flag, so further
 * calls do nothing while that flag stays set.
 */
#include "src/screens/menumusic.h"

#include "platform/paths.h"
#include "platform/sound.h"
#include "src/screens/common.h"

namespace {

void startMusic(int& playing, const char* path)
{
    if (playing)
        return;
    loadMusic(normalisePath(path));
    playMusic();
    playing = 1;
}

} // namespace

void startMenuMusic()
{
    startMusic(menuMusicPlaying, "vardune.it");
}

void startMatchMusic()
{
    startMusic(matchMusicPlaying, "music\\ingame.it");
}
