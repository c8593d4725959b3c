// The two musics: the title's, shared by the screens before a match, and the match's own; each
// loaded once and left playing until its stop (common.h).
#pragma once

// Loads "vardune.it" and plays it (when sound and music are on) unless it already is.
void startMenuMusic();
// The same for "music\\ingame.it".
void startMatchMusic();
