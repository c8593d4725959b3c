#include "engine/listbox.h"

#include "tests/engine/widgettest.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const PixelFormat kFormat32 = widgetFormat32();
constexpr uint32_t kBackdrop = 0x102030;

std::vector<int32_t> selections;

void recordSelection(int32_t index)
{
    selections.push_back(index);
}

// A list on 10,10 - 109,114 with rows of 10 pixels: the text rect is 14..87 x 14..110, ten
// lines fit, the arrows are 93..109 x 10..26 and 98..114 and the track runs from 41 to 83.
class ListBoxTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        selections.clear();
        frame = filledImage(kFormat32, 200, 200, kBackdrop);
        present = filledImage(kFormat32, 200, 200, kBackdrop);
    }
    void TearDown() override
    {
        list.Destroy();
        WidgetTest::TearDown();
    }

    void create(int32_t capacity = 100, int32_t withScrollBar = 1)
    {
        list.Create(frame.get(), nullptr, &screenGrid, &font.font, capacity, '1', withScrollBar, 10,
                    10, 109, 114);
        list.SetLineHeight(10);
        list.scrollSound = RecordedSounds::kFirst;
        list.selectSound = RecordedSounds::kSecond;
    }
    void makeSelectable()
    {
        list.SetHighlightRamp(kFormat32, 0x4B4B00, 0xFFFF00, 0.6);
        list.selectable = 1;
        list.selectCallback = recordSelection;
    }
    void addLines(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            list.Printf("line %d", int(i));
    }
    void step() { list.Update(0.004); }
    void click(int x, int y) { clickOn(list, x, y); }
    // A glyph starts on this row at the text rect's left edge, and the row above is the gap
    // between two lines.
    void expectLineDrawnAt(int32_t top)
    {
        EXPECT_NE(pixelAt(*frame, 14, top), 0u) << top;
        EXPECT_EQ(pixelAt(*frame, 14, top - 1), 0u) << top;
    }

    RecordedSounds sounds;
    TestFont font{kFormat32};
    std::unique_ptr<OwnedImage> frame;
    std::unique_ptr<OwnedImage> present;
    ListBox list;
};

} // namespace

TEST_F(ListBoxTest, LinesAreLaidOutByHowManyThereAreAndHowFarTheListIsScrolled)
{
    create();
    ASSERT_EQ(list.fit, 10);
    const struct
    {
        int32_t lines;
        bool upArrow;
        bool toTop;
        int32_t firstShown;
        int32_t line;     // a line whose top is checked
        int32_t top;      // its top
        int32_t thumbTop; // the thumb rect's first row
    } cases[] = {
        {3, false, false, 0, 2, 14, 30},   // oldest at the top
        {3, false, false, 0, 0, 34, 30},   // newest third from the top
        {30, false, false, 0, 0, 103, 72}, // the newest line on the bottom edge
        {30, false, false, 0, 9, 13, 72},
        {30, true, false, 1, 1, 103, 70},  // one older line shown
        {30, false, true, 20, 29, 14, 30}, // the oldest lines from the top
        {30, false, true, 20, 20, 104, 30},
    };
    for (const auto& c : cases)
    {
        list.Clear();
        addLines(c.lines);
        if (c.upArrow)
            click(100, 18);
        if (c.toTop)
            list.ScrollToTop();
        EXPECT_EQ(list.firstShown, c.firstShown) << c.lines;
        EXPECT_EQ(list.LineTop(c.line), c.top) << c.lines << " line " << c.line;
        EXPECT_EQ(list.thumbRect.top, c.thumbTop) << c.lines;
        list.Render(present->pixels, present->pitch, present->format);
        if (c.top >= 14)
            expectLineDrawnAt(c.top);
    }
    // With fewer lines than fit the list stays at its newest line.
    list.Clear();
    addLines(4);
    list.ScrollToTop();
    EXPECT_EQ(list.firstShown, 0);
}

TEST_F(ListBoxTest, TheArrowsScrollOneLineAndAlwaysSound)
{
    create();
    addLines(30);
    sounds.take();
    click(100, 106); // down at the newest line: nothing to scroll
    EXPECT_EQ(list.firstShown, 0);
    EXPECT_EQ(sounds.take(), std::vector<std::string>{"first"});
    click(100, 18);
    click(100, 18);
    EXPECT_EQ(list.firstShown, 2);
    click(100, 106);
    EXPECT_EQ(list.firstShown, 1);
    EXPECT_EQ(sounds.take().size(), 3u);
    // Holding the button down only presses the arrow; the release acts.
    mouseAt(100, 18);
    leftButton(true);
    step();
    EXPECT_EQ(list.upState, BUTTON_PRESSED);
    EXPECT_EQ(list.firstShown, 1);
    EXPECT_EQ(list.IsMouseOver(), 1);
}

TEST_F(ListBoxTest, DraggingTheThumbReachesBothEnds)
{
    create();
    addLines(30);
    sounds.take();
    mouseAt(100, 83);
    leftButton(true);
    step();
    ASSERT_EQ(list.thumbState, BUTTON_PRESSED);
    EXPECT_EQ(sounds.take(), std::vector<std::string>{"first"});
    const struct
    {
        int mouseY;
        int32_t firstShown;
    } drags[] = {{0, 20}, {62, 10}, {200, 0}, {41, 20}, {83, 0}};
    for (const auto& d : drags)
    {
        mouseAt(100, d.mouseY);
        step();
        EXPECT_EQ(list.firstShown, d.firstShown) << d.mouseY;
    }
    mouseAt(100, 41);
    step();
    leftButton(false);
    step();
    EXPECT_EQ(list.firstShown, 20);
    EXPECT_EQ(list.thumbState, BUTTON_HOVER); // released on the thumb
    EXPECT_EQ(list.thumbRect.top, 30);
}

TEST_F(ListBoxTest, AFullListDropsItsOldestLineAndTheSelectionFollowsItsText)
{
    create(5);
    makeSelectable();
    for (const char* text : {"a", "b", "c", "d", "e"})
        list.Printf("%s", text);
    list.SelectLine(2);
    ASSERT_STREQ(list.lines[list.selected], "^1c");
    list.Printf("%s", "f");
    EXPECT_EQ(list.count, 5);
    EXPECT_STREQ(list.lines[4], "^1b");
    EXPECT_EQ(list.selected, 3);
    EXPECT_STREQ(list.lines[list.selected], "^1c");
    // The oldest line's selection goes past the end: nothing is highlighted, nothing breaks.
    list.SelectLine(4);
    list.Printf("%s", "g");
    EXPECT_EQ(list.selected, 5);
    list.Render(present->pixels, present->pitch, present->format);
    // Selecting clamps to the lines present.
    list.SelectLine(99);
    EXPECT_EQ(list.selected, 4);
    list.Clear();
    list.SelectLine(0);
    EXPECT_EQ(list.selected, -1);
}

TEST_F(ListBoxTest, AColourSwitchedInALineCarriesOverTheWrapAndIntoTheNextLine)
{
    // A text rect 20 pixels wide: each two-letter word takes a line of its own.
    list.Create(frame.get(), nullptr, &screenGrid, &font.font, 10, '1', 0, 10, 10, 37, 100);
    const std::string text = "aa ^4bb cc";
    list.AddWrappedText(text.c_str(), int32_t(text.size()));
    list.Printf("%s", "dd");
    ASSERT_EQ(list.count, 4);
    EXPECT_STREQ(list.lines[3], "^1aa");
    EXPECT_STREQ(list.lines[2], "^1^4bb");
    EXPECT_STREQ(list.lines[1], "^4cc");
    EXPECT_STREQ(list.lines[0], "^4dd");
    EXPECT_EQ(font.font.colourCodesOn, 0); // restored after the wrap
}

TEST_F(ListBoxTest, ALineIsSelectedOnlyByAPressAndAReleaseOnIt)
{
    create();
    makeSelectable();
    addLines(3); // line 1 covers rows 24..33
    sounds.take();
    mouseAt(20, 26);
    leftButton(true);
    step();
    mouseAt(150, 26); // out of the list
    step();
    leftButton(false);
    step();
    mouseAt(20, 26);
    step();
    EXPECT_EQ(list.selected, -1);
    EXPECT_TRUE(selections.empty());
    EXPECT_TRUE(sounds.take().empty());

    click(20, 26);
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(list.selectedNow, 1);
    EXPECT_EQ(selections, std::vector<int32_t>{1});
    EXPECT_EQ(sounds.take(), std::vector<std::string>{"second"});
    step();
    EXPECT_EQ(list.selectedNow, 0);
    // The band of a line is its own rows, in both layouts.
    const struct
    {
        int32_t lines;
        int mouseY;
        int32_t line;
    } bands[] = {{3, 14, 2},   {3, 23, 2},   {3, 24, 1},   {3, 44, -1},
                 {30, 103, 0}, {30, 102, 1}, {30, 112, 0}, {30, 113, -1}};
    for (const auto& b : bands)
    {
        list.Clear();
        addLines(b.lines);
        mouseAt(20, b.mouseY);
        EXPECT_EQ(list.LineAtMouse(b.mouseY), b.line) << b.lines << " at " << b.mouseY;
    }
}

TEST_F(ListBoxTest, TheHighlightIsABlendedBarUnderTheSelectedLine)
{
    create();
    makeSelectable();
    addLines(3);
    list.SelectLine(1); // rows 24..33
    list.Render(present->pixels, present->pitch, present->format);
    // Between the glyphs the bar blends ramp entry 128 (0, 255, 255) at 100 over the backdrop.
    EXPECT_EQ(pixelAt(*present, 60, 30), 0x097780u);
    EXPECT_EQ(pixelAt(*present, 60, 24), 0x097780u);
    EXPECT_EQ(pixelAt(*present, 60, 33), 0x097780u);
    EXPECT_EQ(pixelAt(*present, 60, 23), kBackdrop);
    EXPECT_EQ(pixelAt(*present, 60, 34), kBackdrop);
}

TEST_F(ListBoxTest, ALockedListIgnoresTheMouseAndDrawsNoOverlay)
{
    create();
    makeSelectable();
    addLines(30);
    list.locked = 1;
    click(100, 18);
    click(100, 83);
    click(20, 100);
    EXPECT_EQ(list.firstShown, 0);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.IsMouseOver(), 0);
    list.Render(present->pixels, present->pitch, present->format);
    EXPECT_EQ(pixelAt(*present, 100, 18), kBackdrop);
    list.locked = 0;
    list.Render(present->pixels, present->pitch, present->format);
    EXPECT_NE(pixelAt(*present, 100, 18), kBackdrop);
}

TEST_F(ListBoxTest, AListWithoutTargetBorderOrFillDrawsOnlyItsText)
{
    list.Create(nullptr, nullptr, &screenGrid, &font.font, 10, '1', 0, 10, 10, 109, 114);
    list.border = list.fill = WidgetColour{};
    list.Printf("%s", "hello");
    list.Render(present->pixels, present->pitch, present->format);
    EXPECT_NE(pixelAt(*present, 14, 14), kBackdrop);
    EXPECT_EQ(pixelAt(*present, 10, 10), kBackdrop); // no border
    EXPECT_EQ(pixelAt(*present, 60, 60), kBackdrop); // no fill
    ASSERT_TRUE(reported().has_value());
    EXPECT_EQ(reported()->top, 14);
}

TEST_F(ListBoxTest, OutOfRangeSizesAndTextsFinishSafely)
{
    // A font without glyphs has rows of height 0: they count as 1.
    TestFont empty(kFormat32, 1, 0);
    empty.font.lineHeight = 0;
    list.Create(frame.get(), nullptr, &screenGrid, &empty.font, 10, '1', 1, 10, 10, 109, 114);
    EXPECT_EQ(list.fit, 100);
    list.Printf("%s", "x");
    mouseAt(20, 60);
    EXPECT_EQ(list.LineAtMouse(60), -1);
    list.Render(present->pixels, present->pitch, present->format);

    // Ramp steps that would never end: none of 0 or less rotates, a tiny one finishes.
    create();
    makeSelectable();
    const PaletteBlock before = list.highlightRamp;
    for (const double rampStep : {0.0, -1.0})
    {
        list.rampStep = rampStep;
        list.Update(1000.0);
        EXPECT_EQ(std::memcmp(list.highlightRamp.paletteEntries, before.paletteEntries, 1024), 0);
    }
    list.rampStep = 1e-300;
    list.Update(1000.0);
    const PaletteBlock turned = list.highlightRamp;
    list.rampStep = 1.0;
    list.rampTime = 0.0;
    list.Update(3.5); // three places: entry i takes entry i + 3
    EXPECT_EQ(
        std::memcmp(list.highlightRamp.paletteEntries, turned.paletteEntries + 3 * 4, 1024 - 3 * 4),
        0);
    EXPECT_EQ(list.rampTime, 0.5);

    // A list too short for its track: the thumb cannot be dragged and is not drawn.
    list.Create(frame.get(), nullptr, &screenGrid, &font.font, 10, '1', 1, 0, 0, 60, 39);
    ASSERT_LE(list.trackLength, 0);
    addLines(20);
    mouseAt(list.thumbRect.left + 1, list.thumbRect.bottom);
    leftButton(true);
    step();
    EXPECT_NE(list.thumbState, BUTTON_PRESSED);
    leftButton(false);
    list.Render(present->pixels, present->pitch, present->format);

    // A list that keeps no line.
    for (const int32_t capacity : {0, -3})
    {
        list.Create(frame.get(), nullptr, &screenGrid, &font.font, capacity, '1', 1, 10, 10, 109,
                    114);
        list.Printf("%s", "dropped");
        list.AddLine("dropped", 7);
        list.ScrollToTop();
        list.SelectLine(0);
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.selected, -1);
        list.Render(present->pixels, present->pitch, present->format);
    }

    // Lines end where the line buffer does; formatted text where the format buffer does.
    create(200);
    const std::string longText(3000, 'x');
    list.AddLine(longText.c_str(), int32_t(longText.size()));
    EXPECT_EQ(std::strlen(list.lines[0]), 2u + 1023u);
    list.Clear();
    list.Printf("%s", longText.c_str());
    size_t characters = 0;
    for (int32_t i = 0; i < list.count; ++i)
        characters += std::strlen(list.lines[i]) - 2;
    EXPECT_EQ(characters, 1023u);
    // Text given as an argument is never read as a format.
    list.Clear();
    list.Printf("%s", "100%d%s");
    EXPECT_STREQ(list.lines[0], "^1100%d%s");
}
