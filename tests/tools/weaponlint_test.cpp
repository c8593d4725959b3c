/*
 * Tests the weapon pack lint by feeding it small packs as text and comparing the list of messages
 * that finish() returns. One accepted pack is the base, and the fault cases append a piece of text
 * to it and expect exactly one message, so a fault must neither be missed nor set off others.
 * Further tests cover names shared between two files and the project's own weapon folder. The last
 * one runs the built tool as a separate process and checks its exit status and what it writes to
 * standard error.
 */
#include "tools/textfile.h"
#include "tools/weaponlint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A pack the lint accepts; each case below adds one fault to it.
const std::string kGoodPack = "Pack\n1\nWEAPON: W\n{\n DESCRIPTION: A weapon.\n TRIGGER: Go\n}\n"
                              "TRIGGER: Go\n{\n TIMEDELAY: 0\n COMMAND: Boom\n TIMEDELAY: 10\n"
                              " COMMAND: NONE\n}\n"
                              "EXPLOSION: Boom\n{\n RADIUS: 5\n DRAW_DIRECTION: EXPLOSION_OUT\n"
                              " ERASE_DIRECTION: EXPLOSION_IN\n}\n";

// A fresh lint for each text keeps names defined by one case out of the next, where they would
// count as used twice. The file name given here is the one the expected messages quote, as in
// "case.wep:24:".
std::vector<std::string> lintOf(const std::string& text)
{
    WeaponLint lint;
    lint.addFile("case.wep", text);
    return lint.finish();
}

TEST(WeaponLint, AcceptsAGoodPack)
{
    EXPECT_EQ(lintOf(kGoodPack), std::vector<std::string>{});
    // A name may mix letters, digits, a hyphen and spaces, and a weapon with an empty body is
    // accepted too.
    EXPECT_EQ(lintOf(kGoodPack + "WEAPON: Mk-2 Shell 40\n{\n}\n"), std::vector<std::string>{});
    // Text after DONE must go unread: a lone "}" outside a section is a fault in the table below,
    // yet here it passes.
    EXPECT_EQ(lintOf(kGoodPack + "DONE\nanything at all } {\n"), std::vector<std::string>{});
    // A statement the game does not know is skipped with its line, braces and all.
    EXPECT_EQ(lintOf(kGoodPack + "REMARK: } { not read\n"), std::vector<std::string>{});
}

TEST(WeaponLint, EachFaultIsReportedForItsOwnReason)
{
    // One character over the 49 that a WEAPON: or ZAPPER: name may have. The BULLET: case adds two
    // more, making 52 against its field of 51.
    const std::string longName(50, 'x');
    // Thirty pairs of an operator and a number make 60 parts, well beyond the 42 values the
    // message names.
    std::string thirtySums;
    for (int i = 0; i < 30; ++i)
        thirtySums += " + 1";
    const struct
    {
        // Besides its one fault the added text has to satisfy the other rules, or a second message
        // would fail the count below.
        std::string added;
        // A part of the expected message, looked for anywhere in it, so a case can leave out the
        // position or the ending.
        const char* reason;
    } cases[] = {
        {"TRIGGER: T2\n{\n TIMEDELAY: 0\n COMMAND: Nowhere\n}\n",
         "case.wep:24: COMMAND: names \"Nowhere\", which no section defines"},
        {"WEAPON: W2\n{\n TRIGGER: Boom\n}\n", "names \"Boom\", which no TRIGGER: section"},
        {"BULLET: B\n{\n EXPLOSION_TRIGGER: Gone\n}\n", "EXPLOSION_TRIGGER: names \"Gone\""},
        {"BULLET: B\n{\n EXPLOSION_TRIGGER: NONE\n BOUNCE_TRIGGER: Boom\n}\n",
         "BOUNCE_TRIGGER: names \"Boom\""},
        {"EXPLOSION: E\n{\n DRAW_DIRECTION: EXPLOSION_OUT\n ERASE_DIRECTION: EXPLOSION_IN\n}\n",
         "EXPLOSION: E needs RADIUS: of 1 or more"},
        {"EXPLOSION: E\n{\n RADIUS: 0\n DRAW_DIRECTION: EXPLOSION_OUT\n"
         " ERASE_DIRECTION: EXPLOSION_IN\n}\n",
         "EXPLOSION: E needs RADIUS: of 1 or more"},
        {"EXPLOSION: E\n{\n RADIUS: 3\n DRAW_DIRECTION: EXPLOSION_OUT\n}\n",
         "EXPLOSION: E needs ERASE_DIRECTION:"},
        {"EXPLOSION: E\n{\n RADIUS: 3\n DRAW_DIRECTION: OUTWARD\n ERASE_DIRECTION: "
         "EXPLOSION_IN\n}\n",
         "EXPLOSION: E needs DRAW_DIRECTION:"},
        {"SHRAPNEL: S\n{\n RADIUS: 0\n}\n", "SHRAPNEL: S needs RADIUS: of 1 or more"},
        {"EXPLOSION: E\n{\n RADIUS: 1001\n DRAW_DIRECTION: EXPLOSION_OUT\n"
         " ERASE_DIRECTION: EXPLOSION_IN\n}\n",
         "EXPLOSION: E has RADIUS: beyond 1000, which the game cuts"},
        {"EXPLOSION: E\n{\n RADIUS: 10\n DRAW_DIRECTION: EXPLOSION_OUT\n"
         " ERASE_DIRECTION: EXPLOSION_IN\n ERASE_DELAY: 2000000000\n}\n",
         "EXPLOSION: E has ERASE_DELAY: beyond"},
        {"DIRTBALL: D\n{\n RADIUS: 5\n SPIKE_COUNT: 10001\n}\n",
         "DIRTBALL: D has SPIKE_COUNT: beyond 10000"},
        {"DIRTSLINGER: S\n{\n HEIGHT: 10001\n}\n", "DIRTSLINGER: S has HEIGHT: beyond 10000"},
        {"DIRTMOVER: D\n{\n HEIGHT: 10\n THICKNESS: 1001\n}\n",
         "DIRTMOVER: D has THICKNESS: beyond 1000"},
        {"DIRTMOVER: D\n{\n HEIGHT: 10\n THICKNESS: 3\n MIN_WIDTH: -4097\n}\n",
         "DIRTMOVER: D has MIN_WIDTH: beyond 4096"},
        {"DIRTBALL: D\n{\n}\n", "DIRTBALL: D needs RADIUS: of 1 or more"},
        {"MAGICWALL: M\n{\n HEIGHT: 0\n}\n", "MAGICWALL: M needs HEIGHT:"},
        {"DIRTSLINGER: S\n{\n RADIUS: 4\n}\n", "DIRTSLINGER: S needs HEIGHT:"},
        {"DIRTMOVER: D\n{\n HEIGHT: 10\n THICKNESS: 0\n}\n", "DIRTMOVER: D needs THICKNESS:"},
        {"TRIGGER: T2\n{\n TIMEDELAY: 0\n COMMAND: Boom\n XOFFSET: SET 10 / 0\n}\n",
         "XOFFSET: divides by zero (\"/ 0\")"},
        {"TRIGGER: T2\n{\n TIMEDELAY: 0\n COMMAND: Boom\n ANGLE: INFIX ANGLE % 0.0\n}\n",
         "ANGLE: divides by zero (\"% 0.0\")"},
        {"TRIGGER: T2\n{\n IF X / 0 > 1\n ENDIF\n}\n", "IF divides by zero"},
        {"TRIGGER: T2\n{\n TIMEDELAY: 0\n COMMAND: Boom\n AX:" + thirtySums + "\n}\n",
         "AX: is longer than the 42 values of an expression"},
        {"TRIGGER: T2\n{\n COMMAND: Boom\n TIMEDELAY: 0\n}\n",
         "COMMAND: before the first command of TRIGGER: T2 is ignored"},
        {"FIRE: F\n{\n DRAW_ANIM: NONE\n BURN_TIME: 100\n}\n", "FIRE: F has DRAW_ANIM: NONE"},
        {"FOG: F\n{\n DRAW_ANIM: NONE\n}\n", "FOG: F has DRAW_ANIM: NONE"},
        {"FOG: F\n{\n DRAW_ANIM: a.png b.png\n}\n", "DRAW_ANIM: has no \"DONE\""},
        {"WEAPON: W2\n{\n DESCRIPTION:\n}\n", "case.wep:23: DESCRIPTION: has no value"},
        {"WEAPON: W2\n{\n DESCRIPTION: one\ttwo\n}\n", "a tab inside the value of DESCRIPTION:"},
        {"WEAPON:\n{\n}\n", "WEAPON: has no value"},
        {"WEAPON: " + longName + "\n{\n}\n", "is too long for its field of 49 characters"},
        {"ZAPPER: " + longName + "\n{\n ACTIVE_TIME: 100\n}\n",
         "is too long for its field of 49 characters"},
        {"BULLET: " + longName + "xy\n{\n EXPLOSION_TRIGGER: NONE\n}\n",
         "is too long for its field of 51 characters"},
        {"WEAPON: W2\n{\n DESCRIPTION: " + std::string(258, 'd') + "\n}\n",
         "is too long for its field of 257 characters"},
        {"WEAPON: Say \"hi\"\n{\n}\n", "holds a '\"'"},
        {"WEAPON: W\n{\n}\n", "WEAPON: \"W\" is used twice (first at case.wep:3)"},
        {"FOG: Boom\n{\n}\n", "FOG: \"Boom\" is used twice"},
        {"BULLET: B\n{\n EXPLOSION_TRIGGER: NONE\n DRAW_SIZE: 2\n",
         "BULLET: B ends with the file, without its \"}\""},
        {"BULLET: B\n{\n EXPLOSION_TRIGGER: NONE\n {\n}\n", "a \"{\" inside BULLET: B"},
        {"}\n", "a \"}\" outside any section"},
        {"BULLET: B\n(\n EXPLOSION_TRIGGER: NONE\n}\n", "BULLET: B opens with \"(\""},
        {"TRIGGER: T2\n{\n LOOP 3\n TIMEDELAY: 0\n COMMAND: Boom\n}\n",
         "LOOP without its ENDLOOP in TRIGGER: T2"},
        {"TRIGGER: T2\n{\n TIMEDELAY: 0\n COMMAND: Boom\n ENDLOOP\n}\n",
         "ENDLOOP without its LOOP"},
        {"TRIGGER: T2\n{\n LOOP 2\n ENDIF\n ENDLOOP\n}\n", "ENDIF without its IF"},
        {"TRIGGER: T2\n{\n IF X > 1\n}\n", "IF without its ENDIF"},
        {"TRIGGER: T2\n{\n ELSE\n}\n", "ELSE without its IF"},
        {"VERSION: 1.7\n", "VERSION: 1.7 is above 1.6"},
        {"WEAPON: Fire & Ice\n{\n}\n", "holds a character other than a letter"},
        {"WEAPON: Caf\xE9\n{\n}\n", "holds a character other than a letter"},
        {"CRUISER: C\n{\n FPS_SPEED: 10\n}\n", "CRUISER: C needs ACTIVE_TIME:"},
        {"SUPERBALL: S\n{\n ACTIVE_TIME: 0\n}\n", "SUPERBALL: S needs ACTIVE_TIME:"},
        {"ZAPPER: Z\n{\n DAMAGE: 5\n}\n", "ZAPPER: Z needs ACTIVE_TIME:"},
        {"ZAPPER: Z\n{\n ACTIVE_TIME: 100\n EMITTER_NAME: NONE\n}\n", "names the emitter \"NONE\""},
        {"FIRE: F\n{\n DRAW_ANIM: a.png DONE\n}\n", "FIRE: F needs BURN_TIME:"},
        {"BULLET: B\n{\n DRAW_SIZE: 2\n}\n", "BULLET: B needs EXPLOSION_TRIGGER: (\"NONE\""},
        {"BULLET: B\n{\n EXPLOSION_TRIGGER: NONE\n PROXIMITY_FLAG: TRUE\n}\n",
         "BULLET: B needs PROXIMITY_TRIGGER:"},
        {"BULLET: B\n{\n EXPLOSION_TRIGGER: NONE\n TIMED_DETONATION_FLAG: TRUE\n}\n",
         "needs TIMED_DETONATION_TRIGGER:"},
        {"BULLET: B\n{\n EXPLOSION_TRIGGER: NONE\n REPEAT_TRIGGER_FLAG: TRUE\n"
         " REPEAT_TRIGGER_TIME: 1\n}\n",
         "needs REPEAT_TRIGGER:"},
    };
    for (const auto& c : cases)
    {
        const std::vector<std::string> errors = lintOf(kGoodPack + c.added);
        // The count is asserted before errors[0] is used below, because ASSERT_EQ leaves the test
        // when it fails. The failure text guards its own use of errors[0] for the case where the
        // lint found nothing.
        ASSERT_EQ(errors.size(), 1u) << c.added << (errors.empty() ? "" : errors[0]);
        // A wrong reason is noted without ending the loop, so the remaining cases still run.
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << c.added << errors[0];
    }
}

TEST(WeaponLint, NamesMayBeDefinedInAnotherFile)
{
    WeaponLint lint;
    // The file that uses the name is added before the one that defines it. A lint that settled
    // names while reading a file would report a fault here; the lookup has to wait for finish().
    lint.addFile("a.wep", "A\n1\nWEAPON: W\n{\n TRIGGER: Elsewhere\n}\n");
    lint.addFile("b.wep", "B\n0\nTRIGGER: Elsewhere\n{\n}\n");
    EXPECT_EQ(lint.finish(), std::vector<std::string>{});
}

TEST(WeaponLint, OurPackPasses)
{
    // VARDUNE_SOURCE_DIR has to be defined as a string by the build, so the test finds the folder
    // whatever directory it is started from.
    const std::filesystem::path folder =
        std::filesystem::path(VARDUNE_SOURCE_DIR) / "data" / "weapons";
    WeaponLint lint;
    // Counts the packs read. Without it, a folder holding no packs would give an empty message
    // list and the test would pass having checked nothing.
    int files = 0;
    // The iterator gives entries in no fixed order and does not enter subfolders, so the packs
    // must pass in whatever order they are added.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string extension = entry.path().extension().string();
        if (extension != ".wep" && extension != ".weap")
            continue;
        std::string text;
        ASSERT_TRUE(readTextFile(entry.path().string(), text));
        lint.addFile(entry.path().string(), text);
        ++files;
    }
    EXPECT_GT(files, 0);
    EXPECT_EQ(lint.finish(), std::vector<std::string>{});
}

TEST(WeaponLint, TheToolFailsOnAFaultyFile)
{
    // The process id in the folder name keeps test runs going on at the same time from overwriting
    // each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vardune-lint-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path bad = folder / "bad.wep";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file.
        std::ofstream(bad) << kGoodPack << "SHRAPNEL: S\n{\n}\n";
    }
    // The command goes through a shell, which is what makes the 2> redirection work. The tool's
    // standard output is left alone.
    const std::string command =
        std::string(VARDUNE_WEAPONLINT) + " " + bad.string() + " 2>" + (folder / "out").string();
    // A tool that could not be started gives a non-zero status as well, so the message is looked
    // for below to show that the lint itself refused the file.
    EXPECT_NE(std::system(command.c_str()), 0);
    std::string output;
    readTextFile((folder / "out").string(), output);
    EXPECT_NE(output.find("SHRAPNEL: S needs RADIUS:"), std::string::npos) << output;
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line and the
    // folder is removed.
    std::filesystem::remove_all(folder);
}

} // namespace
