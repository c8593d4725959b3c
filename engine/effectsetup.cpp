/*
 * Starts the four particle pools, then fills the shared definition list from the emitter files.
 * default.emi goes in first, and because createEmitter takes the first definition of a name, its
 * entries win over equal names from weapdata.
 */
#include "engine/effectsetup.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "platform/files.h"
#include "platform/log.h"

#include <string>
#include <string_view>

void setUpParticleEffects(const Image* dirtMask, int32_t logTxt)
{
    const struct
    {
        ParticleSystem& system;
        double gravity;
        double fadeRate;
        const Image* mask;
    } pools[] = {
        {noGravMaskParticles, 0, 384, dirtMask},
        {noGravParticles, 0, 384, nullptr},
        {gravParticles, 100, 350, nullptr},
        {gravMaskParticles, 100, 350, dirtMask},
    };
    for (const auto& pool : pools)
    {
        pool.system.Init(pool.gravity, pool.fadeRate, pool.mask);
        pool.system.m_logFlag = logTxt;
    }
    // The pools receive logTxt as it is, while the lines written here need exactly 1: a value of 2
    // reaches m_logFlag but logs nothing here.
    const bool logLines = logTxt == 1;
    if (logLines)
        logMessage("SG particle systems initialized\n");

    loadEmitterFile("default.emi");
    if (logLines)
        logMessage("SG emitter file (default.emi) loaded\n");
    loadWeapdataEmitterFiles(logLines);
}

void loadWeapdataEmitterFiles(bool logLines)
{
    DirectoryListing* listing = openDirectory("weapdata\\");
    if (!listing)
        return;
    while (const char* name = readDirectory(listing))
    {
        const std::string_view extension = nameFromFirstDot(name);
        if (extension != ".emi" && extension != ".emit")
            continue;
        const std::string path = std::string("weapdata\\") + name;
        // The result is not looked at: a file that cannot be read adds no definitions, and the
        // loop goes on to the next.
        loadEmitterFile(path.c_str());
        if (logLines)
            logMessage("SG emitter file (%s) loaded\n", path.c_str());
    }
    closeDirectory(listing);
}
