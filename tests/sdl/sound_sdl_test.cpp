// The sound module on the real SDL_mixer layer, with SDL's dummy and disk audio drivers, and
// the sounds and music that the build made.
#include "platform/cpconfig.h"
#include "platform/os/audio.h"
#include "platform/os/sdl/soundcheck.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "tests/support/child_process.h"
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
    // A module name must hold the module it names: the WAVE bytes that play as a stream
    // under their own name are a damaged file under ".MOD".
    EXPECT_EQ(loadMusic("theme.MOD"), 0);
    EXPECT_NE(log().find("loadMusic(theme.MOD) cannot decode the file, no music\n"),
              std::string::npos);
    const struct
    {
        const char* path;
        Mix_MusicType type;
    } cases[] = {{"theme.wav", MUS_WAV}, {"TITLE.IT", MUS_MOD}};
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

// A WAVE file written field by field: a sine at `rate` with whatever header the test wants.
struct WaveShape
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t frames = 1000;
    bool withFormat = true;
};

std::string waveBytes(const WaveShape& shape)
{
    const auto le = [](std::string& out, uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * i) & 0xFF);
    };
    const uint16_t align = uint16_t(std::max(1, shape.channels * shape.bits / 8));
    std::string data;
    for (uint32_t i = 0; i < shape.frames * uint32_t(align) / 2; ++i)
        le(data, uint16_t(int16_t(8000 * std::sin(double(i) * 0.3))), 2);
    std::string out = "RIFF";
    std::string body = "WAVE";
    if (shape.withFormat)
    {
        body += "fmt ";
        le(body, 16, 4);
        le(body, shape.tag, 2);
        le(body, shape.channels, 2);
        le(body, shape.rate, 4);
        le(body, shape.rate * align, 4);
        le(body, align, 2);
        le(body, shape.bits, 2);
    }
    body += "data";
    le(body, uint32_t(data.size()), 4);
    body += data;
    le(out, uint32_t(body.size()), 4);
    return out + body;
}

// The first page of an Ogg Vorbis stream, as far as the checks read it.
std::string vorbisHead(uint8_t channels, uint32_t rate)
{
    std::string head = "OggS" + std::string(22, '\0') + "\x01" + "\x1e" + "\x01vorbis";
    head += std::string(4, '\0') + char(channels);
    for (int i = 0; i < 4; ++i)
        head += char(rate >> (8 * i) & 0xFF);
    return head + std::string(14, '\0');
}

// Effects come from weapon packs: a WAVE the mixer would blow up in its conversion is refused
// with the line of any damaged file, before the mixer sees it.
TEST_F(SoundSdlTest, EffectsTheMixerCannotConvertSafelyAreRefused)
{
    std::string rf64 = waveBytes({});
    rf64.replace(0, 4, "RF64");
    rf64.replace(rf64.find("data") + 4, 4, std::string(4, '\xff'));
    const struct
    {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"one-hertz.wav", waveBytes({1, 1, 1, 16, 2048, true}), false},
        {"silent-channels.wav", waveBytes({1, 0, 22050, 16, 100, true}), false},
        {"three-channels.wav", waveBytes({1, 3, 22050, 16, 100, true}), false},
        {"slow.wav", waveBytes({1, 1, 3999, 16, 100, true}), false},
        {"fast.wav", waveBytes({1, 1, 192001, 16, 100, true}), false},
        {"no-format.wav", waveBytes({1, 1, 22050, 16, 100, false}), false},
        // 17.6 MB at 44100 Hz stereo, and 13.2 MB.
        {"too-long.wav", waveBytes({1, 1, 4000, 16, 400000, true}), false},
        {"long.wav", waveBytes({1, 1, 4000, 16, 300000, true}), true},
        {"lowest.wav", waveBytes({1, 1, 4000, 16, 100, true}), true},
        {"highest.wav", waveBytes({1, 2, 192000, 16, 100, true}), true},
        {"unsized.wav", rf64, false},
        {"one-hertz.ogg", vorbisHead(1, 1), false},
        {"three-channels.ogg", vorbisHead(3, 44100), false},
    };
    for (const auto& c : cases)
        writeBytes(c.name, c.bytes);
    startSoundSystem();
    ASSERT_EQ(soundOn, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int index = cp_loadWave(c.name);
        EXPECT_EQ(index >= 0, c.loads);
        EXPECT_EQ(log().find(std::string("cp_loadWave(") + c.name + ") BASS_ERROR_FILEFORM\n") !=
                      std::string::npos,
                  !c.loads);
    }
}

// The 1 Hz effect costs nothing beyond its refusal.
TEST_F(SoundSdlTest, AOneHertzEffectCostsNoMemory)
{
    writeBytes("one-hertz.wav", waveBytes({1, 1, 1, 16, 2048, true}));
    const long added = peakKilobytesAdded(
        []
        {
            startSoundSystem();
            if (soundOn != 1 || cp_loadWave("one-hertz.wav") != -1)
                _exit(2);
            killSoundSystem();
        });
    ASSERT_GE(added, 0) << "the effect was not refused";
    EXPECT_LT(added, 16 * 1024);
}

// Music names from packs: a module name must hold the signature of its format, a stream must
// be Ogg Vorbis or a sound WAVE; the rest is a damaged file and never reaches a decoder.
TEST_F(SoundSdlTest, MusicOfAnotherFormatThanItsNameIsRefused)
{
    std::string gusPatch = "GF1PATCH110";
    gusPatch += std::string(1, '\0') + "ID#000002" + std::string(200, '\x7f');
    const std::string midi = std::string("MThd\0\0\0\x06\0\x01\0\x01\x01\xe0MTrk", 18) +
                             std::string("\0\0\0\x04\0\xff\x2f\0", 8);
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"patch.it", gusPatch},
        {"abc.s3m", "X:1\nT:tune\nM:4/4\nK:C\nCDEF|GABc|\n" + std::string(64, ' ')},
        {"midi.mod", midi + std::string(2000, '\0')},
        {"impulse.xm", readFile(gameFolder() / "vardune.it")},
        {"silent.ogg", waveBytes({1, 0, 22050, 16, 100, true})},
        {"song.mid", midi},
        {"noise.ogg", "OggS" + std::string(200, '\x5a')},
    };
    for (const auto& c : cases)
        writeBytes(c.name, c.bytes);
    // Each in a child: a decoder that got such a file could crash or hang the test.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome = runInChild(
            [&]
            {
                startSoundSystem();
                const bool refused = loadMusic(c.name) == 0 && !musicModule && !musicStream;
                const std::string line =
                    std::string("loadMusic(") + c.name + ") cannot decode the file, no music\n";
                return refused && log().find(line) != std::string::npos ? 0 : 1;
            },
            20);
        EXPECT_TRUE(outcome.exited) << "the decoder crashed or hung";
        EXPECT_EQ(outcome.exitCode, 0) << "loaded, or refused without the line";
    }
    startSoundSystem();
    fs::copy_file(gameFolder() / "vardune.it", "real.it");
    EXPECT_EQ(loadMusic("real.it"), 1);
}

TEST(SoundChecks, SignaturesAndStreamKindsByTheirBytes)
{
    const auto bytes = [](const std::string& text)
    { return std::vector<uint8_t>(text.begin(), text.end()); };
    std::string mod(1084, '\0');
    const struct
    {
        const char* extension;
        std::string head;
        bool fits;
    } modules[] = {
        {".it", "IMPM" + std::string(60, '\0'), true},
        {".IT", "IMPM", true},
        {".it", "IMP", false},
        {".xm", "Extended Module: song", true},
        {".xm", "Extended Module", false},
        {".s3m", std::string(44, '\0') + "SCRM", true},
        {".s3m", "SCRM" + std::string(44, '\0'), false},
        {".mod", mod.substr(0, 1080) + "M.K.", true},
        {".mod", mod.substr(0, 1080) + "8CHN", true},
        {".mod", mod.substr(0, 1080) + "16CH", true},
        {".mod", mod.substr(0, 1080) + "FLT4", true},
        {".mod", mod.substr(0, 1080) + "ABCD", false},
        {".mod", mod.substr(0, 1080) + "M.K", false},
        {".ogg", "IMPM", false},
    };
    for (const auto& c : modules)
    {
        const std::vector<uint8_t> head = bytes(c.head);
        EXPECT_EQ(os::moduleSignatureFits(c.extension, head.data(), head.size()), c.fits)
            << c.extension << " " << c.head.substr(0, 8);
    }
    std::string opus = "OggS" + std::string(22, '\0') + "\x01" + "\x13" + "OpusHead";
    const struct
    {
        const char* what;
        std::string head;
        os::StreamKind kind;
    } streams[] = {
        {"Ogg Vorbis", vorbisHead(2, 44100), os::StreamKind::OggVorbis},
        {"Ogg Vorbis at 1 Hz", vorbisHead(2, 1), os::StreamKind::Unknown},
        {"Ogg Vorbis without channels", vorbisHead(0, 44100), os::StreamKind::Unknown},
        {"Ogg Opus", opus, os::StreamKind::Unknown},
        {"WAVE", waveBytes({}), os::StreamKind::Wave},
        {"WAVE at 1 Hz", waveBytes({1, 1, 1, 16, 10, true}), os::StreamKind::Unknown},
        {"WAVE without fmt", waveBytes({1, 1, 22050, 16, 10, false}), os::StreamKind::Unknown},
        {"MIDI", "MThd\0\0\0\x06", os::StreamKind::Unknown},
        {"nothing", "", os::StreamKind::Unknown},
    };
    for (const auto& c : streams)
    {
        const std::vector<uint8_t> head = bytes(c.head);
        EXPECT_EQ(os::streamKind(head.data(), head.size()), c.kind) << c.what;
    }
}

} // namespace
