// "cp.cfg": the platform's own switches (display, sound, logs), kept in the user folder, and
// the command-line words that override them.
#pragma once
#include <string>
#include <vector>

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

// Takes the values of one CP_CONFIG text into `config`, each clamped to its range; keys that
// are missing read as 0, a missing driver name keeps the one in `config`.
void readCpConfigText(const char* text, CpConfig& config);

// Reads "cp.cfg" into cpConfig; a missing file is written with the current values, an
// unreadable or empty one leaves them.
void cp_loadConfig();

// Writes cpConfig to "cp.cfg"; a failure leaves the values in memory and reports nothing.
void cp_saveConfig();

// Splits the command line in place at blanks (only the blank separates; runs count as one)
// and returns the words; word 0 is the program's own file name.
std::vector<char*> splitCommandLine(char* commandLine);

bool hasPortableWord(const std::vector<char*>& words); // any word, word 0 included

// Applies one word ("fullscreen", "sfx_off", ...) to cpConfig; words that match none
// exactly do nothing.
void applyCommandLineWord(const char* word);
