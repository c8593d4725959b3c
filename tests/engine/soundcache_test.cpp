/*
 * Counts sample loads through a recording audio back end to show that the cache loads a name once
 * and remembers failures too. SetUp moves into a fresh folder because the sound names are
 * relative, then starts the sound system; TearDown undoes this, along with the global sample table
 * and audio record that the tests share.
 */
#include "engine/soundcache.h"
#include "platform/os/null/audio_records.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using os::audioRecord;

class SoundCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("soundcache");
        fs::create_directories(root / "weapdata/base");
        previous = fs::current_path();
        fs::current_path(root);
        setenv("HOME", root.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        shellState.portable = 0;
        os::resetAudioRecord();
        audioRecord.deviceRates = {44100};
        startSoundSystem();
        // These four bytes are no real wave data, yet Load gives them an index, so the tests turn
        // on whether the file exists.
        for (const char* name :
             {"weapdata/base/boom.wav", "weapdata/base/Boom.wav", "weapdata/base/zap.wav"})
            std::ofstream(root / name) << "data";
        cache.Destroy();
    }
    void TearDown() override
    {
        killSoundSystem();
        sampleTable.clear();
        os::resetAudioRecord();
        // Leaves the folder before deleting it, since it is still the working directory.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    SoundCache cache;
    fs::path root;
    fs::path previous;
};

TEST_F(SoundCacheTest, EachNameLoadsOnceAndTheCursorRestsOnIt)
{
    const int boom = cache.Load("weapdata\\base\\boom.wav");
    const int zap = cache.Load("weapdata\\base\\zap.wav");
    EXPECT_EQ(boom, 0);
    EXPECT_EQ(zap, 1);
    EXPECT_EQ(cache.Load("weapdata\\base\\boom.wav"), boom);
    EXPECT_EQ(cache.current->element.sampleIndex, boom);  // readers take it from the cursor
    EXPECT_EQ(cache.Load("weapdata\\base\\Boom.wav"), 2); // case matters: a second file
    EXPECT_EQ(cache.count, 3);
    EXPECT_EQ(audioRecord.sampleLoads.size(), 3u);
}

TEST_F(SoundCacheTest, AFailureIsCachedAndLoggedOnce)
{
    EXPECT_EQ(cache.Load("weapdata\\base\\gone.wav"), -1);
    EXPECT_EQ(cache.Load("weapdata\\base\\gone.wav"), -1);
    EXPECT_EQ(cache.current->element.sampleIndex, -1);
    // Two calls but one recorded attempt: the record counts failed loads as well.
    EXPECT_EQ(audioRecord.sampleLoads.size(), 1u);
    // The next good sound still gets the first index.
    EXPECT_EQ(cache.Load("weapdata\\base\\zap.wav"), 0);
}

TEST_F(SoundCacheTest, FindOrCreateAppendsOnlyNewNames)
{
    SoundCacheEntry* first = cache.FindOrCreate("a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&cache.current->element, first);
    SoundCacheEntry* second = cache.FindOrCreate("b");
    ASSERT_NE(second, nullptr);
    // A known name gives null, not its entry, but the cursor still moves there, so callers must
    // read current.
    EXPECT_EQ(cache.FindOrCreate("a"), nullptr);
    EXPECT_EQ(&cache.current->element, first);
    EXPECT_EQ(first->name, "a"); // entries stay where they are as the cache grows
    cache.Destroy();
    EXPECT_EQ(cache.count, 0);
    EXPECT_EQ(cache.head, nullptr);
    EXPECT_EQ(cache.current, nullptr);
}

} // namespace
