// Sample and music playback; the only interface above which SDL_mixer is invisible.
#pragma once
#include <string>

namespace os {

struct Sample; // owned by the audio backend
struct Music;

// Why a load failed; the sound module turns these into its log lines.
enum class AudioError
{
    None,
    NotInitialised, // no device is open
    FileOpen,       // the file is missing or cannot be read
    FileFormat,     // the file is there but is not a sound the backend can decode
    OutOfMemory,
};

// Modules are tracker songs; streams are decoded from the file as they play.
enum class MusicKind
{
    Module,
    Stream,
};

bool openAudio(int frequency); // false: no device at this rate
void closeAudio();             // stops and forgets everything; harmless when nothing is open
// The whole output: paused, nothing is heard, and playbacks started meanwhile wait for resume.
void pauseOutput();
void resumeOutput();
void setVolumes(int samples, int streams, int music); // 0..10000, the game's scale

// nullptr (and the reason in `error`) when the file cannot be loaded.
Sample* loadSample(const std::string& path, int maxPlaybacks, AudioError& error);
void freeSample(Sample* sample); // stops its playbacks first
bool playSample(Sample* sample); // false when all its playbacks are busy
void stopSample(Sample* sample); // every playback of it

// A looping song; nullptr (and the reason in `error`) when the file cannot be loaded as `kind`.
Music* loadMusic(const std::string& path, MusicKind kind, AudioError& error);
void freeMusic(Music* music);
bool playMusic(Music* music);  // from the start, replacing whatever music played
void pauseMusic(Music* music); // the music's own channel; the next playMusic restarts it

} // namespace os
