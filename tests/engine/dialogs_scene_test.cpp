// The dialogs as a screen uses them: a preset picked from a "settings" folder with the file box,
// then a two-button confirmation drawn over a scrolled list with a selection, in one 800 x 600
// frame whose pixels are checked where each widget must show.
#include "engine/filebox.h"
#include "engine/listbox.h"
#include "engine/msgbox.h"
#include "tests/engine/widgettest.h"
#include "tests/support/test_folders.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
const PixelFormat kFormat32 = widgetFormat32();
constexpr uint32_t kBackdrop = 0x203040;

class DialogScene : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        root = freshTestFolder("dialogs");
        fs::create_directories(root / "settings");
        for (const char* name : {"first preset", "second preset", "third preset"})
            std::ofstream(root / "settings" / name) << "<SETTINGS/>\n";
        frame = filledImage(kFormat32, 800, 600, kBackdrop);
        background = filledImage(kFormat32, 800, 600, kBackdrop);
    }
    void TearDown() override
    {
        fs::remove_all(root);
        WidgetTest::TearDown();
    }
    template <typename Widget> void wait(Widget& widget, int steps)
    {
        for (int i = 0; i < steps; ++i)
            widget.Update(0.004);
    }
    uint32_t at(int32_t x, int32_t y) const { return pixelAt(*frame, x, y); }

    TestFont font{kFormat32};
    fs::path root;
    std::unique_ptr<OwnedImage> frame;
    std::unique_ptr<OwnedImage> background;
};

} // namespace

TEST_F(DialogScene, APresetIsPickedThenAConfirmationCoversAScrolledList)
{
    FileBox files;
    files.Open(frame.get(), background.get(), &screenGrid, &font.font, &font.font, &font.font);
    files.ListDirectory((root / "settings").c_str());
    files.Render(frame->pixels, frame->pitch, frame->format);
    wait(files, 75);
    // "second preset" is the middle one of three lines listed from the top at row 99.
    const int32_t line = 1;
    ASSERT_EQ(files.list.LineTop(line), 106);
    clickOn(files, 220, 108);
    EXPECT_EQ(files.accepted, 0);
    wait(files, 25);
    clickOn(files, 220, 108);
    ASSERT_EQ(files.accepted, 1);
    EXPECT_EQ(files.visible, 0);
    EXPECT_EQ(std::string(files.GetPath()), (root / "settings" / "second preset").string());
    EXPECT_STREQ(files.GetName(), "second preset");
    files.Destroy();

    // The screen behind: a list of 100 lines, five lines up from its newest, line 10 selected.
    frame = filledImage(kFormat32, 800, 600, kBackdrop);
    ListBox list;
    list.Create(frame.get(), background.get(), &screenGrid, &font.font, 100, '1', 1, 20, 20, 300,
                580);
    list.SetLineHeight(9);
    list.SetHighlightRamp(kFormat32, 0x4B4B00, 0xFFFF00, 0.6);
    list.selectable = 1;
    list.highlightInsetX = -2;
    for (int i = 0; i < 100; ++i)
        list.Printf("entry %d", i);
    for (int i = 0; i < 5; ++i)
        clickOn(list, 292, 28);
    ASSERT_EQ(list.firstShown, 5);
    list.SelectLine(10);
    list.Render(frame->pixels, frame->pitch, frame->format);
    const uint32_t trackUnderBox = at(284, 200);

    MsgBox box;
    box.Open(frame.get(), background.get(), &screenGrid, &font.font, &font.font, &font.font, 200,
             150, 599, 349);
    box.SetTitle("^1Overwrite Warning", 7, 5);
    box.SetButtonCount(2);
    box.buttons[0].SetLabel("^1Yes");
    box.buttons[1].SetLabel("^1No");
    box.SetText("^1Are you sure you want to overwrite the current settings for \"second "
                "preset\"?");
    screenGrid.Reset();
    box.Render(frame->pixels, frame->pitch, frame->format);
    EXPECT_EQ(reported(), (Rect{200, 150, 599, 349}));

    // The list: its lines from line 5 up, on the black fill; the thumb 63 pixels up its track;
    // the selection bar in ramp entry 128 blended over the fill.
    EXPECT_EQ(at(24, 569), 0xFFFFFFu); // line 5's first glyph
    EXPECT_EQ(at(24, 568), 0u);
    EXPECT_EQ(at(24, 560), 0xFFFFFFu);                                // line 6
    EXPECT_EQ(at(292, 486), 0xC7C7C7u);                               // the thumb's face
    EXPECT_EQ(at(292, 520), 0u);                                      // the track below it
    const uint8_t* bar = list.highlightRamp.paletteEntries + 128 * 4; // turned by the clicks
    EXPECT_LT(bar[1], 255);
    EXPECT_EQ(at(150, 530), uint32_t(bar[0] * 100 / 256) << 16 | uint32_t(bar[1] * 100 / 256) << 8 |
                                uint32_t(bar[2] * 100 / 256)); // line 10's bar
    EXPECT_EQ(at(150, 523), 0u);
    // The box: its white border, black fill and title over the list, which no longer shows.
    EXPECT_EQ(at(200, 250), 0xFFFFFFu);
    EXPECT_EQ(at(599, 250), 0xFFFFFFu);
    EXPECT_EQ(at(205, 300), 0u);
    EXPECT_EQ(at(207, 155), 0xFFFFFFu); // the title's first glyph at its offset 7, 5
    EXPECT_NE(at(284, 200), trackUnderBox);
    EXPECT_EQ(at(214, 176), 0xFFFFFFu); // the message's first glyph
    // Two buttons, x1 + 83 and x2 - 183, bevelled on the background, black between them.
    EXPECT_EQ(at(290, 326), 0xFEFEFEu); // the first button's top edge
    EXPECT_EQ(at(290, 332), 0xC7C7C7u); // its face
    EXPECT_EQ(at(420, 332), 0xC7C7C7u); // the second's face
    EXPECT_EQ(at(400, 332), 0u);
    EXPECT_EQ(at(283, 325), 0u);
    box.Destroy();
}
