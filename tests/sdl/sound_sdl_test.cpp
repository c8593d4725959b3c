// The sound module on the real SDL_mixer layer, with SDL's dummy and disk audio drivers, and
// the sounds and music that the build made.
#include "platform/cpconfig.h"
#include "platform/os/audio.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "tests/support/test_folders.h"
#include "tools/synth.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A plain tone of `seconds` at 22050 Hz, written by the synthesiser's own WAV writer.
void writeTone(const fs::path& path, double seconds)
{
    std::vector<int16_t> pcm(size_t(seconds * 22050));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(12000 * std::sin(double(i) * 0.1));
    ASSERT_TRUE(synth::writeWav(path.string(), 22050, pcm));
}

// The dummy driver plays in real time: a tone the tests count while it plays lasts far longer
// than they take on the slowest machine, so none ends while they count.
constexpr double kLongToneSeconds = 30.0;

// Each test runs in its own folder with its own user folder, on the driver CTest chose (dummy)
// unless it asks for another.
class SoundSdlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("sdlsound");
        fs::create_directories(root / "home");
        fs::create_directories(root / "game");
        previous = fs::current_path();
        fs::current_path(root / "game");
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        shellState.portable = 0;
        cpConfig = CpConfig{};
        sampleTable.clear();
    }
    void TearDown() override
    {
        killSoundSystem();
        sampleTable.clear();
        fs::current_path(previous);
        fs::remove_all(root);
    }

    // The disk driver writes what it mixes to a file; without a delay it mixes as fast as it can.
    void useDiskDriver(bool fast)
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", diskFile().c_str(), 1);
        if (fast)
            setenv("SDL_DISKAUDIODELAY", "0", 1);
        else
            unsetenv("SDL_DISKAUDIODELAY");
    }
    fs::path diskFile() const { return root / "output.raw"; }

    // Stereo 16-bit frames written so far by the disk driver.
    std::vector<int16_t> diskOutput() const
    {
        const std::string bytes = readFile(diskFile());
        std::vector<int16_t> samples(bytes.size() / 2);
        memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    std::string log() const { return readFile(root / "home/.local/share/Vardune Plenar/log.txt"); }

    fs::path root;
    fs::path previous;
};

TEST_F(SoundSdlTest, WithoutAnAudioDriverTheGameIsSilentAndSaysNothing)
{
    setenv("SDL_AUDIODRIVER", "vardune-no-such-driver", 1);
    writeTone("a.wav", 0.1);
    startSoundSystem();
    EXPECT_EQ(soundOn, 0);
    EXPECT_EQ(cp_loadWave("a.wav"), -1);
    EXPECT_EQ(loadMusic("vardune.it"), 1);
    EXPECT_EQ(playSound(0), 1);
    EXPECT_EQ(log(), "");
}

TEST_F(SoundSdlTest, SamplesTakeIndicesInLoadOrderWithTheOggFallback)
{
    writeTone("a.wav", 0.1);
    writeTone("boom.ogg", 0.1); // decoded by its content, found by its name
    startSoundSystem();
    ASSERT_EQ(soundOn, 1);
    EXPECT_EQ(cp_loadWave("a.wav"), 0);
    EXPECT_EQ(cp_loadWave("missing.wav"), -1);
    EXPECT_EQ(cp_loadWave("boom.wav"), 1);
    EXPECT_EQ(log(), "cp_loadWave(missing.wav) UNKNOWN ERROR\n");
}

TEST_F(SoundSdlTest, BrokenFilesAreRefusedWithALogLine)
{
    writeTone("whole.wav", 0.5);
    const std::string whole = readFile("whole.wav");
    writeBytes("truncated.wav", whole.substr(0, whole.size() / 2));
    writeBytes("garbage.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk");
    writeBytes("noise.ogg", "OggS" + std::string(200, '\x5a'));
    writeBytes("garbage.it", "IMPM" + std::string(300, '\0'));
    const std::string module = readFile(gameFolder() / "vardune.it");
    ASSERT_GT(module.size(), 400u);
    writeBytes("header.it", module.substr(0, 0xC0));
    startSoundSystem();
    for (const char* name : {"truncated.wav", "garbage.wav", "noise.ogg"})
    {
        EXPECT_EQ(cp_loadWave(name), -1) << name;
        EXPECT_NE(log().find(std::string("cp_loadWave(") + name + ") BASS_ERROR_FILEFORM\n"),
                  std::string::npos)
            << name;
    }
    for (const char* name : {"garbage.it", "header.it"})
    {
        EXPECT_EQ(loadMusic(name), 0) << name;
        EXPECT_NE(log().find(std::string("loadMusic(") + name + ")"), std::string::npos) << name;
    }
    EXPECT_EQ(musicModule, nullptr);
    EXPECT_EQ(cp_loadWave("whole.wav"), 0); // the good file still loads after the bad ones
}

TEST_F(SoundSdlTest, TheWaveSwitchDecidesWhetherEffectsPlay)
{
    writeTone("a.wav", kLongToneSeconds);
    startSoundSystem();
    const int tone = cp_loadWave("a.wav");
    cpConfig.wave = 0;
    playSound(tone);
    EXPECT_EQ(Mix_Playing(-1), 0);
    cpConfig.wave = 1;
    playSound(tone);
    EXPECT_EQ(Mix_Playing(-1), 1);
    stopAllSounds();
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(SoundSdlTest, TheThirtyThirdPlaybackOfOneSampleIsRefused)
{
    writeTone("long.wav", kLongToneSeconds);
    writeTone("other.wav", kLongToneSeconds);
    startSoundSystem();
    os::AudioError error;
    os::Sample* sample = os::loadSample("long.wav", kMaxPlaybacks, error);
    os::Sample* other = os::loadSample("other.wav", kMaxPlaybacks, error);
    ASSERT_NE(sample, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(os::playSample(sample)) << i;
    EXPECT_FALSE(os::playSample(sample));
    EXPECT_EQ(Mix_Playing(-1), 32);
    // The limit is per sample: others still get channels, beyond the first 64 too.
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(os::playSample(other)) << i;
    os::stopSample(sample);
    EXPECT_EQ(Mix_Playing(-1), 32);
    EXPECT_TRUE(os::playSample(sample));
    os::freeSample(sample);
    os::freeSample(other);
}

TEST_F(SoundSdlTest, MusicIsRoutedByExtensionAndFollowsTheMusicSwitch)
{
    fs::copy_file(gameFolder() / "vardune.it", "TITLE.IT");
    writeTone("theme.wav", 2.0);
    fs::copy_file("theme.wav", "theme.MOD");
    startSoundSystem();
    // The same bytes go to the tracker decoder under a module name, to the stream decoders
    // under any other name.
    const struct
    {
        const char* path;
        Mix_MusicType type;
    } cases[] = {{"theme.MOD", MUS_MOD}, {"theme.wav", MUS_WAV}, {"TITLE.IT", MUS_MOD}};
    for (const auto& c : cases)
    {
        freeMusic();
        ASSERT_EQ(loadMusic(c.path), 1) << c.path;
        playMusic();
        EXPECT_EQ(Mix_PlayingMusic(), 1) << c.path;
        EXPECT_EQ(Mix_GetMusicType(nullptr), c.type) << c.path;
    }
    EXPECT_EQ(loadMusic("nothing.ogg"), 0); // the stream slot stays empty; the module plays on
    EXPECT_EQ(musicStream, nullptr);
    ASSERT_NE(musicModule, nullptr);
    playMusic();
    EXPECT_EQ(Mix_GetMusicType(nullptr), MUS_MOD);

    setMusicOn(0);
    EXPECT_EQ(Mix_PausedMusic(), 1);
    EXPECT_NE(readFile(root / "home/.local/share/Vardune Plenar/cp.cfg").find("music=\"0\""),
              std::string::npos);
    pauseSound();
    resumeSound();
    EXPECT_EQ(Mix_PausedMusic(), 1); // switched off stays off across activation
    setMusicOn(1);
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    pauseSound();
    EXPECT_EQ(Mix_PausedMusic(), 1);
    resumeSound();
    EXPECT_EQ(Mix_PausedMusic(), 0);
    freeMusic();
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(SoundSdlTest, AnEffectPlayedOnTheDiskDriverReachesTheOutput)
{
    useDiskDriver(false);
    fs::create_directories("sfx");
    fs::copy_file(gameFolder() / "sfx/beep.wav", "sfx/beep.wav");
    startSoundSystem();
    ASSERT_EQ(soundOn, 1);
    const int beep = cp_loadWave("sfx\\beep.wav");
    ASSERT_GE(beep, 0);
    // Waits for 0.4 s of output after the start, however slowly a loaded machine mixes.
    const uintmax_t wanted = fs::file_size(diskFile()) + uintmax_t(0.4 * 44100) * 4;
    playSound(beep);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::file_size(diskFile()) < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    killSoundSystem();
    const std::vector<int16_t> output = diskOutput();
    int loud = 0;
    for (int16_t value : output)
        loud += std::abs(value) > 2000;
    EXPECT_GT(output.size(), 44100u / 4);
    EXPECT_GT(loud, 2000); // a tenth of a second of a clearly audible beep
}

} // namespace
