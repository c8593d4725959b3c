/*
 * Drives a message box through simulated keys, clicks and renders, then checks its layout, state,
 * callbacks, sounds and pixels. The fixture opens a fresh box for each test on a frame filled with
 * a backdrop colour. Input is recorded first and takes effect when the box is updated, so a test
 * steps before it looks at the result. Callbacks append their names to one shared list, which
 * shows both who was called and how often.
 */
#include "engine/msgbox.h"

#include "platform/os/keys.h"
#include "tests/engine/widgettest.h"

#include <string>
#include <vector>

namespace {

const PixelFormat kFormat32 = widgetFormat32();
constexpr uint32_t kBackdrop = 0x102030;

// Global because the callbacks are plain functions without a context argument; SetUp empties it so
// that no test sees another's calls.
std::vector<std::string> calls;

void firstButton()
{
    calls.emplace_back("first");
}
void secondButton()
{
    calls.emplace_back("second");
}
void cancelBox()
{
    calls.emplace_back("cancel");
}

// A box of 400 x 200 at 100,100 in the test font (lines 7 high): buttons 13 high on the rows
// 276..289.
class MsgBoxTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        calls.clear();
        frame = filledImage(kFormat32, 640, 400, kBackdrop);
        present = filledImage(kFormat32, 640, 400, kBackdrop);
        // The corners are inclusive: 100 to 499 is 400 pixels.
        box.Open(frame.get(), nullptr, &screenGrid, &font.font, &font.font, &font.font, 100, 100,
                 499, 299);
        box.clickSound = RecordedSounds::kFirst;
    }
    void TearDown() override
    {
        // The box goes before the base fixture is torn down, in reverse order of SetUp.
        box.Destroy();
        WidgetTest::TearDown();
    }
    void step() { box.Update(0.004); }
    void click(int x, int y) { clickOn(box, x, y); }

    RecordedSounds sounds;
    TestFont font{kFormat32};
    std::unique_ptr<OwnedImage> frame;
    std::unique_ptr<OwnedImage> present;
    MsgBox box;
};

} // namespace

TEST_F(MsgBoxTest, AFreshBoxHasItsTitleAndOneOkayButtonAQuarterWide)
{
    EXPECT_EQ(box.visible, 1);
    EXPECT_STREQ(box.title, "MsgBox");
    EXPECT_EQ(box.titleCode, '1');
    EXPECT_EQ(box.list.count, 0);
    EXPECT_STREQ(box.buttons[0].label, "^1Okay");
    // A quarter of 400 is 100, centred on x = 300.
    EXPECT_EQ(box.buttons[0].rect, (Rect{250, 276, 350, 289}));
    EXPECT_EQ(box.buttons[1].state, BUTTON_HIDDEN);
    EXPECT_EQ(box.buttons[2].state, BUTTON_HIDDEN);
    // The message sits below the title line and above the buttons.
    EXPECT_EQ(box.list.rect, (Rect{110, 120, 489, 266}));
    box.Render(present->pixels, present->pitch, present->format);
    // The title's first glyph at x1 + 3, y1 + 3 on the box's black fill inside its white border.
    EXPECT_NE(pixelAt(*frame, 103, 103), 0u);
    // The black pixels to the left and above show that the glyph starts exactly at (103, 103).
    EXPECT_EQ(pixelAt(*frame, 102, 103), 0u);
    EXPECT_EQ(pixelAt(*frame, 103, 102), 0u);
    EXPECT_EQ(pixelAt(*frame, 100, 150), 0xFFFFFFu);
    EXPECT_EQ(pixelAt(*frame, 99, 150), kBackdrop);
    EXPECT_EQ(reported(), (Rect{100, 100, 499, 299}));
}

TEST_F(MsgBoxTest, ButtonsAreLaidOutByTheirCount)
{
    const struct
    {
        int32_t count;
        std::vector<int32_t> lefts;
        int32_t width;
    } cases[] = {
        {1, {250}, 100},          {2, {183, 316}, 100}, // x1 + 83 and x2 - 183
        {3, {160, 260, 359}, 80}, {5, {160, 260, 359}, 80}, {0, {}, 0},
    };
    // The cases run on the same box, so the last one also shows that buttons already laid out are
    // hidden again. A count of 5 gives the layout of 3.
    for (const auto& c : cases)
    {
        box.SetButtonCount(c.count);
        for (int32_t i = 0; i < kMsgBoxButtons; ++i)
        {
            const bool used = size_t(i) < c.lefts.size();
            EXPECT_EQ(box.buttons[i].state, used ? BUTTON_NORMAL : BUTTON_HIDDEN) << c.count;
            if (!used)
                continue;
            EXPECT_EQ(box.buttons[i].rect.left, c.lefts[size_t(i)]) << c.count << " " << i;
            EXPECT_EQ(box.buttons[i].rect.right - box.buttons[i].rect.left, c.width);
            EXPECT_STREQ(box.buttons[i].label, "Button");
            EXPECT_EQ(box.buttons[i].base, box.border);
        }
    }
}

TEST_F(MsgBoxTest, EscapeClosesAVisibleBoxOnce)
{
    box.SetButtonCount(2);
    box.buttonCallbacks[0] = firstButton;
    box.buttonCallbacks[1] = secondButton;
    box.cancelCallback = cancelBox;
    recordKeyDown(os::kVkEscape);
    step();
    // Both flags drop on closing; with shown cleared as well, a later render has nothing to wipe.
    EXPECT_EQ(box.visible, 0);
    EXPECT_EQ(box.shown, 0);
    EXPECT_EQ(box.cancelled, 1);
    EXPECT_EQ(inputState.keyStates[os::kVkEscape], 2); // taken
    EXPECT_EQ(calls, std::vector<std::string>{"cancel"});
    EXPECT_EQ(sounds.take(), std::vector<std::string>{"first"});
    step();
    // The cancelled flag lasts for one update only, so an owner has to read it before the next.
    EXPECT_EQ(box.cancelled, 0);
    // Held or pressed again on a hidden box, Escape does nothing.
    recordKeyUp(os::kVkEscape);
    recordKeyDown(os::kVkEscape);
    step();
    EXPECT_EQ(calls.size(), 1u);
    // Still 1, not 2: a hidden box leaves the key for others to take.
    EXPECT_EQ(inputState.keyStates[os::kVkEscape], 1);
}

TEST_F(MsgBoxTest, AClickClosesTheBoxAndCallsOnlyThatButton)
{
    box.SetButtonCount(2);
    box.buttonCallbacks[0] = firstButton;
    box.buttonCallbacks[1] = secondButton;
    box.cancelCallback = cancelBox;
    // Inside the second button, which spans 316 to 416, and clear of the first, which ends at 283.
    mouseAt(320, 283);
    step();
    EXPECT_EQ(box.IsMouseOver(), 1);
    click(320, 283);
    EXPECT_EQ(box.visible, 0);
    EXPECT_EQ(box.buttonPressed[0], 0);
    EXPECT_EQ(box.buttonPressed[1], 1);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_EQ(sounds.take(), std::vector<std::string>{"first"});
    step();
    // Like the cancel flag, a press is visible for a single update.
    EXPECT_EQ(box.buttonPressed[1], 0);
    EXPECT_EQ(box.IsMouseOver(), 0);
    // Closing leaves shown 0: the next render does not wipe the box, the owner redraws.
    screenGrid.Reset();
    box.Render(present->pixels, present->pitch, present->format);
    EXPECT_FALSE(reported().has_value());
}

TEST_F(MsgBoxTest, TextIsShownAsItIs)
{
    box.SetText("^1Saved 100%d%s as \"%n\"");
    ASSERT_EQ(box.list.count, 1);
    // The list puts its own colour code in front of the one in the text, and the percent signs are
    // not read as a format.
    EXPECT_STREQ(box.list.lines[0], "^1^1Saved 100%d%s as \"%n\"");
    box.SetTitle("^1Overwrite Warning", 7, 5);
    EXPECT_STREQ(box.title, "^1Overwrite Warning");
    EXPECT_EQ(box.titleOffsetX, 7);
    const std::string longTitle(400, 't');
    box.SetTitle(longTitle.c_str(), 3, 3);
    // A title too long for its buffer is cut to 254 characters.
    EXPECT_EQ(std::string(box.title), longTitle.substr(0, 254));
}

TEST_F(MsgBoxTest, AHiddenBoxWipesItselfWithoutItsText)
{
    box.SetText("^1words");
    box.Render(present->pixels, present->pitch, present->format);
    EXPECT_NE(pixelAt(*frame, 114, 124), kBackdrop); // the first glyph of the message
    // Unlike closing, this leaves shown alone, which is what lets the next render wipe the box.
    box.visible = 0;                                 // the owner hides it without closing
    box.Render(present->pixels, present->pitch, present->format);
    EXPECT_EQ(pixelAt(*frame, 114, 124), 0u); // restored black: no background image
    // The title's first glyph and, below, a spot inside the Okay button must be gone too.
    EXPECT_EQ(pixelAt(*frame, 103, 103), 0u);
    EXPECT_EQ(pixelAt(*frame, 260, 280), 0u);
}
