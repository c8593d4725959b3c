/*
 * Keeps loaded effects in one table, whose indexes serve as sound ids, and music in two handles,
 * one for modules and one for streams. startSoundSystem empties the table and opens the device;
 * loading fills the table and the handles, and playing reads them. The functions test soundOn
 * first, so without a device callers get a harmless result instead of a device call.
 * killSoundSystem releases everything and clears soundOn, after which startSoundSystem has to run
 * before sound works again.
 */
#include "platform/sound.h"

#include "platform/cpconfig.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/paths.h"
#include "platform/timer.h"

#include <cstdio>
#include <cstring>
#include <string>

int soundOn = 0;
SampleTable sampleTable;
os::Music* musicModule = nullptr;
os::Music* musicStream = nullptr;

namespace {

// FileOpen has no name of its own, so a sound that was not found is logged as "UNKNOWN ERROR".
const char* loadErrorName(os::AudioError error)
{
    switch (error)
    {
    case os::AudioError::OutOfMemory:
        return "BASS_ERROR_MEM";
    case os::AudioError::NotInitialised:
        return "BASS_ERROR_INIT";
    case os::AudioError::FileFormat:
        return "BASS_ERROR_FILEFORM";
    case os::AudioError::None:
    case os::AudioError::FileOpen:
        break;
    }
    return "UNKNOWN ERROR";
}

// Tracker formats by their extension, any case.
os::MusicKind musicKindFor(const char* path)
{
    // Lowercasing works on this copy, so the caller's path keeps its case for the later file
    // lookup.
    char extension[kExtensionBufferSize];
    snprintf(extension, sizeof extension, "%s", getFileExtension(path));
    toLowerInPlace(extension);
    for (const char* module : {".it", ".xm", ".s3m", ".mod"})
        if (strcmp(extension, module) == 0)
            return os::MusicKind::Module;
    return os::MusicKind::Stream;
}

// A FIFO or folder in a sound's place is refused, never waited on.
bool fileOpens(const std::string& path)
{
    FILE* file = openFileForReading(path.c_str());
    if (!file)
        return false;
    fclose(file);
    return true;
}

// Takes the pointer by reference so that the global itself becomes null and cannot be freed twice.
void freeMusicHandle(os::Music*& music)
{
    os::freeMusic(music);
    music = nullptr;
}

} // namespace

void startSoundSystem()
{
    for (os::Sample* sample : sampleTable)
        os::freeSample(sample);
    sampleTable.clear();
    soundOn = 1;
    // The second rate is tried only when the first fails, and the volumes are set only on an open
    // device.
    if (os::openAudio(44100) || os::openAudio(22050))
        os::setVolumes(kSampleVolume, kStreamVolume, kMusicVolume);
    else
        soundOn = 0;
    // The start-up log has always said this, whatever the outcome.
    if (cpConfig.bdgLog == 1)
        logMessage("CP startSoundSystem successful [%d]\n", logTimestamp());
}

int cp_loadWave(const char* name)
{
    if (soundOn == 0)
        return -1;
    const char* given = name ? name : "";
    // Sound names come from the weapon files: they are found like every other data file, and
    // one that does not fit the game's path buffer is simply missing.
    std::string path = strlen(given) < size_t(kPathBufferSize) ? resolveDataPath(given) : "";
    bool tryLoad = !path.empty() && fileOpens(path);
    // A name too short to carry an extension has no ".ogg" twin: it simply is missing.
    if (!tryLoad && path.size() >= 4)
    {
        // The last four characters are replaced whatever they are: "shot.wav" has 8, so positions
        // 4 to 7 become ".ogg".
        path = resolveDataPath(path.replace(path.size() - 4, 4, ".ogg"));
        tryLoad = !path.empty();
    }
    // This initial value is what gets logged when no load is attempted.
    os::AudioError error = os::AudioError::FileOpen;
    os::Sample* sample = tryLoad ? os::loadSample(path, kMaxPlaybacks, error) : nullptr;
    if (!sample)
    {
        logMessage("cp_loadWave(%s) %s\n", given, loadErrorName(error));
        return -1;
    }
    // Entries are only appended, and freeing one leaves a null in place, so ids already handed out
    // stay valid.
    sampleTable.push_back(sample);
    return int(sampleTable.size()) - 1;
}

int playSound(int index)
{
    if (soundOn == 0 || cpConfig.wave == 0)
        return 1;
    // Also catches the -1 of a failed cp_loadWave, so callers may pass that result on unchecked.
    if (index < 0 || size_t(index) >= sampleTable.size())
        return 1;
    os::playSample(sampleTable[size_t(index)]);
    return 1;
}

int stopAllSounds()
{
    if (soundOn == 0)
        return 1;
    for (os::Sample* sample : sampleTable)
        os::stopSample(sample);
    return 1;
}

void freeSample(int index)
{
    if (soundOn == 0 || index < 0 || size_t(index) >= sampleTable.size())
        return;
    os::freeSample(sampleTable[size_t(index)]);
    sampleTable[size_t(index)] = nullptr;
}

int loadMusic(const char* path)
{
    if (soundOn == 0)
        return 1;
    const char* name = path ? path : "";
    const os::MusicKind kind = musicKindFor(name);
    // A reference to the global, so the old music of this kind is freed and replaced while the
    // other kind stays loaded.
    os::Music*& handle = kind == os::MusicKind::Module ? musicModule : musicStream;
    // Freed before the new load, so a failed load leaves no music of this kind.
    freeMusicHandle(handle);
    os::AudioError error = os::AudioError::None;
    handle = os::loadMusic(resolveDataPath(name), kind, error);
    if (handle)
        return 1;
    // A missing music file is an expected silence; one that is there but broken deserves a word.
    if (error == os::AudioError::FileFormat || error == os::AudioError::OutOfMemory)
        logMessage("loadMusic(%s) cannot decode the file, no music\n", name);
    return 0;
}

void playMusic()
{
    if (soundOn == 0 || cpConfig.music == 0)
        return;
    // A loaded stream hides a loaded module until the stream is freed.
    if (musicStream)
        os::playMusic(musicStream);
    else if (musicModule)
        os::playMusic(musicModule);
}

void pauseMusic()
{
    if (soundOn == 0)
        return;
    os::pauseMusic(musicStream);
    os::pauseMusic(musicModule);
}

void freeMusic()
{
    if (soundOn == 0)
        return;
    pauseMusic();
    freeMusicHandle(musicStream);
    freeMusicHandle(musicModule);
}

int pauseSound()
{
    if (soundOn == 0)
        return 1;
    os::pauseOutput();
    // Effects are stopped, not just paused with the output, so resumeSound does not bring back
    // their remainders.
    stopAllSounds();
    return 1;
}

int resumeSound()
{
    if (soundOn != 0)
        os::resumeOutput();
    return 1;
}

void setMusicOn(int on)
{
    if (on == 0)
        pauseMusic();
    // Must be set before playMusic, which does nothing while this switch is 0.
    cpConfig.music = on;
    cp_saveConfig();
    if (on == 1)
        playMusic();
}

void killSoundSystem()
{
    const bool logging = cpConfig.bdgLog == 1;
    if (logging)
        logMessage("CP killing sound system [%d]\n", logTimestamp());
    stopAllSounds();
    if (soundOn != 0)
    {
        // Needs soundOn still set, since freeMusic returns at once without it; the flag is
        // therefore cleared last.
        freeMusic();
        int freed = 0;
        for (os::Sample*& sample : sampleTable)
        {
            if (!sample)
                continue;
            os::freeSample(sample);
            sample = nullptr;
            if (logging)
                logMessage("CP freeing sound %d [%d]\n", freed, logTimestamp());
            // Counts freed samples, not ids: with entries 0 and 2 loaded and 1 already null, the
            // log shows 0 and 1.
            ++freed;
        }
        os::closeAudio();
        soundOn = 0; // what is loaded after this stays silent, as without a device
    }
    if (logging)
        logMessage("CP sound system killed [%d]\n", logTimestamp());
}
