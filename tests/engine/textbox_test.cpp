/*
 * Drives a text box as a user would: simulated keys and mouse input are queued, Update takes them
 * in, and Render draws the result. The box draws itself into the frame image given to Create, and
 * its caret into the present target given to Render. Callbacks store what they are told in three
 * vectors that SetUp empties. Tests call create before typing, since it makes the buffer and
 * connects the callbacks.
 */
#include "engine/textbox.h"

#include "platform/os/keys.h"
#include "tests/engine/widgettest.h"

#include <string>
#include <vector>

namespace {

const PixelFormat kFormat32 = widgetFormat32();

// The callbacks are plain functions with no place for a context pointer, so their results go into
// variables at file level.
std::vector<int> changes;
std::vector<std::string> enters;
std::vector<int> focusCalls;

void recordChange(char c)
{
    // Through uint8_t, so that a character such as 0xE9 is recorded as 233 and not as a negative
    // number.
    changes.push_back(uint8_t(c));
}
void recordEnter(const char* text)
{
    // Stores a copy, because later edits change the box's own buffer.
    enters.emplace_back(text);
}
void recordFocus(int32_t value)
{
    focusCalls.push_back(value);
}

// A box of 20 characters whose text rect is 14..55 (42 pixels: seven glyph advances).
class TextBoxTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        changes.clear();
        enters.clear();
        focusCalls.clear();
        frame = filledImage(kFormat32, 80, 40, 0);
        present = filledImage(kFormat32, 80, 40, 0);
    }
    void TearDown() override
    {
        box.Destroy();
        WidgetTest::TearDown();
    }

    // Calling this again within a test starts over with an empty box but does not empty the
    // recorded vectors.
    void create(int maximumLength = 20)
    {
        box.Create(frame.get(), nullptr, &font.font, maximumLength, '1', 10, 10, 59, 29);
        box.changeCallback = recordChange;
        box.enterCallback = recordEnter;
        box.focusCallback = recordFocus;
    }
    // One key, taken in one step.
    void type(int key)
    {
        press(key);
        box.Update(0.004);
    }
    void typeText(const std::string& keys)
    {
        // The characters serve as key codes, and letter keys have the codes of capitals, so "ABC"
        // types abc unless shift or the case mode says otherwise.
        for (const char c : keys)
            type(c);
    }
    // Goes by length and not by the terminator, so a wrong length shows up in the comparison.
    std::string text() const { return std::string(box.buffer, size_t(box.length)); }

    TestFont font{kFormat32};
    std::unique_ptr<OwnedImage> frame;
    std::unique_ptr<OwnedImage> present;
    TextBox box;
};

} // namespace

TEST(KeyMap, TypingKeysGiveTheirUsCharacters)
{
    // The numbers from 186 up are the virtual-key codes of the punctuation keys on a US keyboard.
    const struct
    {
        int key;
        char plain;
        char shifted;
    } cases[] = {
        {'0', '0', ')'}, {'1', '1', '!'},  {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'},
        {'5', '5', '%'}, {'6', '6', '^'},  {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('},
        {' ', ' ', ' '}, {186, ';', ':'},  {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'},
        {190, '.', '>'}, {191, '/', '?'},  {192, '`', '~'}, {219, '[', '{'}, {220, '\\', '|'},
        {221, ']', '}'}, {222, '\'', '"'},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(isTypingKey(c.key)) << c.key;
        EXPECT_EQ(keyToChar(c.key), c.plain) << c.key;
        EXPECT_EQ(shiftChar(c.plain), c.shifted) << c.key;
    }
    for (int key = 'A'; key <= 'Z'; ++key)
    {
        EXPECT_TRUE(isTypingKey(key));
        EXPECT_EQ(keyToChar(key), char(key - 'A' + 'a'));
        EXPECT_EQ(shiftChar(keyToChar(key)), char(key));
    }
    // Mostly the neighbours of the accepted ranges, such as 47 and 58 around the digits. -1 and
    // 100000 must be turned down before the key could be used as an index.
    for (const int key :
         {0, 8, 13, 16, 31, 33, 47, 58, 64, 91, 96, 97, 122, 185, 193, 218, 223, 255, -1, 100000})
    {
        EXPECT_FALSE(isTypingKey(key)) << key;
        EXPECT_EQ(keyToChar(key), 0) << key;
    }
    // Characters that are shifted already have no shifted form, so they give 0 like the control
    // and high characters.
    for (const char c : {'A', '!', '\0', '\x7f', '\xe9'})
        EXPECT_EQ(shiftChar(c), 0) << int(c);
}

TEST_F(TextBoxTest, CaseModesAndShiftShapeTheTypedCharacter)
{
    const struct
    {
        int caseMode;
        bool shift;
        int key;
        char typed;
    } cases[] = {
        {kCaseNormal, false, 'A', 'a'}, {kCaseNormal, true, 'A', 'A'},
        {kCaseNormal, false, '1', '1'}, {kCaseNormal, true, '1', '!'},
        {kCaseNormal, true, 222, '"'},  {kCaseUpper, false, 'A', 'A'},
        {kCaseUpper, true, 'A', 'A'},   {kCaseUpper, false, '1', '1'},
        {kCaseUpper, true, '1', '!'},   {kCaseLower, true, 'A', 'a'},
        {kCaseLower, false, 'A', 'a'},  {kCaseLower, true, '1', '!'},
        {kCaseLower, true, 191, '?'},   {kCaseUpper, true, 186, ':'},
    };
    for (const auto& c : cases)
    {
        create();
        box.caseMode = c.caseMode;
        // Sets the held state directly instead of pressing shift, which would queue a key of its
        // own and use up the step.
        inputState.keyStates[os::kVkShift] = c.shift ? 1 : 0;
        changes.clear();
        type(c.key);
        EXPECT_EQ(text(), std::string(1, c.typed))
            << "mode " << c.caseMode << " shift " << c.shift << " key " << c.key;
        // The callback gets the character after case and shift were applied, not the key code.
        EXPECT_EQ(changes, std::vector<int>{uint8_t(c.typed)});
        EXPECT_EQ(box.changed, 1);
    }
}

TEST_F(TextBoxTest, RefusedCharactersStillReachTheChangeCallback)
{
    create(3);
    box.forbidden[uint8_t('b')] = 1;
    font.remove('c');
    typeText("ABC");
    EXPECT_EQ(text(), "a") << "b is forbidden, c has no glyph";
    EXPECT_EQ(changes, (std::vector<int>{'a', 'b', 'c'}));
    // d and e fill the last two places; f is refused but still reported.
    typeText("DEF");
    EXPECT_EQ(text(), "ade") << "full at three";
    EXPECT_EQ(changes.back(), 'f');
    EXPECT_EQ(box.length, 3);
    // The terminator sits behind the third character, so the buffer needs one byte more than the
    // maximum length.
    EXPECT_EQ(box.buffer[3], 0);

    // The space has no glyph but its width.
    create(3);
    type(' ');
    EXPECT_EQ(text(), " ");
}

TEST_F(TextBoxTest, EditingKeysMoveAndRemove)
{
    create();
    type(os::kVkBack);
    EXPECT_EQ(changes, std::vector<int>{8}) << "backspace at 0 changes nothing but is reported";
    EXPECT_EQ(box.changed, 1);
    typeText("ABCD");
    type(os::kVkLeft);
    type(os::kVkLeft);
    EXPECT_EQ(box.caret, 2);
    // From "abcd" with the caret at 2, backspace takes b and moves the caret to 1; delete then
    // takes c and leaves the caret there, so X lands between a and d.
    type(os::kVkBack);
    EXPECT_EQ(text(), "acd");
    EXPECT_EQ(box.caret, 1);
    type(os::kVkDelete);
    EXPECT_EQ(text(), "ad");
    type('X');
    EXPECT_EQ(text(), "axd");
    type(os::kVkRight);
    type(os::kVkRight);
    type(os::kVkDelete);
    EXPECT_EQ(text(), "axd") << "delete at the end";
    EXPECT_EQ(box.caret, 3);
    // Five presses from caret 3 show that it stops at 0.
    for (int i = 0; i < 5; ++i)
        type(os::kVkLeft);
    EXPECT_EQ(box.caret, 0);
    changes.clear();
    type(os::kVkReturn);
    EXPECT_EQ(enters, std::vector<std::string>{"axd"});
    EXPECT_EQ(box.entered, 1);
    EXPECT_EQ(changes, std::vector<int>{13});
    type(os::kVkF5);
    EXPECT_EQ(changes.back(), os::kVkF5);
    box.Update(0.004);
    EXPECT_EQ(box.entered, 0) << "the flags last one step";
    EXPECT_EQ(box.changed, 0);
}

TEST_F(TextBoxTest, OneKeyPerStepNewestFirst)
{
    create();
    press('A');
    press('B');
    box.Update(0.004);
    EXPECT_EQ(text(), "b");
    box.Update(0.004);
    EXPECT_EQ(text(), "ba");
    // Both keys are used up by now, so a third step adds nothing.
    box.Update(0.004);
    EXPECT_EQ(text(), "ba");
}

TEST_F(TextBoxTest, ScrollsToKeepTheCaretCellInside)
{
    create();
    typeText("ABCDEF"); // 36 pixels and the end caret of 6 fill the 42 exactly
    EXPECT_EQ(box.scroll, 0);
    type('G');
    // The caret now starts at 42 and is 6 wide: 48 - 42 = 6. With nine characters it is 54 + 6 -
    // 42 = 18.
    EXPECT_EQ(box.scroll, 6);
    typeText("HI");
    EXPECT_EQ(box.scroll, 18);
    EXPECT_EQ(box.MeasureToCaret(), 54);
    for (int i = 0; i < 9; ++i)
        type(os::kVkLeft);
    EXPECT_EQ(box.caret, 0);
    EXPECT_EQ(box.scroll, 0);
    for (int i = 0; i < 9; ++i)
        type(os::kVkRight);
    EXPECT_EQ(box.scroll, 18);
    type(os::kVkBack);
    EXPECT_EQ(box.scroll, 12) << "backspace scrolls back by the removed glyph";
}

TEST_F(TextBoxTest, FocusComesWithAClickReleasedInside)
{
    create();
    // A new box already has the focus, so it is taken away to test how a click brings it back.
    box.focus = 0;
    press('A');
    mouseAt(20, 20);
    box.Update(0.004);
    EXPECT_EQ(box.focus, 0) << "hovering is not a click";
    EXPECT_EQ(box.IsMouseOver(), 1);
    leftButton(true);
    box.Update(0.004);
    // The button goes up out here, which cancels the click; moving back in afterwards must not
    // complete it.
    mouseAt(200, 20);
    box.Update(0.004);
    leftButton(false);
    box.Update(0.004);
    mouseAt(20, 20);
    box.Update(0.004);
    EXPECT_EQ(box.focus, 0) << "pressed inside, released outside";

    leftButton(true);
    box.Update(0.004);
    EXPECT_EQ(box.focus, 0);
    leftButton(false);
    press('B'); // typed before the focus: the ring is emptied when the focus comes
    box.Update(0.004);
    EXPECT_EQ(box.focus, 1);
    EXPECT_EQ(box.focused, 1);
    EXPECT_EQ(focusCalls, std::vector<int>{1});
    EXPECT_EQ(box.caretOn, 1);
    EXPECT_EQ(box.IsMouseOver(), 0) << "a focused box is not offered the click";
    box.Update(0.004);
    EXPECT_EQ(box.focused, 0);
    EXPECT_EQ(text(), "");

    // A click elsewhere keeps the focus; disabling takes it away and ignores clicks.
    mouseAt(200, 20);
    leftButton(true);
    box.Update(0.004);
    leftButton(false);
    box.Update(0.004);
    EXPECT_EQ(box.focus, 1);
    box.disabled = 1;
    // Disabling takes effect on the focus in the next Update, not at the assignment.
    box.Update(0.004);
    EXPECT_EQ(box.focus, 0);
    mouseAt(20, 20);
    EXPECT_EQ(box.IsMouseOver(), 0);
    leftButton(true);
    box.Update(0.004);
    leftButton(false);
    box.Update(0.004);
    EXPECT_EQ(box.focus, 0);
    type('C');
    EXPECT_EQ(text(), "");
}

TEST_F(TextBoxTest, KeysTypedBeforeCreateAreNotTaken)
{
    press('A');
    press('B');
    create();
    // One key is taken per step, so two steps are needed to show that neither key survived Create.
    box.Update(0.004);
    box.Update(0.004);
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(changes.empty());
}

TEST_F(TextBoxTest, TheCaretGoesIntoThePresentTargetOnly)
{
    create();
    typeText("AB");
    ASSERT_EQ(box.caretOn, 1);
    box.Render(present->pixels, present->pitch, kFormat32);
    // The end caret: x 14 + 12 .. 14 + 17, rows 23..25; yellow at alpha 200 over black.
    for (int y = 23; y <= 25; ++y)
        for (int x = 26; x <= 31; ++x)
        {
            // 0xC7 is 199, which is 255 * 200 / 256 rounded down, in red and green.
            EXPECT_EQ(pixelAt(*present, x, y), 0xC7C700u) << x << "," << y;
            EXPECT_EQ(pixelAt(*frame, x, y), 0u) << x << "," << y;
        }
    EXPECT_EQ(pixelAt(*present, 26, 22), 0u);
    EXPECT_EQ(pixelAt(*frame, 10, 10), 0xFEFEFEu) << "the border is drawn into the image";
    EXPECT_EQ(pixelAt(*frame, 14, 18), 0xFFFFFFu) << "the text sits on the text rect's bottom";
    EXPECT_EQ(reported(), (Rect{10, 10, 59, 29}));

    // Unchanged: only the caret is reported again, and the box is not redrawn.
    screenGrid.Reset();
    uint8_t& probe = frame->pixels[12 * frame->pitch + 12 * 4]; // inside the box
    // A marker in the box's own image: redrawing the box would paint over it, so finding it intact
    // proves that the drawing was skipped.
    probe = 0x55;
    box.Render(present->pixels, present->pitch, kFormat32);
    EXPECT_EQ(reported(), (Rect{26, 23, 31, 25}));
    EXPECT_EQ(probe, 0x55);

    // The blink: off after the interval, no caret drawn.
    box.Update(0.25);
    box.Update(0.25);
    EXPECT_EQ(box.caretOn, 0);
    screenGrid.Reset();
    box.Render(present->pixels, present->pitch, kFormat32);
    EXPECT_FALSE(reported());
    box.blinkInterval = 0.0;
    box.Update(1.0); // an interval of 0 must not spin
    EXPECT_EQ(box.caretOn, 0);

    // Hidden: wiped once.
    box.visible = 0;
    screenGrid.Reset();
    box.Render(present->pixels, present->pitch, kFormat32);
    EXPECT_EQ(reported(), (Rect{10, 10, 59, 29}));
    EXPECT_EQ(pixelAt(*frame, 10, 10), 0u);
    // The grid is emptied again so that the second Render of the hidden box has to report for
    // itself, and it reports nothing.
    screenGrid.Reset();
    box.Render(present->pixels, present->pitch, kFormat32);
    EXPECT_FALSE(reported());
}

TEST_F(TextBoxTest, AMaskedBoxDrawsAndMeasuresOnlyTheMask)
{
    create();
    box.maskCharacter = '*';
    for (const char c : std::string("abc"))
        font.remove(c); // only the mask can draw
    // These letters are accepted without glyphs of their own, unlike in an unmasked box, because
    // only the mask character is drawn.
    typeText("ABC");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(box.MeasureToCaret(), 3 * TestFont::kAdvance);
    box.Render(present->pixels, present->pitch, kFormat32);
    for (int glyph = 0; glyph < 3; ++glyph)
        EXPECT_EQ(pixelAt(*frame, 14 + glyph * TestFont::kAdvance, 20), 0xFFFFFFu) << glyph;
    EXPECT_EQ(pixelAt(*frame, 14 + 3 * TestFont::kAdvance, 20), 0u);
}

TEST_F(TextBoxTest, HighBytesAreCharactersLikeAnyOther)
{
    font.add(0xE9);
    create(8);
    box.forbidden[0xFF] = 1;
    // All four bytes go in, though 0xFF is forbidden and 0x80 has no glyph: the tests that refuse
    // typed characters do not apply to SetText.
    box.SetText("\xE9t\xFF\x80");
    EXPECT_EQ(box.length, 4);
    EXPECT_EQ(box.caret, 4);
    // 0xFF and 0x80 have no glyph: they measure 0.
    EXPECT_EQ(box.MeasureToCaret(), 2 * TestFont::kAdvance);
    // Removes 0x80; two steps left put the caret behind 0xE9, the new a goes in there, and delete
    // takes the t.
    type(os::kVkBack);
    type(os::kVkLeft);
    type(os::kVkLeft);
    type('A');
    type(os::kVkDelete);
    type(os::kVkRight);
    box.Render(present->pixels, present->pitch, kFormat32);
    // The literal is split because a hex escape would swallow the a that follows as another digit.
    EXPECT_EQ(text(), "\xE9"
                      "a\xFF");
    EXPECT_EQ(pixelAt(*frame, 14, 20), 0xFFFFFFu) << "the glyph of 0xE9";
}

TEST_F(TextBoxTest, SetTextKeepsTheMaximumAndNegativeLengthsTakeNothing)
{
    create(5);
    box.SetText("abcdefgh");
    EXPECT_EQ(text(), "abcde");
    EXPECT_EQ(box.caret, 5);
    box.ClearText();
    EXPECT_EQ(box.length, 0);
    EXPECT_EQ(box.buffer[0], 0);
    box.SetText(nullptr);
    EXPECT_EQ(box.length, 0);

    create(-7);
    EXPECT_EQ(box.maximumLength, 0);
    // A maximum of 0 still gets a buffer, so there is room for the terminator and the box works as
    // an empty one.
    ASSERT_NE(box.buffer, nullptr);
    type('A');
    box.SetText("xyz");
    EXPECT_EQ(text(), "");
    // Refused for lack of room, yet reported like any other key.
    EXPECT_EQ(changes.back(), 'a');

    TextBox reset;
    reset.SetText("abc"); // no buffer yet: nothing happens
    EXPECT_EQ(reset.length, 0);
}
