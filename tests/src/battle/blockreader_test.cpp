/*
 * Feeds short weapon-file texts to a BlockReader and checks the values, the place where reading
 * stops and the log. beginSection() names the section, open() enters the block, nextKey() steps to
 * a key, and each value call then takes the next word, so one misread word would shift the checks
 * after it. images() and sound() are called on bare word lists, and what they load is shared by
 * name.
 */
#include "engine/image.h"
#include "tests/src/battle/weaponfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace weaponfixture;

TEST(BlockReader, ValueKindsReadTheirWords)
{
    BlockReader block("{ RADIUS: 12abc -99999999999 2.5x TRUE true SCALED FIXED NOPE"
                      " 256 1 -1 Emitter_1 }",
                      "values.wep");
    block.beginSection("EXPLOSION:", "Test");
    ASSERT_TRUE(block.open());
    ASSERT_TRUE(block.nextKey());
    EXPECT_TRUE(block.keyIs("RADIUS:"));
    // Leading digits count and the rest of the word is dropped, so 12abc is 12. The next word lies
    // below the 32-bit range and is held at the minimum instead of wrapping.
    EXPECT_EQ(block.integer(), 12);
    EXPECT_EQ(block.integer(), INT32_MIN);
    EXPECT_DOUBLE_EQ(block.real(), 2.5);
    EXPECT_EQ(block.flag(), 1);
    // The match is case-sensitive: TRUE sets a flag, true does not.
    EXPECT_EQ(block.flag(), 0);
    const std::initializer_list<EnumWord> styles = {{"SCALED", 0}, {"FIXED", 1}};
    EXPECT_EQ(block.choice(styles, 7), 0);
    EXPECT_EQ(block.choice(styles, 7), 1);
    EXPECT_EQ(block.choice(styles, 7), 7);
    // Each part keeps its low byte: 256 becomes 0 and -1 becomes 255.
    const Colour colour = block.colour();
    EXPECT_EQ(colour.red, 0);
    EXPECT_EQ(colour.green, 1);
    EXPECT_EQ(colour.blue, 255);
    // Room for five characters and the terminator, so Emitter_1 is cut to Emitt. The whole word is
    // still consumed, or nextKey() below would find the leftover instead of the brace.
    char name[6];
    block.name(name);
    EXPECT_STREQ(name, "Emitt");
    EXPECT_FALSE(block.nextKey());
    EXPECT_TRUE(block.finished());
}

TEST(BlockReader, BlocksEndAtTheirBraceOrTheEndOfTheText)
{
    const struct
    {
        const char* text;
        // Brace ends a block at a lone "}" word, so "}}" is read as a key; LeadingBrace ends it at
        // a word that starts with "}" and takes that whole word.
        BlockEnd end;
        std::vector<std::string> keys;
        const char* rest; // what follows the block
    } cases[] = {
        {"{ A: B: }\nNEXT", BlockEnd::Brace, {"A:", "B:"}, "\nNEXT"},
        {"} A: }", BlockEnd::Brace, {}, " A: }"},
        {"{ A: }} B: }", BlockEnd::Brace, {"A:", "}}", "B:"}, ""},
        {"{ A: }} B: }", BlockEnd::LeadingBrace, {"A:"}, " B: }"},
        {"{ A: B:", BlockEnd::Brace, {"A:", "B:"}, ""},
        {"", BlockEnd::Brace, {}, ""},
    };
    for (const auto& c : cases)
    {
        BlockReader block(c.text, "blocks.wep");
        block.beginSection("FOG:", "Cloud");
        std::vector<std::string> keys;
        if (block.open(c.end))
            while (block.nextKey())
                keys.push_back(block.key());
        EXPECT_EQ(keys, c.keys) << c.text;
        EXPECT_STREQ(block.position(), c.rest) << c.text;
        block.finish(); // nothing more to read over
        EXPECT_STREQ(block.position(), c.rest) << c.text;
    }
}

TEST(BlockReader, FinishReadsOverWhatAParserLeft)
{
    BlockReader block("{ }x }\n{ A: 1 B: 2 }\nAFTER", "finish.wep");
    block.beginSection("TRIGGER:", "Opened");
    ASSERT_TRUE(block.open(BlockEnd::LeadingBrace));
    block.finish();
    EXPECT_STREQ(block.position(), " }\n{ A: 1 B: 2 }\nAFTER");
    block.word(); // the next section ends at its own "}" again
    block.beginSection("BULLET:", "Left");
    // open() was not called for this section: finish() starts before its "{" and still passes the
    // whole block, values included.
    block.finish();
    EXPECT_STREQ(block.position(), "\nAFTER");
    // The newline before AFTER is not read yet, so the count is still 2; word() crosses it.
    EXPECT_EQ(block.lineNumber(), 2);
    EXPECT_STREQ(block.word(), "AFTER");
    EXPECT_EQ(block.lineNumber(), 3);
}

using BlockReaderFilesTest = WeaponFolderTest;

TEST_F(BlockReaderFilesTest, ImageListsLoadOnceAndStopAtDoneOrTheEnd)
{
    const struct
    {
        const char* text;
        bool noneForm;
        int count;
        bool none;
    } cases[] = {
        {"a.png b.png a.png DONE x", false, 3, false},
        {"DONE", false, 0, false},
        {"NONE DONE", true, 0, true},
        {"NONE DONE", false, 1, false}, // a kind without the form takes it as a name
        {"a.png b.png c.png d.png e.png DONE", false, 4, false},
        {"a.png b.png", false, 2, false},
    };
    for (const auto& c : cases)
    {
        BlockReader block(c.text, "images.wep");
        Image* slots[4] = {};
        bool none = false;
        // A repeated name takes another slot, so the first row gives three. Over the table five
        // different names get loaded: a.png, b.png, c.png, d.png and, in the row without the form,
        // NONE.
        EXPECT_EQ(block.images(slots, 4, ImageTarget::Kept8Bit, c.noneForm, &none), c.count)
            << c.text;
        EXPECT_EQ(none, c.none) << c.text;
        for (int i = 0; i < c.count; ++i)
            EXPECT_NE(slots[i], nullptr) << c.text;
    }
    // Missing files stay cached as empty pictures, one per name; "e.png" was never loaded.
    EXPECT_EQ(imageCache.entries.Count(), 5);
    EXPECT_NE(logSince().find("holds more than 4 images"), std::string::npos);
    EXPECT_NE(logSince().find("without its \"DONE\""), std::string::npos);
}

TEST_F(BlockReaderFilesTest, NonNumbersReadZeroWithALogLine)
{
    BlockReader block("{ TOTAL_TIME: nan -INF Infinity 2.5 }", "reals.wep");
    block.beginSection("SHRAPNEL:", "Test");
    ASSERT_TRUE(block.open());
    ASSERT_TRUE(block.nextKey());
    // The C library's strtod accepts all three spellings, so they need a check of their own. Each
    // word is consumed, reads as 0 and is logged under the current key.
    EXPECT_EQ(block.real(), 0.0);
    EXPECT_EQ(block.real(), 0.0);
    EXPECT_EQ(block.real(), 0.0);
    EXPECT_EQ(logSince().find("2.5"), std::string::npos);
    EXPECT_DOUBLE_EQ(block.real(), 2.5);
    const std::string log = logSince();
    EXPECT_NE(log.find("TOTAL_TIME: nan is not a number"), std::string::npos);
    EXPECT_NE(log.find("TOTAL_TIME: -INF is not a number"), std::string::npos);
    EXPECT_NE(log.find("TOTAL_TIME: Infinity is not a number"), std::string::npos);
    EXPECT_EQ(log.find("2.5 is not"), std::string::npos);
}

TEST_F(BlockReaderFilesTest, SoundsLoadOnceUnderWeapdata)
{
    startSound();
    std::filesystem::create_directories(root / "weapdata/base");
    std::ofstream(root / "weapdata/base/boom.wav") << "data";

    BlockReader block("NONE base/boom.wav base/boom.wav base/missing.wav", "sounds.wep");
    const SoundRef none = block.sound();
    const SoundRef first = block.sound();
    const SoundRef again = block.sound();
    const SoundRef missing = block.sound();
    EXPECT_EQ(none.on, 0);
    EXPECT_EQ(first.on, 1);
    EXPECT_GE(first.sampleIndex, 0);
    EXPECT_EQ(again.sampleIndex, first.sampleIndex);
    EXPECT_EQ(missing.on, 1);
    // A file that cannot be loaded leaves the sound on with index -1, so "on" alone does not mean
    // there is a sample to play.
    EXPECT_EQ(missing.sampleIndex, -1);
    EXPECT_EQ(std::count(os::audioRecord.sampleLoads.begin(), os::audioRecord.sampleLoads.end(),
                         "weapdata/base/boom.wav"),
              1);

    const std::string longName(600, 's');
    BlockReader tooLong(longName.c_str(), "sounds.wep");
    EXPECT_EQ(tooLong.sound().sampleIndex, -1);
    EXPECT_NE(logSince().find("is too long, not loaded"), std::string::npos);
}

} // namespace
