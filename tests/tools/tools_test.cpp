// The command-line tools as the build runs them.
#include "platform/scramble.h"
#include "tests/tools/bankreader.h"
#include "tests/tools/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

// Runs the tools through the shell as separate processes and judges them by exit code, output
// files and messages. Each run overwrites stderr.txt in the test's own folder, so messages must be
// read before the next run. The scramble tests also compare the tool with the game's own
// scrambling functions, so that the two cannot drift apart together with a matching round trip.
class ToolTest : public TempFolderTest
{
protected:
    // The tool's exit code; its messages go to a file so the test output stays quiet.
    int run(const std::string& arguments)
    {
        const std::string command = arguments + " 2>" + path("stderr.txt");
        const int status = std::system(command.c_str());
        // std::system returns a wait status from which the exit code must be taken; -1 marks a
        // shell that did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace

TEST_F(ToolTest, ScrambleToolRoundTripsByteExact)
{
    // 16 x 3 + 5 bytes: whole blocks and a tail, CR LF, a NUL and high bytes.
    std::string plain = "WEAPON: Missile\r\n{\r\n  COST: 100\r\n}\nDONE\n";
    // The length is given because the text starts with a NUL, where a plain C string would end.
    plain += std::string("\0\x01\xFF\x80", 4);
    // The text is 44 bytes long by now, so nine '~' fill it up to 53.
    plain.resize(53, '~');
    // The unnamed stream closes at the end of this statement, so the tool finds the complete file.
    std::ofstream(path("plain.wep"), std::ios::binary) << plain;
    const std::string tool = VARDUNE_SCRAMBLETOOL;

    ASSERT_EQ(run(tool + " scramble " + path("plain.wep") + " " + path("out.wep")), 0);
    const std::string scrambled = bankreader::readAll(path("out.wep"));
    std::string expect = plain;
    scrambleFile(reinterpret_cast<uint8_t*>(expect.data()), static_cast<int32_t>(expect.size()));
    EXPECT_EQ(scrambled, expect);

    // Works on a copy, since descrambleFile changes its buffer in place.
    std::string readBack = scrambled;
    descrambleFile(reinterpret_cast<uint8_t*>(readBack.data()),
                   static_cast<int32_t>(readBack.size()));
    EXPECT_EQ(readBack, plain) << "the game's reading order gives the text back";

    ASSERT_EQ(run(tool + " descramble " + path("out.wep") + " " + path("back.wep")), 0);
    EXPECT_EQ(bankreader::readAll(path("back.wep")), plain);
}

TEST_F(ToolTest, ScrambleToolRefusesAndLeavesNoOutput)
{
    const std::string tool = VARDUNE_SCRAMBLETOOL;
    // An unknown command gives 2, while a known one that cannot read its input gives 1.
    EXPECT_EQ(run(tool + " shuffle a b"), 2);
    EXPECT_EQ(run(tool + " scramble " + path("missing") + " " + path("out")), 1);
    EXPECT_FALSE(std::filesystem::exists(path("out")));
}

TEST_F(ToolTest, FontBakerRefusesFaultyLists)
{
    const struct
    {
        // A one-line font list, and below it a piece of the message it must cause; matching a
        // piece leaves the rest of the wording free.
        const char* list;
        const char* fault;
    } cases[] = {
        {"font treb11_ DejaVuSans.ttf 11 light white 250-300\n", "0..255"},
        {"font treb11_ DejaVuSans.ttf 11 blurry white 65\n", "expected: font"},
        {"font treb11_ Missing.ttf 11 light white 65-66\n", "cannot open the face"},
        {"font icon_ - 24 light white 65-66\n", "draws shapes only"},
        {"font icon_ - 24 light white 49=circle:4x4+0\n", "unknown shape"},
        {"font treb11_ DejaVuSans.ttf 11 light white 65=U+E0FF\n", "has no character"},
    };
    for (const auto& c : cases)
    {
        // Replaces the list of the previous case and closes the file before the baker starts.
        std::ofstream(path("fonts.list"), std::ios::trunc) << c.list;
        EXPECT_EQ(run(std::string(VARDUNE_FONTBAKER) + " " + path("fonts.list") + " " +
                      VARDUNE_FONT_FOLDER + " " + path("out")),
                  1)
            << c.list;
        // Exit code 1 is shared by all these cases, so the message is what shows that the intended
        // fault was found.
        EXPECT_NE(bankreader::readAll(path("stderr.txt")).find(c.fault), std::string::npos)
            << c.list << bankreader::readAll(path("stderr.txt"));
    }
}
