/*
 * Plays effects and music through SDL_mixer. Loading opens a file, checks its first bytes and only
 * then hands it to the mixer, which needs the output to be open already. Effects share a pool of
 * channels that grows on demand, while music has a single slot tracked by playingMusic.
 * Output-wide pause and the music's own pause are separate flags, so resuming the output does not
 * restart music that was paused by itself. Volumes are kept in mixer units and outlive closing and
 * reopening.
 */
#include "platform/os/audio.h"

#include "platform/os/sdl/soundcheck.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>
#include <vector>

namespace os {

// Owns its chunk; maxPlaybacks limits how many channels may play it at once.
struct Sample
{
    Mix_Chunk* chunk = nullptr;
    int maxPlaybacks = 0;
};

struct Music
{
    Mix_Music* music = nullptr;
    MusicKind kind = MusicKind::Stream;
};

namespace {

constexpr int kFirstChannels = 64;
constexpr int kMostChannels = 1024; // 32 playbacks of 32 samples

bool opened = false;
bool outputPaused = false;
bool musicChannelPaused = false;
// Borrowed from the caller and null when no music has been started. freeMusic and closeAudio clear
// it, so it does not outlive the object.
const Music* playingMusic = nullptr;
int channelCount = 0;
int sampleVolume = MIX_MAX_VOLUME;
int streamVolume = MIX_MAX_VOLUME;
int musicVolume = MIX_MAX_VOLUME;

int mixerVolume(int gameVolume)
{
    if (gameVolume < 0)
        gameVolume = 0;
    if (gameVolume > 10000)
        gameVolume = 10000;
    // Adding 5000 rounds to the nearest step. With a mixer maximum of 128, 10000 gives 128, 5000
    // gives 64, 40 gives 1 and 39 gives 0.
    return (gameVolume * MIX_MAX_VOLUME + 5000) / 10000;
}

void allocateChannels(int count)
{
    channelCount = Mix_AllocateChannels(count);
    // New channels start at the mixer's default volume, so the effect volume is set again on all
    // of them after each change of count.
    Mix_Volume(-1, sampleVolume);
}

int livePlaybacks(const Mix_Chunk* chunk)
{
    int live = 0;
    // A finished channel can still name its last chunk, so it must also be playing to count.
    // Paused channels count as playing.
    for (int channel = 0; channel < channelCount; ++channel)
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk)
            ++live;
    return live;
}

SDL_RWops* openForLoading(const std::string& path, AudioError& error)
{
    error = AudioError::None;
    if (!opened)
    {
        error = AudioError::NotInitialised;
        return nullptr;
    }
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file)
        error = AudioError::FileOpen;
    return file;
}

// The file's first bytes, for the checks; the file is back at its start afterwards.
std::vector<uint8_t> readHead(SDL_RWops* file)
{
    std::vector<uint8_t> head(kSoundHeadBytes);
    const size_t got = SDL_RWread(file, head.data(), 1, head.size());
    // A file shorter than the requested head leaves a shorter vector, so the checks see only bytes
    // really read.
    head.resize(got);
    // If the file cannot be rewound, the head is emptied, because the mixer would start reading in
    // the wrong place.
    if (SDL_RWseek(file, 0, RW_SEEK_SET) != 0)
        head.clear();
    return head;
}

// A damaged file: what the checks refuse the mixer never sees.
template <typename T> T* refuseFile(SDL_RWops* file, AudioError& error)
{
    SDL_RWclose(file);
    error = AudioError::FileFormat;
    return nullptr;
}

// A WAVE effect must be a sound the mixer can convert, and not grow past the cap in the
// output's format; an Ogg one must be Vorbis at a rate the mixer can convert; other formats go
// to the mixer as they are.
bool effectFits(const std::vector<uint8_t>& head)
{
    if (isOgg(head.data(), head.size()))
        return oggVorbisFits(head.data(), head.size());
    const WaveFacts facts = readWaveFacts(head.data(), head.size());
    if (!facts.wave)
        return true;
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    // The growth check needs the output's real format, which can differ from the one requested at
    // opening.
    if (!facts.data || !Mix_QuerySpec(&rate, &format, &channels))
        return false;
    const int sampleBytes = int(SDL_AUDIO_BITSIZE(format) / 8);
    return convertedBytes(facts, rate, channels, sampleBytes) <= kMaxEffectBytes;
}

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/song" has no extension, while
    // "a.b/song.mod" gives ".mod", dot included.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

AudioError decodeError()
{
    // The mixer reports only text, so running out of memory is told from a bad file by a word in
    // the message. It must be read before another mixer call replaces it.
    return strstr(Mix_GetError(), "memory") ? AudioError::OutOfMemory : AudioError::FileFormat;
}

} // namespace

bool openAudio(int frequency)
{
    // Reopening starts from a closed device, so the subsystem and mixer are not initialised twice
    // over.
    closeAudio();
    // A WAV whose data stops short of what its header promises is a broken file, not a
    // shorter sound.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (Mix_OpenAudio(frequency, AUDIO_S16SYS, 2, 1024) != 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_Init(MIX_INIT_MOD | MIX_INIT_OGG);
    opened = true;
    outputPaused = false;
    musicChannelPaused = false;
    allocateChannels(kFirstChannels);
    return true;
}

void closeAudio()
{
    if (!opened)
        return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    opened = false;
    playingMusic = nullptr;
    channelCount = 0;
}

void pauseOutput()
{
    if (!opened)
        return;
    outputPaused = true;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void resumeOutput()
{
    if (!opened)
        return;
    outputPaused = false;
    Mix_Resume(-1);
    // Music paused through pauseMusic stays paused when the output resumes.
    if (!musicChannelPaused)
        Mix_ResumeMusic();
}

void setVolumes(int samples, int streams, int music)
{
    sampleVolume = mixerVolume(samples);
    streamVolume = mixerVolume(streams);
    musicVolume = mixerVolume(music);
    if (!opened)
        return;
    Mix_Volume(-1, sampleVolume);
    // Modules and streams have separate volumes but share the mixer's one music volume, so the
    // kind of the current music picks which applies.
    if (playingMusic)
        Mix_VolumeMusic(playingMusic->kind == MusicKind::Module ? musicVolume : streamVolume);
}

Sample* loadSample(const std::string& path, int maxPlaybacks, AudioError& error)
{
    SDL_RWops* file = openForLoading(path, error);
    if (!file)
        return nullptr;
    if (!effectFits(readHead(file)))
        return refuseFile<Sample>(file, error);
    // The 1 hands the file to the mixer, which closes it on failure too; closing it here as well
    // would be a double close.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
    if (!chunk)
    {
        error = decodeError();
        return nullptr;
    }
    return new Sample{chunk, maxPlaybacks};
}

void freeSample(Sample* sample)
{
    if (!sample)
        return;
    // Channels must let go of the chunk before it is freed. With the output closed, they have
    // already been halted.
    if (opened)
        stopSample(sample);
    Mix_FreeChunk(sample->chunk);
    delete sample;
}

bool playSample(Sample* sample)
{
    if (!opened || !sample || livePlaybacks(sample->chunk) >= sample->maxPlaybacks)
        return false;
    int channel = Mix_PlayChannel(-1, sample->chunk, 0);
    // A negative channel means all are busy. The pool doubles from 64 through 128, 256 and 512 up
    // to 1024, and the play is retried after each step.
    while (channel < 0 && channelCount < kMostChannels)
    {
        allocateChannels(channelCount * 2);
        channel = Mix_PlayChannel(-1, sample->chunk, 0);
    }
    if (channel < 0)
        return false;
    // A sound started while the output is paused is held at once and begins with the next
    // resumeOutput.
    if (outputPaused)
        Mix_Pause(channel);
    return true;
}

void stopSample(Sample* sample)
{
    if (!opened || !sample)
        return;
    for (int channel = 0; channel < channelCount; ++channel)
        if (Mix_GetChunk(channel) == sample->chunk)
            Mix_HaltChannel(channel);
}

Music* loadMusic(const std::string& path, MusicKind kind, AudioError& error)
{
    SDL_RWops* file = openForLoading(path, error);
    if (!file)
        return nullptr;
    // A module name is decoded as the tracker song its signature says, and nothing else; a
    // stream only as Ogg Vorbis or a sound WAVE (other decoders can hang or crash the mixer).
    const std::vector<uint8_t> head = readHead(file);
    Mix_MusicType type = MUS_MOD;
    if (kind == MusicKind::Module)
    {
        if (!moduleSignatureFits(extensionOf(path), head.data(), head.size()))
            return refuseFile<Music>(file, error);
    }
    else
    {
        const StreamKind stream = streamKind(head.data(), head.size());
        if (stream == StreamKind::Unknown)
            return refuseFile<Music>(file, error);
        type = stream == StreamKind::OggVorbis ? MUS_OGG : MUS_WAV;
    }
    // Naming the type makes the mixer use that decoder instead of guessing from the contents. The
    // file passes to the mixer here, even on failure.
    Mix_Music* music = Mix_LoadMUSType_RW(file, type, 1);
    if (!music)
    {
        error = decodeError();
        return nullptr;
    }
    return new Music{music, kind};
}

void freeMusic(Music* music)
{
    if (!music)
        return;
    if (playingMusic == music)
    {
        Mix_HaltMusic();
        playingMusic = nullptr;
    }
    Mix_FreeMusic(music->music);
    delete music;
}

bool playMusic(Music* music)
{
    if (!opened || !music)
        return false;
    Mix_VolumeMusic(music->kind == MusicKind::Module ? musicVolume : streamVolume);
    // The -1 loops the music until it is stopped or replaced.
    if (Mix_PlayMusic(music->music, -1) != 0)
        return false;
    playingMusic = music;
    // A fresh start cancels an earlier pauseMusic, but a paused output still holds the music back.
    musicChannelPaused = false;
    if (outputPaused)
        Mix_PauseMusic();
    return true;
}

void pauseMusic(Music* music)
{
    // There is one music slot, so pausing music that is not current must not touch the one
    // playing.
    if (!opened || !music || playingMusic != music)
        return;
    musicChannelPaused = true;
    Mix_PauseMusic();
}

} // namespace os
