// The one random generator that both computers of a network game draw from alike: terrain,
// wind, the shop, the parts of a shot and the trigger language. Each draw names its caller, so
// that the sync log shows where two computers parted.
#pragma once
#include <cstdint>

extern uint32_t netRandomState;

// The next number in [0, n), or 0 (state unchanged) for n = 0. `file` is the caller's constant
// tag (its text after the last slash or backslash is logged), null for the short log line.
uint32_t netRandom(uint32_t n, const char* file, int line);

// Start-up: the state from the clock reading, with its log line.
void seedNetRandomAtStartup(uint32_t clockReading);
