/*
 * Drives a FileBox with simulated clicks and key presses over a temporary folder and checks what
 * it lists, which clicks accept, and which path it returns. The fixture opens the box, lists a
 * folder and lets time pass before a test body starts, so no test begins inside a double click.
 * Time is simulated in steps of 4 ms, so the timings below are counts of steps and do not depend
 * on the speed of the machine. The callbacks are plain functions and report through two file-wide
 * counters, which SetUp clears.
 */
#include "engine/filebox.h"

#include "platform/os/keys.h"
#include "tests/engine/widgettest.h"
#include "tests/support/test_folders.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const PixelFormat kFormat32 = widgetFormat32();

int acceptCalls = 0;
int cancelCalls = 0;

void countAccept()
{
    ++acceptCalls;
}
void countCancel()
{
    ++cancelCalls;
}

// The stream is a temporary, so the file is written and closed before the function returns. The
// parent folder has to exist already: ofstream creates none and fails silently.
void makeFile(const fs::path& path)
{
    std::ofstream(path) << "<SETTINGS/>\n";
}

// A box over an 800 x 600 frame in the test font, listing a "settings" folder of its own that
// holds every kind of entry a user folder can.
class FileBoxTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        acceptCalls = cancelCalls = 0;
        root = freshTestFolder("filebox");
        settings = root / "settings";
        // Creates "settings" on the way to "sub", which must exist before "sub/inside.cfg" is
        // written below.
        fs::create_directories(settings / "sub");
        for (const char* name : {"alpha.cfg", "My Preset", "b.c.d", ".hidden", "back\\slash",
                                 "tab\tname", "code^4name", "sub/inside.cfg"})
            makeFile(settings / name);
        // The names "pipe" and "dangling" are listable, so only the type of the entry can keep
        // these two out of the list.
        ASSERT_EQ(mkfifo((settings / "pipe").c_str(), 0600), 0);
        fs::create_symlink("nowhere", settings / "dangling");
        frame = filledImage(kFormat32, 800, 600, 0);
        box.Open(frame.get(), nullptr, &screenGrid, &font.font, &font.font, &font.font);
        box.acceptCallback = countAccept;
        box.cancelCallback = countCancel;
        // Two different sounds, so that a recording can tell a click ("first") from an error
        // ("second").
        box.clickSound = RecordedSounds::kFirst;
        box.errorSound = RecordedSounds::kSecond;
        box.ListDirectory(settings.c_str());
        wait(0.3); // no selection counts as the second of a pair with the opening
        sounds.take();
    }
    void TearDown() override
    {
        box.Destroy();
        // Set only by the test that changes the working directory. It is left before remove_all
        // deletes the folder the process would otherwise be standing in.
        if (!previous.empty())
            fs::current_path(previous);
        fs::remove_all(root);
        WidgetTest::TearDown();
    }

    void step() { box.Update(0.004); }
    // Adding 0.5 rounds to the nearest step, so a quotient just under a whole number loses none:
    // 0.3 s is 75 steps, 0.1 s is 25.
    void wait(double seconds)
    {
        for (int i = 0; i < int(seconds / 0.004 + 0.5); ++i)
            step();
    }
    // A press and a release on the line: two steps.
    void select(int32_t index) { clickOn(box, 220, box.list.LineTop(index) + 2); }
    // The first wait is longer than the quarter second of a pair, so an earlier selection cannot
    // count as the first half. The two clicks then lie close enough to count as one.
    void doubleSelect(int32_t index)
    {
        wait(0.3);
        select(index);
        wait(0.1);
        select(index);
    }
    // The lines as shown, top to bottom, without colour codes.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        // Line count - 1 is the top one on screen, so the walk runs downwards through the indices.
        for (int32_t i = box.list.count - 1; i >= 0; --i)
        {
            std::string plain;
            for (const char* c = box.list.lines[i]; *c; ++c)
                if (*c == '^' && c[1])
                    ++c;
                else
                    plain.push_back(*c);
            names.push_back(plain);
        }
        return names;
    }
    int32_t lineOf(const std::string& name) const
    {
        const std::vector<std::string> names = shown();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return box.list.count - 1 - int32_t(i);
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }
    // Shift is set before the press, held through the step that handles the key and then released,
    // so it cannot leak into the next key.
    void typeKey(int key, bool shift = false)
    {
        inputState.keyStates[os::kVkShift] = shift ? 1 : 0;
        press(key);
        step();
        inputState.keyStates[os::kVkShift] = 0;
    }
    std::string name() const { return box.nameBox.buffer; }

    RecordedSounds sounds;
    TestFont font{kFormat32};
    fs::path root;
    fs::path settings;
    fs::path previous;
    std::unique_ptr<OwnedImage> frame;
    FileBox box;
};

} // namespace

// Blanks, brackets and inner dots are allowed. Refused are the empty name, a leading dot, a
// backslash, control characters including 0x7f, and "^", which would start a colour code in the
// list.
TEST(FileNames, OnlyVisibleSingleComponentNamesAreListed)
{
    const struct
    {
        const char* name;
        bool listed;
    } cases[] = {
        {"preset", true},     {"my preset.cfg", true}, {"a.b.c", true},    {"[x]", true},
        {".hidden", false},   {".tmp-save", false},    {"..", false},      {"back\\slash", false},
        {"tab\tname", false}, {"line\nname", false},   {"del\x7f", false}, {"code^1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isListableName(c.name), c.listed) << c.name;
}

TEST_F(FileBoxTest, OpenLaysOutTheFixedBoxWithoutFolders)
{
    // The box is 400 wide and centred in the 800 of the frame. The list and the name box stand 10
    // pixels in from its sides, and the buttons lie symmetrically about x = 400.
    EXPECT_EQ(box.rect, (Rect{200, 75, 600, 365}));
    EXPECT_STREQ(box.title, "FileBox");
    EXPECT_EQ(box.visible, 1);
    EXPECT_EQ(box.showFolders, 0);
    EXPECT_STREQ(box.acceptButton.label, "Ok");
    EXPECT_STREQ(box.cancelButton.label, "Cancel");
    EXPECT_EQ(box.acceptButton.rect, (Rect{250, 342, 350, 355}));
    EXPECT_EQ(box.cancelButton.rect, (Rect{450, 342, 550, 355}));
    EXPECT_EQ(box.nameBox.rect, (Rect{210, 317, 590, 332}));
    EXPECT_EQ(box.list.rect, (Rect{210, 95, 590, 307}));
    EXPECT_EQ(box.list.selectable, 1);
    EXPECT_EQ(box.list.highlightInsetX, -2);
    EXPECT_EQ(box.nameBox.maximumLength, 512);
    box.CreateOkButton("Delete");
    EXPECT_STREQ(box.acceptButton.label, "Delete");
}

TEST_F(FileBoxTest, ListsOnlyRegularVisibleSingleComponentFilesSorted)
{
    // The order ignores case: by byte values "My Preset" would come first, as 'M' is 77 and 'a' is
    // 97.
    EXPECT_EQ(shown(), (std::vector<std::string>{"alpha.cfg", "b.c.d", "My Preset"}));
    EXPECT_EQ(box.folder, settings.string());
    EXPECT_EQ(box.list.selected, -1);
    EXPECT_EQ(box.list.firstShown, 0); // the first entry at the top
    // A folder that cannot be listed lists nothing.
    box.ListDirectory((root / "missing").c_str());
    EXPECT_EQ(box.list.count, 0);
}

TEST_F(FileBoxTest, TwoSelectionsOfOneFileWithinAQuarterSecondAccept)
{
    const struct
    {
        // A click takes two steps, so 48 steps of waiting put the selections 50 steps or 0.2 s
        // apart, and 73 put them 75 steps or 0.3 s apart.
        int waitSteps; // between the two clicks
        bool sameLine;
        bool accepted;
    } cases[] = {{48, true, true}, {73, true, false}, {0, false, false}};
    for (const auto& c : cases)
    {
        box.visible = 1;
        box.nameBox.ClearText();
        acceptCalls = 0;
        wait(0.3);
        select(lineOf("b.c.d"));
        EXPECT_EQ(name(), "b.c.d");
        // The loop never clears accepted, so after the first case this also checks that the box
        // drops the flag by itself.
        EXPECT_EQ(box.accepted, 0);
        for (int i = 0; i < c.waitSteps; ++i)
            step();
        select(lineOf(c.sameLine ? "b.c.d" : "alpha.cfg"));
        EXPECT_EQ(box.accepted, c.accepted ? 1 : 0) << c.waitSteps;
        EXPECT_EQ(box.visible, c.accepted ? 0 : 1) << c.waitSteps;
        EXPECT_EQ(acceptCalls, c.accepted ? 1 : 0) << c.waitSteps;
        if (c.accepted)
        {
            EXPECT_EQ(std::string(box.GetPath()), (settings / "b.c.d").string());
        }
    }
    EXPECT_EQ(sounds.take().size(), 6u); // each selection clicks
}

TEST_F(FileBoxTest, ForbiddenCharactersCannotBeTyped)
{
    // These are key codes, not characters: 'A' without shift types "a". Of the ten keys only the
    // letters, the blank and the underscore get through.
    typeKey('A');
    typeKey(190);       // .
    typeKey(220);       // backslash
    typeKey(191);       // slash
    typeKey('1', true); // !
    typeKey(' ');
    typeKey(189);       // -
    typeKey(189, true); // _
    typeKey('6', true); // ^
    typeKey('Z', true);
    EXPECT_EQ(name(), "a _Z");
}

TEST_F(FileBoxTest, ThePathIsTheFolderOneSeparatorAndTheName)
{
    const std::string longFolder = "/" + std::string(499, 'f'); // 500 characters
    const struct
    {
        std::string folder;
        std::string name;
        std::string path;
    } cases[] = {
        {settings.string(), "alpha", settings.string() + "/alpha"},
        {settings.string(), "^1al^4pha", settings.string() + "/alpha"},
        {".", "alpha", "alpha"},
        {settings.string(), "", ""},
        {longFolder, std::string(10, 'n'), longFolder + "/" + std::string(10, 'n')},
        {longFolder, std::string(11, 'n'), ""}, // 512 characters: refused, never cut
        {".", std::string(511, 'n'), std::string(511, 'n')},
        {".", std::string(512, 'n'), ""},
    };
    for (const auto& c : cases)
    {
        // The long folder does not exist, yet its text is kept as the folder and used for the
        // path. The folder "." adds neither a prefix nor a separator.
        box.ListDirectory(c.folder.c_str());
        box.nameBox.SetText(c.name.c_str());
        EXPECT_EQ(std::string(box.GetPath()), c.path) << c.folder.size() << " " << c.name;
    }
    box.nameBox.SetText("^1al^4pha");
    EXPECT_STREQ(box.GetName(), "alpha");
}

TEST_F(FileBoxTest, AcceptingWithoutAPathPlaysTheErrorSoundAndStaysOpen)
{
    for (const std::string& text : {std::string(), std::string(512, 'n')})
    {
        box.nameBox.SetText(text.c_str());
        press(os::kVkReturn);
        step();
        EXPECT_EQ(box.visible, 1);
        EXPECT_EQ(acceptCalls, 0);
        EXPECT_EQ(sounds.take(), (std::vector<std::string>{"first", "second"}));
    }
    // The accept button with a name accepts; Escape cancels once.
    box.nameBox.SetText("new preset");
    // The point lies inside the accept button, which spans 250..350 by 342..355.
    clickOn(box, 300, 348);
    EXPECT_EQ(box.accepted, 1);
    EXPECT_EQ(acceptCalls, 1);
    EXPECT_EQ(std::string(box.GetPath()), (settings / "new preset").string());
    box.visible = 1;
    recordKeyDown(os::kVkEscape);
    step();
    EXPECT_EQ(box.cancelled, 1);
    EXPECT_EQ(box.visible, 0);
    EXPECT_EQ(cancelCalls, 1);
    EXPECT_EQ(inputState.keyStates[os::kVkEscape], 2);
}

TEST_F(FileBoxTest, WithFoldersShownTheBoxWalksUpAndDownFromTheStartFolder)
{
    fs::create_directories(root / "a/b/c");
    makeFile(root / "a/b/deep.txt");
    makeFile(root / "a/mid.txt");
    makeFile(root / "top.txt");
    // Saved before the change, so that TearDown can go back.
    previous = fs::current_path();
    fs::current_path(root);
    box.showFolders = 1;
    box.ListDirectory("a/b");
    EXPECT_EQ(shown(), (std::vector<std::string>{"[..]", "[c]", "deep.txt"}));

    doubleSelect(lineOf("[..]")); // two levels below the start: one level below
    EXPECT_EQ(box.folder, "a");
    EXPECT_EQ(shown(), (std::vector<std::string>{"[..]", "[b]", "mid.txt"}));
    // With folders shown, the name box carries the folder as a prefix, and it is empty in the
    // start folder.
    EXPECT_EQ(name(), "a/");

    doubleSelect(lineOf("[..]")); // one level below: the start folder, without "[..]"
    EXPECT_EQ(box.folder, "");
    EXPECT_EQ(shown(), (std::vector<std::string>{"[a]", "[settings]", "top.txt"}));
    EXPECT_EQ(name(), "");

    doubleSelect(lineOf("[a]"));
    EXPECT_EQ(box.folder, "a");
    wait(0.3);
    select(lineOf("mid.txt"));
    EXPECT_EQ(name(), "a/mid.txt");
    // The name already holds the folder, so GetPath must not put it in front again and give
    // "a/a/mid.txt".
    EXPECT_STREQ(box.GetPath(), "a/mid.txt");
    EXPECT_EQ(box.accepted, 0);
}

TEST_F(FileBoxTest, WithoutFoldersABracketedFileIsAFile)
{
    // Written after SetUp listed the folder, so the folder has to be listed again.
    makeFile(settings / "[x]");
    box.ListDirectory(settings.c_str());
    select(lineOf("[x]"));
    EXPECT_EQ(name(), "[x]");
    EXPECT_EQ(box.folder, settings.string());
}
