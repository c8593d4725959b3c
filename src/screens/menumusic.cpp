#include "src/screens/menumusic.h"

#include "platform/paths.h"
#include "platform/sound.h"
#include "src/screens/common.h"

void startMenuMusic()
{
    if (menuMusicPlaying)
        return;
    loadMusic(normalisePath("vardune.it"));
    playMusic();
    menuMusicPlaying = 1;
}
