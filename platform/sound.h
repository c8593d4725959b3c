// Sound effects and music: the table of loaded samples, the one music of each kind, and the
// "wave" and "music" switches of "cp.cfg". Without an audio device everything here is silent.
#pragma once
#include "platform/os/audio.h"

#include <vector>

using SampleTable = std::vector<os::Sample*>; // index = the sound's id; freed entries are null

extern int soundOn; // 1 once the audio device opened
extern SampleTable sampleTable;
extern os::Music* musicModule; // null when none
extern os::Music* musicStream;

constexpr int kMaxPlaybacks = 32; // simultaneous playbacks of one sample
constexpr int kSampleVolume = 8000;
constexpr int kStreamVolume = 9000;
constexpr int kMusicVolume = 9000;

// Opens the device at 44100 Hz, else 22050 Hz, else leaves the game silent without a word.
void startSoundSystem();
// The new sample's index, or -1 (with a log line when sound is on). "X.wav" that is missing
// is looked for as "X.ogg".
int cp_loadWave(const char* name);
// Plays the sample from its start when sound and the "wave" switch are on; an index that is not
// a loaded sample plays nothing. Returns 1.
int playSound(int index);
int stopAllSounds(); // every playback of every sample; returns 1
// Frees one sample and clears its entry, for screens that release their own sounds.
void freeSample(int index);

// Loads the music without starting it: ".it", ".xm", ".s3m", ".mod" (any case) as a looping
// module, anything else as a looping stream. 0 when the file is refused; 1 otherwise, and
// always 1 without sound.
int loadMusic(const char* path);
void playMusic();  // the stream, else the module, from the start, when sound and music are on
void pauseMusic(); // both music channels; they stay paused across pauseSound/resumeSound
void freeMusic();  // stops and frees both music handles

// Deactivation pauses the whole output and stops the effects; activation resumes the output,
// but music switched off stays paused. Both return 1.
int pauseSound();
int resumeSound();
// The music switch: saved to "cp.cfg"; off pauses the music, on restarts it from the start.
void setMusicOn(int on);
// Frees every sample and the music and closes the device; safe to run twice.
void killSoundSystem();
