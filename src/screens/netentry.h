// The way into network play: the firewall notice first when the program file changed since
// the last network entry or, when the user wants it, once per run.
#pragma once
#include <cstdint>

extern int firewallShowOnce;
extern int firewallNextScene;
extern int firewallBackScene;

// The plain byte sum of the program file, kept to the 31 bits "vd.cfg" stores as a positive
// number; false when the file cannot be read.
bool programFileSum(const char* path, int32_t& sum);
// Writes requestedScene: the notice (10) or the lobby (7), for the running program.
void enterNetworkPlay();
// The same for the program file at `path`.
void enterNetworkPlayFrom(const char* path);
