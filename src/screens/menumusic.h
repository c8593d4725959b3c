// The title music, shared by the screens before a match: loaded once and left playing.
#pragma once

// Loads "vardune.it" and plays it (when sound and music are on) unless it already is.
void startMenuMusic();
