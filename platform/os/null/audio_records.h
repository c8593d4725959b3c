// What the null audio backend remembers: the test decides which rates and files work and
// reads back every request the game made.
#pragma once
#include "platform/os/audio.h"

#include <set>
#include <string>
#include <vector>

namespace os {

struct Sample
{
    std::string path;
    int maxPlaybacks = 0;
    int live = 0; // playbacks still sounding
};

struct Music
{
    std::string path;
    MusicKind kind = MusicKind::Stream;
};

struct AudioRecord
{
    std::set<int> deviceRates;         // rates at which the fake device opens
    std::set<std::string> brokenFiles; // existing files that do not decode

    std::vector<int> openAttempts;
    bool open = false;
    bool outputPaused = false;
    int closeCount = 0;
    int sampleVolume = -1;
    int streamVolume = -1;
    int musicVolume = -1;

    std::vector<std::string> sampleLoads; // every path asked for, loaded or not
    std::vector<Sample*> liveSamples;     // loaded and not yet freed
    std::vector<std::string> plays;       // one path per started playback
    std::vector<std::string> freedSamples;

    std::vector<Music*> liveMusic;
    std::vector<std::string> musicEvents; // "load module x", "play x", "pause x", "free x"
    const Music* playing = nullptr;

    // Every playback comes to its end, as if the sounds had finished.
    void finishPlaybacks()
    {
        for (Sample* sample : liveSamples)
            sample->live = 0;
    }
};
extern AudioRecord audioRecord;

// Frees what the last test left and starts a new record.
void resetAudioRecord();

} // namespace os
