/*
 * Tests for the button, panel, bevel and image button widgets. They set up a widget, usually over
 * a small in-memory image, run an Update, Draw or Render, and compare state, pixels or the
 * reported rectangle with values worked out by hand. The button tests share a fixture and
 * file-scope counters, which the plain-function callbacks write and SetUp clears. Rectangles
 * include their right and bottom edges, so 100 to 159 is 60 pixels wide.
 */
#include "engine/button.h"

#include "tests/engine/widgettest.h"

#include <set>
#include <string>
#include <utility>

namespace {

const PixelFormat kFormat32 = widgetFormat32();

int clicks = 0;
// -99 is no index a test expects, so a click that fails to reach the callback cannot pass as hot
// index 0.
int lastHotIndex = -99;
int hovers = 0;
Button* hideOnClick = nullptr;

void countClick(int32_t hotIndex)
{
    ++clicks;
    lastHotIndex = hotIndex;
    // This changes the state while Button::Update is still handling the click. The table row that
    // uses it expects the button to stay hidden, so Update must not write its own state over the
    // callback's.
    if (hideOnClick)
        hideOnClick->state = BUTTON_HIDDEN;
}

void countHover()
{
    ++hovers;
}

class ButtonTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // Globals outlive a test, so old counts and a pointer to a destroyed local button would
        // otherwise carry over into the next one.
        clicks = hovers = 0;
        lastHotIndex = -99;
        hideOnClick = nullptr;
    }
};

} // namespace

// Each row gives a fresh button one Update from a chosen state. A click needs the release to come
// while the pressed button is under the mouse: pressed, inside and up gives hover and one click,
// while pressed, outside and up gives normal and none.
TEST_F(ButtonTest, UpdateRunsTheMouseCycle)
{
    const struct
    {
        const char* name;
        bool inside;
        bool leftDown;
        ButtonState before;
        bool disabled;
        bool hidesItself;
        ButtonState after;
        int clicks;
        int hovers;
    } cases[] = {
        {"outside", false, false, BUTTON_HOVER, false, false, BUTTON_NORMAL, 0, 0},
        {"outside released while pressed", false, false, BUTTON_PRESSED, false, false,
         BUTTON_NORMAL, 0, 0},
        {"entering", true, false, BUTTON_NORMAL, false, false, BUTTON_HOVER, 0, 1},
        {"staying", true, false, BUTTON_HOVER, false, false, BUTTON_HOVER, 0, 0},
        {"pressed outside and dragged in", true, true, BUTTON_NORMAL, false, false, BUTTON_PRESSED,
         0, 0},
        {"held", true, true, BUTTON_PRESSED, false, false, BUTTON_PRESSED, 0, 0},
        {"released over it", true, false, BUTTON_PRESSED, false, false, BUTTON_HOVER, 1, 0},
        {"disabled under the mouse", true, false, BUTTON_PRESSED, true, false, BUTTON_NORMAL, 0, 0},
        {"disabled held", true, true, BUTTON_NORMAL, true, false, BUTTON_NORMAL, 0, 0},
        {"hidden by its callback", true, false, BUTTON_PRESSED, false, true, BUTTON_HIDDEN, 1, 0},
    };
    for (const auto& c : cases)
    {
        Button button;
        button.Create(nullptr, nullptr, nullptr, "Go", '1', 0, 0, countClick, 100, 50, 159, 69);
        button.hoverCallback = countHover;
        button.state = c.before;
        button.disabled = c.disabled;
        hideOnClick = c.hidesItself ? &button : nullptr;
        clicks = hovers = 0;
        mouseAt(c.inside ? 130 : 10, c.inside ? 60 : 10);
        leftButton(c.leftDown);
        button.Update();
        EXPECT_EQ(button.state, c.after) << c.name;
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(button.clicked, c.clicks) << c.name;
        EXPECT_EQ(hovers, c.hovers) << c.name;
        EXPECT_EQ(button.hovered, c.hovers) << c.name;
        if (c.clicks)
        {
            // With no extra rects the button's own rect has index 0. Rows without a click skip
            // this, since lastHotIndex may still hold an earlier row's value.
            EXPECT_EQ(lastHotIndex, 0) << c.name;
        }
    }
}

// An extra rect reports its slot number, and the button's own rect reports the number of extra
// rects. With three extras, (210, 205) lies in slot 1 and gives 1, while (130, 60) lies in the
// button itself and gives 3.
TEST_F(ButtonTest, ClickReportsWhichHotRectHeldTheMouse)
{
    Button button;
    button.Create(nullptr, nullptr, nullptr, "", '1', 0, 0, countClick, 100, 50, 159, 69);
    button.extraCount = 3;
    button.extraRects[0] = {0, 0, 9, 9};
    button.extraRects[1] = {200, 200, 219, 209};
    button.extraRects[2] = {300, 0, 309, 9};
    const struct
    {
        int x, y;
        int hotIndex;
    } cases[] = {{130, 60, 3}, {210, 205, 1}, {5, 5, 0}, {309, 9, 2}};
    for (const auto& c : cases)
    {
        mouseAt(c.x, c.y);
        // A click takes two updates, one that sees the mouse button down over the rect and one
        // that sees it up again. Neighbouring rows expect different indices, so a missed click
        // would leave the old value and fail.
        leftButton(true);
        button.Update();
        leftButton(false);
        button.Update();
        EXPECT_EQ(lastHotIndex, c.hotIndex) << c.x << "," << c.y;
    }
    // A count beyond the ten slots reads all ten and nothing past them.
    button.extraCount = 1000;
    mouseAt(130, 60);
    leftButton(true);
    button.Update();
    leftButton(false);
    button.Update();
    // None of the ten slots holds (130, 60), so the index is that of the button's own rect, which
    // is the limited count and not 1000.
    EXPECT_EQ(lastHotIndex, kMaxExtraHotRects);
    // A negative count acts as zero: the mouse has not moved, and the button's own rect is index 0
    // again.
    button.extraCount = -4;
    leftButton(true);
    button.Update();
    leftButton(false);
    button.Update();
    EXPECT_EQ(lastHotIndex, 0);
}

TEST(ShadeColor, ComputesInDoublesLeftToRight)
{
    Button button;
    button.Create(nullptr, nullptr, nullptr, "", '1', 0, 0, nullptr, 0, 0, 9, 9);
    const int expected[kShadeCount] = {160, 255, 125, 75, 200, 225, 170};
    for (int i = 0; i < kShadeCount; ++i)
        EXPECT_EQ(button.shades[i], (WidgetColour{uint8_t(expected[i]), uint8_t(expected[i]),
                                                  uint8_t(expected[i]), 255}))
            << "shade " << i;

    // Where the double form falls just short of the integer c x n / 255.
    const struct
    {
        uint8_t channel;
        int number;
        uint8_t shade;
    } cases[] = {{153, 125, 74}, {69, 170, 45}, {81, 170, 53},  {93, 170, 61},
                 {85, 225, 74},  {0, 200, 0},   {200, 255, 200}};
    for (const auto& c : cases)
    {
        WidgetColour out;
        // For 153 and 125 the integer form gives 19125 / 255 = 75 exactly, but in doubles the
        // product lands just under 75 and truncation leaves 74. Integer arithmetic or rounding to
        // nearest would fail here. Alpha 77 must pass through unscaled.
        shadeColor(out, c.channel, 0, c.channel, 77, c.number / 255.0);
        EXPECT_EQ(out, (WidgetColour{c.shade, 0, c.shade, 77}))
            << int(c.channel) << " x " << c.number;
    }
    WidgetColour bright;
    // 200 x 2 is 400 and is held at 255 instead of wrapping to 144, 10 doubles to 20, and alpha
    // stays 1.
    shadeColor(bright, 200, 10, 0, 1, 2.0);
    EXPECT_EQ(bright, (WidgetColour{255, 20, 0, 1})) << "clamped at 255";
}

namespace {

// The pixels of a tab-shaped panel (or a plain one) that lie on its outline: inside the
// shape with a neighbour, diagonals included, outside it.
std::set<std::pair<int, int>> outlineOf(const Panel& panel)
{
    const auto inShape = [&](int x, int y)
    {
        const Rect& r = panel.rect;
        if (x < r.left || x > r.right || y < r.top || y > r.bottom)
            return false;
        if (!panel.HasTab())
            return true;
        const Rect& t = panel.tabRect;
        return y > t.bottom || (x >= t.left && x <= t.right);
    };
    std::set<std::pair<int, int>> outline;
    for (int y = -1; y <= 40; ++y)
        for (int x = -1; x <= 40; ++x)
        {
            if (!inShape(x, y))
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!inShape(x + dx, y + dy))
                        outline.insert({x, y});
        }
    return outline;
}

// The rects are filled in by hand and must agree with the position and sizes: width 16 from x 2
// ends at 17, and a tab at 5 of width 6 spans x 7 to 12. A tab width of 0 gives an inverted rect;
// outlineOf asks HasTab before reading it.
Panel tabPanel(Image* target, int tabX, int tabWidth, int tabHeight)
{
    Panel panel;
    panel.target = target;
    panel.x = 2;
    panel.y = 3;
    panel.width = 16;
    panel.height = 10;
    panel.rect = {2, 3, 17, 12};
    panel.visible = 1;
    panel.border = {255, 255, 255, 128};
    panel.tabX = tabX;
    panel.tabWidth = tabWidth;
    panel.tabHeight = tabHeight;
    panel.tabRect = {2 + tabX, 3, 2 + tabX + tabWidth - 1, 3 + tabHeight - 1};
    return panel;
}

} // namespace

// The expected outline comes from the shape alone, not from the way Draw walks its edges, so a
// corner or tab joint that is blended twice shows as 191 and a gap as 0.
TEST(Panel, BlendsEveryOutlinePixelOnce)
{
    // On black, one blend at alpha 128 gives 127 in each channel; a second would give 191.
    const uint32_t once = 0x7F7F7F;
    const struct
    {
        const char* name;
        int tabX, tabWidth, tabHeight;
    } cases[] = {
        {"no tab", 0, 0, 0},
        {"tab in the middle", 5, 6, 4},
        {"tab at x 0", 0, 6, 4},
        {"full-width tab", 0, 16, 4},
        {"tab at the right end", 10, 6, 3},
        {"tab height only", 3, 0, 4},
    };
    for (const auto& c : cases)
    {
        auto image = filledImage(kFormat32, 24, 16, 0);
        const Panel panel = tabPanel(image.get(), c.tabX, c.tabWidth, c.tabHeight);
        panel.Draw();
        const auto outline = outlineOf(panel);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                EXPECT_EQ(pixelAt(*image, x, y), outline.count({x, y}) ? once : 0u)
                    << c.name << " at " << x << "," << y;
    }
}

TEST(Panel, FillsOnlyItsShapeAndRestoresFromTheBackground)
{
    auto background = filledImage(kFormat32, 24, 16, 0x102030);
    auto image = filledImage(kFormat32, 24, 16, 0xFFFFFF);
    Panel panel = tabPanel(image.get(), 5, 6, 4);
    panel.background = background.get();
    panel.border.alpha = 0;
    panel.fill = {0, 0, 0, 255};
    panel.Draw();
    const auto inShape = [&](int x, int y)
    { return x >= 2 && x <= 17 && y >= 3 && y <= 12 && (y > 6 || (x >= 7 && x <= 12)); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(pixelAt(*image, x, y), inShape(x, y) ? 0u : 0xFFFFFFu) << x << "," << y;

    // Hidden but erasing: the shape comes back from the background and nothing else is drawn.
    panel.visible = 0;
    panel.erase = 1;
    panel.border.alpha = 255;
    panel.Draw();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(pixelAt(*image, x, y), inShape(x, y) ? 0x102030u : 0xFFFFFFu)
                << x << "," << y;

    // Hidden without erase, or without a target: nothing at all.
    auto untouched = filledImage(kFormat32, 24, 16, 0xABCDEF);
    panel.target = untouched.get();
    panel.erase = 0;
    panel.Draw();
    panel.target = nullptr;
    panel.visible = panel.erase = 1;
    panel.Draw();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(pixelAt(*untouched, x, y), 0xABCDEFu);

    // A panel reaching past its image restores only what lies inside.
    Panel wide = tabPanel(image.get(), 0, 0, 0);
    wide.background = background.get();
    wide.rect = {-5, -5, 40, 40};
    wide.visible = 0;
    wide.erase = 1;
    wide.Draw();
    // This corner lay outside the tabbed shape and was still white, so the background colour can
    // have come only from this last Draw.
    EXPECT_EQ(pixelAt(*image, 23, 15), 0x102030u);
}

TEST_F(ButtonTest, RendersIntoItsImageOnlyOnChange)
{
    TestFont font(kFormat32);
    auto frame = filledImage(kFormat32, 200, 100, 0);
    Button button;
    button.Create(frame.get(), nullptr, &font.font, "OK", '1', 0, 0, nullptr, 10, 10, 69, 29);
    // One pixel's worth of memory is enough because a button with a target image must not write
    // here; the bytes are checked at the end.
    uint8_t present[4] = {};
    button.Render(present, 4, kFormat32);
    EXPECT_EQ(reported(), (Rect{10, 10, 69, 29}));
    EXPECT_NE(pixelAt(*frame, 10, 10), 0u) << "the bevel is drawn into the target image";

    for (int frameNumber = 0; frameNumber < 3; ++frameNumber)
    {
        screenGrid.Reset();
        button.Render(present, 4, kFormat32);
        EXPECT_FALSE(reported()) << "unchanged button, frame " << frameNumber;
    }
    // A new label leaves the state as it was, so SetLabel itself has to make the button count as
    // undrawn; it does so through lastDrawn, which LabelsAreCutAtNinetyNineCharacters checks.
    button.SetLabel("Cancel");
    screenGrid.Reset();
    button.Render(present, 4, kFormat32);
    EXPECT_EQ(reported(), (Rect{10, 10, 69, 29}));
    screenGrid.Reset();
    button.Render(present, 4, kFormat32);
    EXPECT_FALSE(reported());

    // Hidden: wiped once, then left alone.
    button.state = BUTTON_HIDDEN;
    screenGrid.Reset();
    button.Render(present, 4, kFormat32);
    EXPECT_TRUE(reported());
    for (int y = 10; y <= 29; ++y)
        for (int x = 10; x <= 69; ++x)
            ASSERT_EQ(pixelAt(*frame, x, y), 0u) << x << "," << y;
    screenGrid.Reset();
    button.Render(present, 4, kFormat32);
    EXPECT_FALSE(reported());
    for (const uint8_t byte : present)
        EXPECT_EQ(byte, 0) << "a button with a target image never draws into the present target";
}

TEST_F(ButtonTest, WithoutATargetImageDrawsEveryFrame)
{
    TestFont font(kFormat32);
    auto present = filledImage(kFormat32, 100, 40, 0);
    Button button;
    button.Create(nullptr, nullptr, &font.font, "", '1', 0, 0, nullptr, 0, 0, 19, 9);
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber)
    {
        // Wiping the pixels between frames proves that the second Render drew them again; what the
        // first left behind would otherwise satisfy the check.
        std::memset(present->pixels, 0, size_t(present->pitch) * 40);
        screenGrid.Reset();
        button.Render(present->pixels, present->pitch, kFormat32);
        EXPECT_EQ(reported(), (Rect{0, 0, 19, 9}));
        EXPECT_NE(pixelAt(*present, 0, 0), 0u);
    }
}

TEST_F(ButtonTest, ATextOnlyButtonShowsItsLabelAndCanBeDimmed)
{
    TestFont font(kFormat32);
    PaletteBlock red;
    uint8_t redRamp[1024] = {};
    for (int i = 0; i < 256; ++i)
        redRamp[i * 4] = uint8_t(i);
    convertPaletteBlock(kFormat32, redRamp, red);
    font.font.codePalettes[uint8_t('2')] = &red;
    const auto drawn = [&](bool dimmed, char code = '1')
    {
        auto frame = filledImage(kFormat32, 40, 20, 0);
        Button button;
        button.Create(frame.get(), nullptr, &font.font, "A", code, 0, 0, nullptr, 0, 0, 39, 19);
        // ComputeShades derives the bevel colours from base, so it must run after the alpha
        // change. With alpha 0 the face and bevel add nothing, and the label is all that shows on
        // the black frame.
        button.base.alpha = 0;
        button.ComputeShades();
        button.dimmed = dimmed;
        button.Redraw();
        return frame;
    };
    const auto plain = drawn(false);
    // The label: one glyph centred on x 20 (half its advance of 6 left of it), its top at
    // 10 - 7 / 2 = 7.
    std::set<std::pair<int, int>> label;
    for (int y = 7; y < 7 + TestFont::kGlyphHeight; ++y)
        for (int x = 17; x < 17 + TestFont::kGlyphWidth; ++x)
            label.insert({x, y});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(pixelAt(*plain, x, y), label.count({x, y}) ? 0xFFFFFFu : 0u) << x << "," << y;
    const auto dim = drawn(true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(pixelAt(*dim, x, y), label.count({x, y}) ? 0x7F7F7Fu : 0u) << x << "," << y;
    // The label code picks the font's palette of that code.
    const auto coded = drawn(false, '2');
    EXPECT_EQ(pixelAt(*coded, 17, 7), 0xFF0000u);
}

TEST_F(ButtonTest, LabelsAreCutAtNinetyNineCharacters)
{
    const std::string longText(300, 'x');
    Button button;
    button.Create(nullptr, nullptr, nullptr, longText.c_str(), '1', 0, 0, nullptr, 0, 0, 9, 9);
    EXPECT_EQ(std::string(button.label), longText.substr(0, 99));
    button.SetLabel(longText.c_str());
    EXPECT_EQ(std::string(button.label), longText.substr(0, 99));
    EXPECT_EQ(button.lastDrawn, BUTTON_HIDDEN);
    button.SetLabel(nullptr);
    EXPECT_STREQ(button.label, "");
}

TEST_F(ButtonTest, RedrawsOnlyOnTheBackBufferPath)
{
    auto frame = filledImage(kFormat32, 20, 20, 0);
    Button button;
    button.Create(frame.get(), nullptr, nullptr, "", '1', 0, 0, nullptr, 0, 0, 9, 9);
    // The mode that must not draw comes first, while the frame is still black; after a successful
    // Redraw the zero check could not tell the two apart.
    shellState.displayMode = 1;
    button.Redraw();
    EXPECT_EQ(pixelAt(*frame, 0, 0), 0u);
    shellState.displayMode = 2;
    button.Redraw();
    EXPECT_NE(pixelAt(*frame, 0, 0), 0u);
}

TEST(Bevel, LightsTheTopLeftAndShadesTheBottomRight)
{
    auto image = filledImage(kFormat32, 8, 8, 0);
    const WidgetColour face{50, 50, 50, 255}, left{100, 100, 100, 255}, top{150, 150, 150, 255},
        right{200, 200, 200, 255}, bottom{250, 250, 250, 255};
    drawBevel(Rect{1, 1, 6, 6}, face, left, top, right, bottom, image->pixels, image->pitch,
              kFormat32);
    // A digit is a colour's level: 1 is the face at 50, then 2 left, 3 top, 4 right and 5 bottom
    // at 250. The edges are two pixels thick. Of the corner pixels, the top edge owns the top
    // left, the right edge the top right, the left edge the bottom left and the bottom edge the
    // bottom right.
    const char* rows[] = {
        "........", //
        ".333334.", //
        ".233344.", //
        ".221144.", //
        ".221144.", //
        ".225554.", //
        ".255555.", //
        "........", //
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // One blend over black at alpha 255: floor(c x 255 / 256).
            const uint32_t level = rows[y][x] == '.' ? 0u : uint32_t(rows[y][x] - '0');
            // Digit 3 is 150, and 150 x 255 / 256 truncates to 149, which the last factor copies
            // into all three channels. The division has to come before that factor.
            EXPECT_EQ(pixelAt(*image, x, y), level * 50 * 255 / 256 * 0x010101u) << x << "," << y;
        }
}

namespace {

// A 32-bit 6 x 4 picture with an 8-bit mask: the left half opaque, the right half clear.
struct MaskedPicture
{
    OwnedImage picture;
    OwnedImage mask;

    MaskedPicture(int maskWidth, int maskHeight)
    {
        picture.Create(&kFormat32, 6, 4);
        mask.Create(nullptr, maskWidth, maskHeight);
        for (int y = 0; y < maskHeight; ++y)
            for (int x = 0; x < maskWidth; ++x)
                mask.pixels[y * mask.pitch + x] = x < 3 ? 255 : 0;
        std::memset(picture.pixels, 0x40, size_t(picture.pitch) * 4);
        picture.SetMask(&mask, 0, 0);
        picture.xOffset = 1;
        picture.yOffset = 1;
        picture.hotspotX = 3;
        picture.hotspotY = 2;
    }
};

} // namespace

TEST(ImageButton, HitsOpaquePixelsAndExtraRects)
{
    // Placed at 10 + 1 - 3 = 8, 20 + 1 - 2 = 19: columns 8..13, rows 19..22; opaque 8..10.
    MaskedPicture art(6, 4);
    ImageButton button;
    button.x = 10;
    button.y = 20;
    button.images[0] = &art.picture;
    // The points sit on both sides of the borders: 10 is the last opaque column and 11 the first
    // clear one, while x 7 and 14 and y 18 and 23 lie just outside the picture.
    const struct
    {
        int x, y, hit;
    } cases[] = {{8, 19, 1}, {10, 22, 1}, {11, 19, 0}, {13, 22, 0},
                 {7, 19, 0}, {8, 18, 0},  {8, 23, 0},  {14, 20, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(button.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    // A mask smaller than its picture has no hit pixels outside itself.
    MaskedPicture small(2, 2);
    button.images[0] = &small.picture;
    EXPECT_EQ(button.HitTest(9, 20), 1);
    EXPECT_EQ(button.HitTest(10, 20), 0);
    EXPECT_EQ(button.HitTest(9, 21), 0);

    // A 32-bit picture without a mask is hit only through the extra rects.
    OwnedImage plain;
    plain.Create(&kFormat32, 6, 4);
    // The bytes are all 0xFF, so a hit test that took the picture's own bytes for a mask would
    // report a hit at (12, 21).
    std::memset(plain.pixels, 0xFF, size_t(plain.pitch) * 4);
    button.images[0] = &plain;
    EXPECT_EQ(button.HitTest(12, 21), 0);
    button.extraCount = 1;
    button.extraRects[0] = {100, 100, 104, 104};
    EXPECT_EQ(button.HitTest(104, 100), 1);
    EXPECT_EQ(button.HitTest(105, 100), 0);
    button.extraCount = 50; // every slot is read, none past the ten
    EXPECT_EQ(button.HitTest(104, 100), 1);

    // An 8-bit picture is its own mask.
    OwnedImage eight;
    eight.Create(nullptr, 2, 1);
    eight.pixels[1] = 9;
    button.images[0] = &eight;
    button.extraCount = 0;
    EXPECT_EQ(button.HitTest(10, 20), 0);
    EXPECT_EQ(button.HitTest(11, 20), 1);
    button.images[0] = nullptr;
    EXPECT_EQ(button.HitTest(11, 20), 0);
}

TEST(ImageButton, DrawsTheImageOfItsStateOnChange)
{
    PixelFormat* savedFormat = currentPixelFormat;
    // currentPixelFormat points to a mutable format, hence the copy of the constant. The pointer
    // would dangle after the test, so it is put back at the end; the checks are EXPECTs, which
    // carry on after a failure and reach that line.
    PixelFormat format = kFormat32;
    currentPixelFormat = &format;
    MaskedPicture normal(6, 4), hover(6, 4);
    std::memset(hover.picture.pixels, 0x80, size_t(hover.picture.pitch) * 4);
    auto frame = filledImage(kFormat32, 30, 30, 0);
    ImageButton button;
    button.x = 10;
    button.y = 20;
    button.images[0] = &normal.picture;
    button.images[1] = &hover.picture;
    button.state = BUTTON_NORMAL;
    EXPECT_EQ(button.Draw(frame->pixels, frame->pitch, 0), 1);
    EXPECT_EQ(pixelAt(*frame, 8, 19) & 0xFFFFFF, 0x404040u);
    EXPECT_EQ(pixelAt(*frame, 11, 19), 0u) << "clear mask pixels are not drawn";
    EXPECT_EQ(button.Draw(frame->pixels, frame->pitch, 0), 0);
    button.state = BUTTON_HOVER;
    EXPECT_EQ(button.Draw(frame->pixels, frame->pitch, 0), 1);
    EXPECT_EQ(pixelAt(*frame, 8, 19) & 0xFFFFFF, 0x808080u);
    // The pressed state has no image: nothing is drawn, and the state counts as drawn.
    button.state = BUTTON_PRESSED;
    EXPECT_EQ(button.Draw(frame->pixels, frame->pitch, 0), 1);
    EXPECT_EQ(pixelAt(*frame, 8, 19) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(button.lastDrawn, BUTTON_PRESSED);
    button.state = BUTTON_HOVER;
    std::memset(frame->pixels, 0, size_t(frame->pitch) * 30);
    // With lastDrawn equal to the current state an unforced Draw would skip, so the pixels come
    // back on the cleared frame through the third argument alone.
    button.lastDrawn = BUTTON_HOVER;
    EXPECT_EQ(button.Draw(frame->pixels, frame->pitch, 1), 1) << "forced";
    EXPECT_EQ(pixelAt(*frame, 8, 19) & 0xFFFFFF, 0x808080u);
    currentPixelFormat = savedFormat;
}
