/*
 * Drives the sound functions against a null audio layer that notes each request in audioRecord,
 * with small real files in a temporary game folder. A test makes its files, calls
 * startSoundSystem, loads and plays, then compares the record, the global sound state and the text
 * written to the user folder. That state is global and outlives a test, so the fixture resets it
 * before and after each one. Files must exist before the load that looks for them, and the system
 * must be started before a load can reach the device.
 */
#include "platform/cpconfig.h"
#include "platform/os/null/audio_records.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using os::audioRecord;

// Runs in its own folder (the game's current folder) with its own user folder; the fake device
// opens at 44100 Hz unless a test says otherwise.
class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("sound");
        fs::create_directories(root / "home");
        fs::create_directories(root / "game/sfx");
        // Saved before the folder changes, so that TearDown can go back to it.
        previous = fs::current_path();
        fs::current_path(root / "game");
        setenv("HOME", (root / "home").c_str(), 1);
        // When set, this variable takes the place of $HOME/.local/share, so a value inherited from
        // the environment would send the log and the configuration where log() and savedConfig()
        // do not look.
        unsetenv("XDG_DATA_HOME");
        shellState.portable = 0;
        cpConfig = CpConfig{};
        os::resetAudioRecord();
        audioRecord.deviceRates = {44100, 22050};
        soundOn = 0;
        sampleTable.clear();
        musicModule = musicStream = nullptr;
    }
    void TearDown() override
    {
        // Runs before the table is cleared, while the entries of samples still loaded are there to
        // free them by.
        killSoundSystem();
        sampleTable.clear();
        os::resetAudioRecord();
        // The process must leave the folder before it is deleted, or the next SetUp would ask for
        // a current folder that no longer exists.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    // The temporary stream closes, and so writes its text, at the end of the statement. It creates
    // no folders: a name in a folder that does not exist silently makes no file.
    void makeFile(const std::string& name) { std::ofstream(root / "game" / name) << "data"; }
    std::string log() const { return readFile(root / "home/.local/share/Vardune Plenar/log.txt"); }
    std::string savedConfig() const
    {
        return readFile(root / "home/.local/share/Vardune Plenar/cp.cfg");
    }

    fs::path root;
    fs::path previous;
};

// With only 22050 accepted, the attempt at 44100 fails and the second opens, so both are listed.
// The last row also shows that a failed start clears soundOn, which the row before left at 1.
TEST_F(SoundTest, StartTriesTheTwoRatesThenFallsSilent)
{
    const struct
    {
        std::set<int> rates;
        std::vector<int> attempts;
        int soundOn;
    } cases[] = {
        {{44100, 22050}, {44100}, 1},
        {{22050}, {44100, 22050}, 1},
        {{}, {44100, 22050}, 0},
    };
    for (const auto& c : cases)
    {
        os::resetAudioRecord();
        audioRecord.deviceRates = c.rates;
        startSoundSystem();
        EXPECT_EQ(audioRecord.openAttempts, c.attempts);
        EXPECT_EQ(soundOn, c.soundOn);
        // Volumes are set only once a device has opened; without one the record keeps -1.
        EXPECT_EQ(audioRecord.sampleVolume, c.soundOn ? 8000 : -1);
        EXPECT_EQ(audioRecord.streamVolume, c.soundOn ? 9000 : -1);
        EXPECT_EQ(audioRecord.musicVolume, c.soundOn ? 9000 : -1);
    }
}

TEST_F(SoundTest, WithoutADeviceEverythingIsSilentAndQuiet)
{
    audioRecord.deviceRates = {};
    makeFile("sfx/crick.wav");
    makeFile("vardune.it");
    startSoundSystem();
    ASSERT_EQ(soundOn, 0);
    // Both files exist, so these results come from the missing device and not from a failed
    // search. A sample load gives -1, while the music and playback calls report 1, as they do on
    // success.
    EXPECT_EQ(cp_loadWave("sfx\\crick.wav"), -1);
    EXPECT_EQ(loadMusic("vardune.it"), 1);
    EXPECT_EQ(playSound(0), 1);
    EXPECT_EQ(pauseSound(), 1);
    EXPECT_EQ(resumeSound(), 1);
    EXPECT_TRUE(audioRecord.sampleLoads.empty());
    EXPECT_TRUE(audioRecord.musicEvents.empty());
    EXPECT_EQ(log(), "");
}

// An index is the entry's position in sampleTable. A failed load adds no entry, so the four calls
// give 0, -1, 1 and 2.
TEST_F(SoundTest, IndicesFollowLoadOrderAndFailuresUseNone)
{
    makeFile("sfx/crick.wav");
    makeFile("sfx/beep.wav");
    startSoundSystem();
    EXPECT_EQ(cp_loadWave("sfx\\crick.wav"), 0);
    EXPECT_EQ(cp_loadWave("sfx\\missing.wav"), -1);
    EXPECT_EQ(cp_loadWave("sfx\\beep.wav"), 1);
    EXPECT_EQ(cp_loadWave("sfx\\crick.wav"), 2); // the same file twice is two entries
    EXPECT_EQ(sampleTable.size(), 3u);
    // The missing name is logged as the caller gave it, after its ".ogg" twin was tried.
    EXPECT_EQ(log(), "cp_loadWave(sfx\\missing.wav) UNKNOWN ERROR\n");
    // One load for each call: the missing .wav itself never reaches the device, only its .ogg twin
    // does, in second place.
    ASSERT_EQ(audioRecord.sampleLoads.size(), 4u);
    EXPECT_EQ(audioRecord.sampleLoads[1], "sfx/missing.ogg");
}

TEST_F(SoundTest, LoadFallsBackToOggAndNamesTheFailure)
{
    makeFile("sfx/boom.ogg");
    makeFile("sfx/broken.wav");
    audioRecord.brokenFiles = {"sfx/broken.wav"};
    startSoundSystem();
    EXPECT_EQ(cp_loadWave("sfx\\boom.wav"), 0);
    EXPECT_EQ(audioRecord.sampleLoads, (std::vector<std::string>{"sfx/boom.ogg"}));
    // This file is found but the device refuses it, so the log carries the device's own error
    // name; a file that is not found is logged as UNKNOWN ERROR.
    EXPECT_EQ(cp_loadWave("sfx\\broken.wav"), -1);
    EXPECT_EQ(log(), "cp_loadWave(sfx\\broken.wav) BASS_ERROR_FILEFORM\n");
}

// Sound names come from the weapon files, written the Windows way: they are found without
// regard to case, and never outside the game folder.
TEST_F(SoundTest, NamesAreFoundLikeEveryDataFile)
{
    makeFile("sfx/crick.wav");
    makeFile("sfx/boom.ogg");
    makeFile("vardune.it");
    // The file outside the game folder really exists, so its refusal below comes from where it
    // lies and not from its absence.
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside/escape.wav") << "data";
    // Must outlive the table below, which keeps a pointer into its text.
    const std::string absolute = (root / "outside/escape.wav").string();
    startSoundSystem();
    // The second row joins both rules: no boom.wav exists, and the .ogg twin is also found without
    // regard to case. The fourth goes down into sfx and up twice, which ends beside the game
    // folder.
    const struct
    {
        const char* name;
        const char* loaded; // null: refused, nothing loaded
    } cases[] = {
        {"SFX\\Crick.WAV", "sfx/crick.wav"},  {"Sfx\\BOOM.wav", "sfx/boom.ogg"},
        {"..\\outside\\escape.wav", nullptr}, {"sfx/../../outside/escape.wav", nullptr},
        {absolute.c_str(), nullptr},
    };
    for (const auto& c : cases)
    {
        audioRecord.sampleLoads.clear();
        const int index = cp_loadWave(c.name);
        if (c.loaded)
        {
            EXPECT_GE(index, 0) << c.name;
            EXPECT_EQ(audioRecord.sampleLoads, std::vector<std::string>{c.loaded}) << c.name;
        }
        else
        {
            EXPECT_EQ(index, -1) << c.name;
            EXPECT_TRUE(audioRecord.sampleLoads.empty()) << c.name;
            // Searched rather than compared whole, because the log grows with each refused row.
            EXPECT_NE(log().find("cp_loadWave(" + std::string(c.name) + ") UNKNOWN ERROR\n"),
                      std::string::npos)
                << c.name;
        }
    }
    audioRecord.musicEvents.clear();
    EXPECT_EQ(loadMusic("VARDUNE.IT"), 1);
    EXPECT_EQ(loadMusic("..\\outside\\escape.it"), 0);
    // The refused name reaches the device as an empty path, still as a module by its extension.
    // The module loaded before is freed first, so even a failed load ends the old music.
    EXPECT_EQ(
        audioRecord.musicEvents,
        (std::vector<std::string>{"load module vardune.it", "free vardune.it", "load module "}));
}

TEST_F(SoundTest, ShortAndOverlongNamesFailWithTheLogLine)
{
    makeFile("ab");
    startSoundSystem();
    EXPECT_EQ(cp_loadWave("ab"), 0); // short but present: loaded as it is
    EXPECT_EQ(cp_loadWave("xy"), -1);
    // Names of three characters are the shortest that could be cut for an ".ogg" twin: they
    // are missing like any other, with no twin to look for.
    for (const char* name : {"abc", "a.w"})
    {
        // In unsigned arithmetic, three characters less a four-character extension wraps to a huge
        // position, at which std::string operations throw; the load has to return -1 instead.
        EXPECT_NO_THROW(EXPECT_EQ(cp_loadWave(name), -1)) << name;
        EXPECT_NE(log().find("cp_loadWave(" + std::string(name) + ") UNKNOWN ERROR\n"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(cp_loadWave(""), -1);
    const std::string overlong(300, 'a');
    EXPECT_EQ(cp_loadWave(overlong.c_str()), -1);
    // Only "ab" reached the device. The others, the 300-character name included, end without a
    // load of any kind, yet each is logged in full.
    EXPECT_EQ(audioRecord.sampleLoads, std::vector<std::string>{"ab"});
    const std::string text = log();
    EXPECT_NE(text.find("cp_loadWave(xy) UNKNOWN ERROR\n"), std::string::npos);
    EXPECT_NE(text.find("cp_loadWave() UNKNOWN ERROR\n"), std::string::npos);
    EXPECT_NE(text.find("cp_loadWave(" + overlong + ") UNKNOWN ERROR\n"), std::string::npos);
}

TEST_F(SoundTest, PlaySoundHonoursTheWaveSwitchAndTheTable)
{
    makeFile("sfx/crick.wav");
    startSoundSystem();
    const int crick = cp_loadWave("sfx\\crick.wav");
    // The switch is read at each play and not at load, so the sample loaded while it was on stays
    // usable.
    cpConfig.wave = 0;
    EXPECT_EQ(playSound(crick), 1);
    EXPECT_TRUE(audioRecord.plays.empty());
    cpConfig.wave = 1; // no reload needed
    playSound(crick);
    // The table has one entry, so 1 is the first index past its end. Such indices are ignored and
    // still report 1.
    for (int index : {-1, 1, 1000})
        EXPECT_EQ(playSound(index), 1);
    freeSample(crick);
    // Releasing a sample empties its entry but keeps it in place, so the indices that callers hold
    // for later samples stay valid.
    ASSERT_EQ(sampleTable.size(), 1u);
    EXPECT_EQ(sampleTable[0], nullptr);
    playSound(crick); // a released sample plays nothing
    // Of all the calls above, just the one with the switch on and the sample still loaded leads to
    // a play.
    EXPECT_EQ(audioRecord.plays, std::vector<std::string>{"sfx/crick.wav"});
    for (int index : {-1, 5})
        freeSample(index);
    EXPECT_EQ(audioRecord.freedSamples, std::vector<std::string>{"sfx/crick.wav"});
}

TEST_F(SoundTest, MusicIsRoutedByItsExtension)
{
    // The extension is matched whole and without regard to case, and only in the last part of the
    // path: "songs.it\theme" has its dot in the folder name and "e.itx" merely begins like a
    // module, so both are streams.
    const struct
    {
        const char* path;
        const char* load;
    } cases[] = {
        {"vardune.it", "load module vardune.it"},
        {"music\\INGAME.IT", "load module music/INGAME.IT"},
        {"a.Xm", "load module a.Xm"},
        {"b.S3M", "load module b.S3M"},
        {"c.mod", "load module c.mod"},
        {"d.ogg", "load stream d.ogg"},
        {"noextension", "load stream noextension"},
        {"songs.it\\theme", "load stream songs.it/theme"},
        {"e.itx", "load stream e.itx"},
    };
    startSoundSystem();
    for (const auto& c : cases)
    {
        audioRecord.musicEvents.clear();
        EXPECT_EQ(loadMusic(c.path), 0) << c.path; // none of them exists
        // The attempt is recorded although the file is missing, and no "free" comes with it, since
        // the rows before left nothing loaded.
        ASSERT_EQ(audioRecord.musicEvents.size(), 1u) << c.path;
        EXPECT_EQ(audioRecord.musicEvents[0], c.load);
    }
    EXPECT_EQ(log(), ""); // missing music is not worth a line
}

TEST_F(SoundTest, BrokenMusicIsRefusedWithALogLine)
{
    makeFile("vardune.it");
    audioRecord.brokenFiles = {"vardune.it"};
    startSoundSystem();
    EXPECT_EQ(loadMusic("vardune.it"), 0);
    EXPECT_EQ(musicModule, nullptr);
    // With both the module and the stream null, playing must do nothing.
    playMusic();
    EXPECT_EQ(audioRecord.playing, nullptr);
    EXPECT_NE(log().find("loadMusic(vardune.it)"), std::string::npos);
}

// Module and stream are held apart, and a load replaces only its own kind. Loading the module a
// second time frees the first one, so two pieces are live, not three.
TEST_F(SoundTest, TheStreamPlaysBeforeTheModuleAndReloadFreesTheOld)
{
    makeFile("vardune.it");
    makeFile("theme.ogg");
    startSoundSystem();
    EXPECT_EQ(loadMusic("vardune.it"), 1);
    playMusic();
    EXPECT_EQ(audioRecord.playing, musicModule);
    EXPECT_EQ(loadMusic("theme.ogg"), 1);
    playMusic();
    // Both are loaded now, and the stream is chosen.
    EXPECT_EQ(audioRecord.playing, musicStream);
    EXPECT_EQ(loadMusic("vardune.it"), 1);
    EXPECT_EQ(audioRecord.liveMusic.size(), 2u);
    freeMusic();
    EXPECT_EQ(musicModule, nullptr);
    EXPECT_EQ(musicStream, nullptr);
    EXPECT_TRUE(audioRecord.liveMusic.empty());
}

TEST_F(SoundTest, SetMusicOnPausesRestartsAndSaves)
{
    makeFile("vardune.it");
    startSoundSystem();
    loadMusic("vardune.it");
    playMusic();
    audioRecord.musicEvents.clear();
    setMusicOn(0);
    EXPECT_EQ(cpConfig.music, 0);
    EXPECT_NE(savedConfig().find("music=\"0\""), std::string::npos);
    EXPECT_EQ(audioRecord.playing, nullptr);
    // Activation resumes the output, not music that the player switched off.
    pauseSound();
    resumeSound();
    EXPECT_EQ(audioRecord.playing, nullptr);
    setMusicOn(1);
    EXPECT_NE(savedConfig().find("music=\"1\""), std::string::npos);
    // Switching off pauses the module and keeps it loaded, so switching on needs no load. The
    // pause and resume of the output in between leave no event, as they do not act on the music
    // itself.
    EXPECT_EQ(audioRecord.musicEvents,
              (std::vector<std::string>{"pause vardune.it", "play vardune.it"}));
}

TEST_F(SoundTest, PauseStopsEffectsAndHoldsTheOutput)
{
    makeFile("sfx/crick.wav");
    startSoundSystem();
    const int crick = cp_loadWave("sfx\\crick.wav");
    playSound(crick);
    // Stops the test here if nothing is loaded, because the lines below read the first element.
    ASSERT_EQ(audioRecord.liveSamples.size(), 1u);
    ASSERT_EQ(audioRecord.liveSamples[0]->live, 1);
    pauseSound();
    EXPECT_TRUE(audioRecord.outputPaused);
    EXPECT_EQ(audioRecord.liveSamples[0]->live, 0);
    resumeSound();
    EXPECT_FALSE(audioRecord.outputPaused);
    EXPECT_EQ(audioRecord.liveSamples[0]->live, 0); // stopped effects do not come back
}

TEST_F(SoundTest, KillFreesEverythingOnceAndLogs)
{
    makeFile("sfx/a.wav");
    makeFile("sfx/b.wav");
    makeFile("vardune.it");
    // Set before the start so that the start is logged too. With the default value a start writes
    // nothing, which lets other tests compare the whole log.
    cpConfig.bdgLog = 1;
    startSoundSystem();
    cp_loadWave("sfx\\a.wav");
    cp_loadWave("sfx\\b.wav");
    // Leaves one empty and one loaded entry, so the kill meets both kinds.
    freeSample(0);
    loadMusic("vardune.it");
    playMusic();
    killSoundSystem();
    killSoundSystem(); // the window's destruction and the end of the program may both run it
    EXPECT_EQ(audioRecord.closeCount, 1);
    EXPECT_TRUE(audioRecord.liveSamples.empty());
    EXPECT_TRUE(audioRecord.liveMusic.empty());
    EXPECT_EQ(sampleTable.size(), 2u); // entries stay, zeroed
    const std::string text = log();
    EXPECT_NE(text.find("CP startSoundSystem successful ["), std::string::npos);
    EXPECT_NE(text.find("CP freeing sound 0 ["), std::string::npos);
    EXPECT_EQ(text.find("CP freeing sound 1 ["), std::string::npos);
    EXPECT_NE(text.find("CP sound system killed ["), std::string::npos);
    // The device is gone: later loads stay silent, as without a device.
    EXPECT_EQ(soundOn, 0);
    const size_t loadsBefore = audioRecord.sampleLoads.size();
    EXPECT_EQ(cp_loadWave("sfx\\a.wav"), -1);
    EXPECT_EQ(loadMusic("vardune.it"), 1);
    EXPECT_EQ(audioRecord.sampleLoads.size(), loadsBefore);
    // Even with bdgLog on, loads after the kill add no line.
    EXPECT_EQ(log(), text);
}

} // namespace
