// The game's own log lines ("SG" start-up lines, scene changes, the screens' lines), written
// only when "logTxt" is on in "vd.cfg".
#pragma once

void logGame(const char* format, ...) __attribute__((format(printf, 1, 2)));
