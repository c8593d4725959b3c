// "cp.cfg": the platform's own switches (display, sound, logs), kept in the user folder.
#pragma once
#include <string>

struct CpConfig
{
    int fullscreen = 1;
    int desktopResolution = 0;
    int wave = 1;
    int music = 1;
    char gfxDriver[256] = "directx7";
    int requestWidth = 0;
    int requestHeight = 0;
    int msgLog = 0;
    int bdgLog = 0;
};

extern CpConfig cpConfig;

// The file's text for the current values: one CP_CONFIG element, LF line ends.
std::string formatCpConfig(const CpConfig& config);

// Writes cpConfig to "cp.cfg"; a failure leaves the values in memory and reports nothing.
void cp_saveConfig();
