// Silent backend for tests; remembers what the game asked for.
#include "platform/os/audio.h"

#include "platform/os/files.h"
#include "platform/os/null/audio_records.h"

#include <algorithm>

namespace os {

AudioRecord audioRecord;

namespace {

// Removes the pointer from the list without deleting the object; an item that is not listed
// changes nothing.
template <typename T> void forget(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A file loads when it exists and the test has not declared it broken.
AudioError loadError(const std::string& path)
{
    // The order decides the reported reason: with no device open, even a missing file gives
    // NotInitialised.
    if (!audioRecord.open)
        return AudioError::NotInitialised;
    if (!fileExists(path))
        return AudioError::FileOpen;
    if (audioRecord.brokenFiles.count(path))
        return AudioError::FileFormat;
    return AudioError::None;
}

} // namespace

void resetAudioRecord()
{
    // Deleted before the record is replaced, which would lose the only list of them. The reset
    // also clears deviceRates and brokenFiles, so a test sets those afterwards.
    for (Sample* sample : audioRecord.liveSamples)
        delete sample;
    for (Music* music : audioRecord.liveMusic)
        delete music;
    audioRecord = AudioRecord{};
}

bool openAudio(int frequency)
{
    audioRecord.openAttempts.push_back(frequency);
    // With deviceRates holding only 22050, a try at 44100 fails and one at 22050 succeeds, and
    // both are in openAttempts. A failed try also leaves a previously open device closed.
    audioRecord.open = audioRecord.deviceRates.count(frequency) != 0;
    audioRecord.outputPaused = false;
    return audioRecord.open;
}

// Ends playbacks but keeps loaded samples and music alive; they still have to be freed. Closing
// twice counts once.
void closeAudio()
{
    if (!audioRecord.open)
        return;
    audioRecord.open = false;
    audioRecord.playing = nullptr;
    audioRecord.finishPlaybacks();
    ++audioRecord.closeCount;
}

void pauseOutput()
{
    if (audioRecord.open)
        audioRecord.outputPaused = true;
}

void resumeOutput()
{
    if (audioRecord.open)
        audioRecord.outputPaused = false;
}

void setVolumes(int samples, int streams, int music)
{
    // Stored as given, even with no device open.
    audioRecord.sampleVolume = samples;
    audioRecord.streamVolume = streams;
    audioRecord.musicVolume = music;
}

Sample* loadSample(const std::string& path, int maxPlaybacks, AudioError& error)
{
    audioRecord.sampleLoads.push_back(path);
    error = loadError(path);
    if (error != AudioError::None)
        return nullptr;
    Sample* sample = new Sample{path, maxPlaybacks, 0};
    audioRecord.liveSamples.push_back(sample);
    return sample;
}

void freeSample(Sample* sample)
{
    if (!sample)
        return;
    // The path is noted while the sample still exists, and the sample leaves liveSamples before
    // its deletion so that finishPlaybacks never meets a dead pointer.
    audioRecord.freedSamples.push_back(sample->path);
    forget(audioRecord.liveSamples, sample);
    delete sample;
}

bool playSample(Sample* sample)
{
    // With maxPlaybacks 2, a third play is refused until stopSample, finishPlaybacks or closeAudio
    // sets live back to 0; no playback ends by itself.
    if (!audioRecord.open || !sample || sample->live >= sample->maxPlaybacks)
        return false;
    ++sample->live;
    audioRecord.plays.push_back(sample->path);
    return true;
}

void stopSample(Sample* sample)
{
    if (sample)
        sample->live = 0;
}

Music* loadMusic(const std::string& path, MusicKind kind, AudioError& error)
{
    // Logged before the check, so failed loads appear among the events too.
    audioRecord.musicEvents.push_back(
        (kind == MusicKind::Module ? "load module " : "load stream ") + path);
    error = loadError(path);
    if (error != AudioError::None)
        return nullptr;
    Music* music = new Music{path, kind};
    audioRecord.liveMusic.push_back(music);
    return music;
}

void freeMusic(Music* music)
{
    if (!music)
        return;
    audioRecord.musicEvents.push_back("free " + music->path);
    // Keeps playing from pointing at deleted music.
    if (audioRecord.playing == music)
        audioRecord.playing = nullptr;
    forget(audioRecord.liveMusic, music);
    delete music;
}

bool playMusic(Music* music)
{
    if (!audioRecord.open || !music)
        return false;
    audioRecord.musicEvents.push_back("play " + music->path);
    // Replaces whatever played before without logging a pause for it.
    audioRecord.playing = music;
    return true;
}

void pauseMusic(Music* music)
{
    // Only the music now playing can be paused, so a second pause adds no event.
    if (!audioRecord.open || !music || audioRecord.playing != music)
        return;
    audioRecord.musicEvents.push_back("pause " + music->path);
    audioRecord.playing = nullptr;
}

} // namespace os
