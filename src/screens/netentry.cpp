/*
 * Adds up the program file's bytes and picks the next scene by comparing the sum with the one in
 * gameConfig. A different sum is saved and leads to the firewall notice; an equal one needs both
 * networkForceToWindow and firewallShowOnce at 1 for that, else the lobby follows.
 */
#include "src/screens/netentry.h"

#include "platform/files.h"
#include "src/core/scenes.h"
#include "src/settings/gameconfig.h"

#include <cstdio>
#include <vector>

int firewallShowOnce = 1;
int firewallNextScene = SCENE_LOBBY;
int firewallBackScene = SCENE_MENU;

bool programFileSum(const char* path, int32_t& sum)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    uint32_t total = 0;
    std::vector<unsigned char> chunk(1 << 16);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        for (size_t n = 0; n < got; ++n)
            total += chunk[n];
    // fread returns 0 at the end and on an error alike; without this test a partial sum would pass
    // for a changed file.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    // The file keeps the sum with "%d" and reads a negative one as 0: only 31 bits round-trip.
    sum = int32_t(total & 0x7FFFFFFFu);
    return true;
}

void enterNetworkPlay()
{
    enterNetworkPlayFrom(programFilePath().c_str());
}

void enterNetworkPlayFrom(const char* path)
{
    int32_t sum = 0;
    if (!programFileSum(path, sum))
    {
        // An unreadable file skips the notice and leaves the stored sum as it was.
        requestedScene = SCENE_LOBBY;
        return;
    }
    if (sum != gameConfig.networkExeCRC)
    {
        gameConfig.networkExeCRC = sum;
        saveGameConfig();
    }
    else if (!(gameConfig.networkForceToWindow == 1 && firewallShowOnce == 1))
    {
        requestedScene = SCENE_LOBBY;
        return;
    }
    requestedScene = SCENE_FIREWALL;
    firewallShowOnce = 0;
    firewallNextScene = SCENE_LOBBY;
    firewallBackScene = SCENE_MENU;
}
