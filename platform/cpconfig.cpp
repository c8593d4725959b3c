#include "platform/cpconfig.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/timer.h"

#include <cstdio>

CpConfig cpConfig;

std::string formatCpConfig(const CpConfig& config)
{
    char line[320];
    std::string text = "<CP_CONFIG\n";
    auto add = [&](const char* format, auto value) {
        snprintf(line, sizeof line, format, value);
        text += line;
    };
    add("    fullscreen=\"%d\"\n", config.fullscreen);
    add("    desktopResolution=\"%d\"\n", config.desktopResolution);
    add("    wave=\"%d\"\n", config.wave);
    add("    music=\"%d\"\n", config.music);
    add("    gfxDriver=\"%s\"\n", config.gfxDriver);
    add("    requestWidth=\"%d\"\n", config.requestWidth);
    add("    requestHeight=\"%d\"\n", config.requestHeight);
    if (config.msgLog != 0)
        add("    msgLog=\"%d\"\n", config.msgLog);
    if (config.bdgLog != 0)
        add("    bdgLog=\"%d\"\n", config.bdgLog);
    text += "/>\n";
    return text;
}

void cp_saveConfig()
{
    if (!replaceFileContents(userFilePath("cp.cfg"), formatCpConfig(cpConfig)))
        return;
    if (cpConfig.bdgLog == 1)
        logMessage("CP config saved [%d]\n", int(elapsedMs()));
}
