// The sounds and music the build made, decoded by SDL_mixer on SDL's disk audio driver: each
// must be there, be heard, last as long as it should and sound like what it is for.
#include "platform/os/audio.h"
#include "platform/sound.h"
#include "tests/support/test_folders.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

uint32_t le(const std::string& bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | uint8_t(bytes.at(at + size_t(i)));
    return value;
}

struct Analysis
{
    double seconds = 0;
    int peak = 0;
    double pitch = 0; // zero crossings per second / 2 in the audible part: a rough brightness
};

// Samples of the first channel of interleaved stereo 16-bit audio.
Analysis analyse(const int16_t* samples, size_t count, int frequency)
{
    Analysis result;
    const size_t frames = count / 2;
    result.seconds = double(frames) / frequency;
    for (size_t i = 0; i < frames; ++i)
        result.peak = std::max(result.peak, std::abs(int(samples[2 * i])));
    // Crossings are counted only in stretches loud enough to hear, so a quiet tail does not
    // count as pitch.
    constexpr size_t kWindow = 256;
    const int floor = result.peak / 20;
    int crossings = 0;
    size_t audible = 0;
    for (size_t start = 0; start + kWindow <= frames; start += kWindow)
    {
        int loudest = 0;
        for (size_t i = start; i < start + kWindow; ++i)
            loudest = std::max(loudest, std::abs(int(samples[2 * i])));
        if (loudest < floor)
            continue;
        audible += kWindow;
        for (size_t i = start + 1; i < start + kWindow; ++i)
            crossings += (samples[2 * (i - 1)] < 0) != (samples[2 * i] < 0);
    }
    result.pitch = audible ? crossings * 0.5 * frequency / double(audible) : 0;
    return result;
}

class ContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("content");
        fs::create_directories(root);
        setenv("HOME", root.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (root / "output.raw").c_str(), 1);
        // The game runs in its folder and names its music from there.
        previous = fs::current_path();
        fs::current_path(gameFolder());
    }
    void TearDown() override
    {
        killSoundSystem();
        sampleTable.clear();
        fs::current_path(previous);
        fs::remove_all(root);
    }
    fs::path root;
    fs::path previous;
};

TEST_F(ContentTest, EveryEffectIsHeardForAsLongAsItShouldBe)
{
    // Brightness bounds say what kind of sound it is: clicks and chimes high, thuds and
    // rumbles low.
    const struct
    {
        const char* name;
        double shortest, longest;
        double lowestPitch, highestPitch;
    } effects[] = {
        {"crick", 0.01, 0.06, 1500, 20000},  {"beep", 0.1, 0.3, 600, 1200},
        {"select", 0.1, 0.3, 500, 3000},     {"warn", 0.3, 0.6, 200, 1500},
        {"pickweap", 0.1, 0.4, 1000, 20000}, {"bigpop", 0.4, 1.0, 0, 1000},
        {"pop", 0.05, 0.25, 100, 3000},      {"wooshpop", 0.3, 0.7, 500, 5000},
        {"cannonpop", 0.4, 1.0, 0, 400},     {"rocks_1", 0.7, 0.9, 0, 400},
        {"rocks_2", 0.7, 0.9, 0, 400},       {"rocks_3", 0.7, 0.9, 0, 400},
        {"rocks_4", 0.7, 0.9, 0, 400},       {"rocks_5", 0.7, 0.9, 0, 400},
        {"rocks_6", 0.7, 0.9, 0, 400},       {"rubberbullet", 0.3, 0.6, 100, 800},
        {"titlestart", 1.0, 2.0, 250, 3000}, {"logobounce", 0.15, 0.4, 0, 200},
        {"ballbounce", 0.1, 0.3, 80, 800},
    };
    startSoundSystem();
    ASSERT_EQ(soundOn, 1);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(format, AUDIO_S16SYS);
    for (const auto& effect : effects)
    {
        const fs::path path = fs::path("sfx") / (std::string(effect.name) + ".wav");
        const std::string file = readFile(path);
        ASSERT_GT(file.size(), 44u) << path;
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        EXPECT_EQ(le(file, 22, 2), 1u) << "mono";
        EXPECT_EQ(le(file, 34, 2), 16u) << "16-bit";
        const double written = double(le(file, 40, 4)) / 2 / le(file, 24, 4);

        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        ASSERT_NE(chunk, nullptr) << path;
        const Analysis sound =
            analyse(reinterpret_cast<const int16_t*>(chunk->abuf), chunk->alen / 2, frequency);
        Mix_FreeChunk(chunk);
        EXPECT_NEAR(sound.seconds, written, 0.002) << effect.name;
        EXPECT_GE(sound.seconds, effect.shortest) << effect.name;
        EXPECT_LE(sound.seconds, effect.longest) << effect.name;
        EXPECT_GT(sound.peak, 12000) << effect.name;
        EXPECT_GE(sound.pitch, effect.lowestPitch) << effect.name;
        EXPECT_LE(sound.pitch, effect.highestPitch) << effect.name;
    }
}

// The length the module's own structure gives: every ordered pattern's rows at the initial
// speed and tempo (our songs never change either).
double moduleSeconds(const std::string& module)
{
    const uint32_t orders = le(module, 0x20, 2);
    const uint32_t samples = le(module, 0x24, 2);
    const uint32_t speed = uint8_t(module.at(0x32));
    const uint32_t tempo = uint8_t(module.at(0x33));
    const size_t patternOffsets = 0xC0 + orders + 4 * samples;
    uint32_t rows = 0;
    for (uint32_t i = 0; i < orders; ++i)
    {
        const uint8_t pattern = uint8_t(module.at(0xC0 + i));
        if (pattern == 255)
            break;
        rows += le(module, le(module, patternOffsets + 4 * pattern, 4) + 2, 2);
    }
    return rows * speed * 2.5 / tempo;
}

TEST_F(ContentTest, BothModulesPlayThroughWithoutAGap)
{
    setenv("SDL_DISKAUDIODELAY", "0", 1); // mix as fast as the machine can, not in real time
    for (const char* name : {"vardune.it", "music/ingame.it"})
    {
        const fs::path path = name;
        const std::string module = readFile(path);
        ASSERT_GT(module.size(), 0xC0u) << path;
        ASSERT_EQ(module.substr(0, 4), "IMPM");
        const double expected = moduleSeconds(module);
        EXPECT_GE(expected, 25.0) << name << ": a real tune, not a jingle";

        startSoundSystem();
        ASSERT_EQ(soundOn, 1);
        ASSERT_EQ(loadMusic(path.c_str()), 1) << name;
        ASSERT_NE(musicModule, nullptr);
        Mix_Music* music = Mix_LoadMUS(path.c_str());
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(Mix_GetMusicType(music), MUS_MOD);
        EXPECT_NEAR(Mix_MusicDuration(music), expected, expected * 0.02) << name;
        Mix_FreeMusic(music);

        // The disk driver writes silence from the moment the device opens, as fast as the
        // machine goes, so the song's length is counted from where the music starts.
        const uintmax_t silenceBefore = fs::file_size(root / "output.raw");
        playMusic();
        const uintmax_t wanted = silenceBefore + uintmax_t((expected + 3) * 44100) * 4;
        // Mixing a song takes seconds, several times that on a loaded machine under the
        // sanitizers; the limit is only for a build that never gets there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (fs::file_size(root / "output.raw") < wanted &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        killSoundSystem();

        const std::string bytes = readFile(root / "output.raw");
        ASSERT_GE(bytes.size(), wanted) << name;
        const int16_t* samples = reinterpret_cast<const int16_t*>(bytes.data());
        const size_t count = bytes.size() / 2;
        size_t start = 0;
        while (start < count && std::abs(samples[start]) < 200)
            ++start;
        start &= ~size_t(1);
        const size_t songSamples = size_t(std::ceil(expected)) * 88200;
        ASSERT_LE(start + songSamples, count) << name << ": the song starts too late to hear whole";
        // Every second of the song, up to its end, carries sound.
        for (int second = 0; second < int(expected); ++second)
        {
            const Analysis window = analyse(samples + start + size_t(second) * 88200, 88200, 44100);
            EXPECT_GT(window.peak, 3000) << name << " second " << second;
        }
        // The whole song is loud but not clipped to a flat line.
        const Analysis whole = analyse(samples + start, size_t(expected * 88200), 44100);
        EXPECT_LT(whole.peak, 32767) << name;
    }
}

} // namespace
