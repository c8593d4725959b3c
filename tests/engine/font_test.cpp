/*
 * Checks how a Font finds its glyphs, measures, wraps and strips text, and draws into memory. The
 * fixture packs a small bank, loads it into the global art8Bank and lets BindGlyphs pick the
 * glyphs from there by name prefix, so a font has to be bound before its letters have any width or
 * can be drawn. Drawing tests also need SetTarget, which points the font at the pixels of a
 * Canvas. Nearly all expected numbers follow from one fact: a glyph is 7 pixels wide and is
 * followed by a gap of 1.
 */
#include "engine/font.h"

#include "engine/imagebank.h"
#include "engine/raster.h"
#include "tests/engine/bankfiles.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

PixelFormat format32()
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    return format;
}

// Kept at namespace scope because Load and SetTarget are given its address.
const PixelFormat kFontFormat32 = format32();

// art8Bank holds 7-pixel glyphs "tf_N" for a, b, c, A, B, ^ and 2, a taller 'T', and pictures
// that begin like the prefix but name no character.
class FontTest : public BankFilesTest
{
protected:
    void SetUp() override
    {
        BankFilesTest::SetUp();
        Bank source;
        source.dataFile = "glyphs.dat";
        source.palettes.push_back(rampPalette("white", 255, 255, 255));
        // Shares only the first letter with the prefix "tf_", so a match on that letter alone
        // would take it for a glyph.
        source.pictures.push_back(bankPicture("title", 8, 4, 4, 0));
        for (const char c : std::string("abcAB^2"))
            source.pictures.push_back(glyph(c, 7, 9, 2));
        source.pictures.push_back(glyph('T', 7, 14, 1));
        // A number, but past the table of 256. Cut to a byte it would become 44 and land on the
        // comma.
        source.pictures.push_back(bankPicture("tf_300", 8, 3, 3, 0));
        source.pictures.push_back(bankPicture("tf_x", 8, 3, 3, 0));
        packBank(source, "glyphs.bbk");
        ASSERT_EQ(art8Bank.Load(path("glyphs.bbk").c_str(), kBankModeRaw, &kFontFormat32), 1);
        // As wide as the glyphs, so a blank advances by 8 like any letter and widths can be
        // counted in characters.
        font.spaceWidth = 7;
    }
    void TearDown() override
    {
        // The bank is global and would otherwise carry its pictures into the next test.
        art8Bank.FreeAll();
        BankFilesTest::TearDown();
    }

    // The name holds the character's code as an unsigned byte, so 'A' becomes "tf_65".
    // originalHeight differs from yOffset + height on purpose: 'T' has 16 against 1 + 14 = 15,
    // which shows which of the two a measurement uses.
    static BankPicture glyph(char c, int width, int height, int yOffset)
    {
        BankPicture picture =
            bankPicture("tf_" + std::to_string(int(uint8_t(c))), 8, width, height, 0);
        picture.yOffset = yOffset;
        picture.originalHeight = 12;
        if (c == 'T')
            picture.originalHeight = 16;
        return picture;
    }

    Font font;
};

} // namespace

TEST_F(FontTest, BindsGlyphsByPrefix)
{
    ASSERT_EQ(font.BindGlyphs("tf_"), 1);
    ASSERT_NE(font.glyphs[uint8_t('A')], nullptr);
    EXPECT_STREQ(font.glyphs[uint8_t('A')]->name, "tf_65");
    EXPECT_EQ(font.glyphs[uint8_t('t')], nullptr);
    EXPECT_EQ(font.lineHeight, 15); // 'T': yOffset 1 + height 14
    // The names past 255 or without a number bind nothing, and nothing outside the table.
    EXPECT_EQ(font.glyphs[uint8_t(300 % 256)], nullptr);
    EXPECT_EQ(font.glyphs[0], nullptr);

    Font other;
    // A value no binding here would give, so the checks can tell an untouched font from a reset
    // one. Without any picture on the prefix's first letter the font stays as it was; with some,
    // but no match, the line height is cleared to 0.
    other.lineHeight = 9;
    EXPECT_EQ(other.BindGlyphs("zz_"), 0);
    EXPECT_EQ(other.lineHeight, 9);
    EXPECT_EQ(other.BindGlyphs("tq_"), 0); // 't' pictures exist, none with the prefix
    EXPECT_EQ(other.lineHeight, 0);
    EXPECT_EQ(other.glyphs[uint8_t('A')], nullptr);
}

TEST_F(FontTest, WidthsSkipColourCodesOnlyWhenTheyAreOn)
{
    ASSERT_EQ(font.BindGlyphs("tf_"), 1);
    const struct
    {
        int codesOn;
        const char* text;
        // Each bound glyph counts 8. "^2AB" is 16 with codes on, as the pair "^2" vanishes, and 32
        // with codes off. With codes on, a "^" at the end counts nothing, and neither does "?",
        // which has no glyph.
        int width;
    } cases[] = {
        {1, "^2AB", 16}, {0, "^2AB", 32}, {1, "AB^", 16}, {0, "AB^", 24},
        {1, " ", 8},     {1, "", 0},      {1, "A?B", 16}, {1, "^", 0},
    };
    for (const auto& c : cases)
    {
        font.colourCodesOn = c.codesOn;
        EXPECT_EQ(font.TextWidth(c.text), c.width) << c.text << " codes " << c.codesOn;
    }
    font.colourCodesOn = 1;
    // The code swallows the 'T', so only the 12 of 'a' and 'b' is left. TextHeight takes
    // originalHeight, hence 16 for "aT" and not the line height of 15.
    EXPECT_EQ(font.TextHeight("^Tab"), 12);
    EXPECT_EQ(font.TextHeight("aT"), 16);
    EXPECT_EQ(font.TextHeight("??"), 0);
    EXPECT_EQ(font.GlyphWidth(' '), 7);
    EXPECT_EQ(font.GlyphAdvance(' '), 8);
    EXPECT_EQ(font.GlyphAdvance('a'), 8);
    EXPECT_EQ(font.GlyphWidth('?'), 0);
}

TEST_F(FontTest, WrapLineBreaksAtBlanksAndLineEnds)
{
    ASSERT_EQ(font.BindGlyphs("tf_"), 1);
    const struct
    {
        const char* text;
        int maxChars;
        int maxWidth;
        // How far the caller has to move on. This can exceed the length of the line, because the
        // blank or line end that closes it is consumed but not stored: "ab\ncd" consumes 3 and
        // gives "ab".
        int consumed;
        const char* line;
    } cases[] = {
        {"aaa bbb ccc", -1, 40, 4, "aaa"},
        {"bbb ccc", -1, 40, 4, "bbb"},
        {"abcabcab", -1, 32, 4, "abca"},
        {"ab\ncd", -1, 100, 3, "ab"},
        {"a\r\nb", -1, 100, 2, "a"},
        {"\nb", -1, 100, 1, ""},
        {"abc", -1, 100, 3, "abc"},
        {"ab", -1, 100, 2, "ab"}, // the end of the text is not counted
        {"", -1, 100, 0, ""},
        {"abcabc", 2, 100, 3, "abc"},
        {"ab", -1, 3, 1, "a"}, // one glyph wider than the line stands alone
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(font.WrapLine(c.text, c.maxChars, c.maxWidth), c.consumed) << c.text;
        EXPECT_STREQ(font.wrapBuffer, c.line) << c.text;
    }

    // Walking a whole text line by line ends at its end, never past it.
    const std::string text = "aaa bbb ccc";
    std::vector<std::string> lines;
    // The offsets run 0, 4, 8 and 11. At 11 only the terminator is left and WrapLine consumes 0,
    // which ends the walk; hence the bound includes the size of the text.
    for (size_t at = 0; at <= text.size();)
    {
        const int consumed = font.WrapLine(text.c_str() + at, -1, 40);
        if (consumed == 0)
            break;
        // Copied into a string at once, because the next WrapLine overwrites wrapBuffer.
        lines.push_back(font.wrapBuffer);
        at += size_t(consumed);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"aaa", "bbb", "ccc"}));

    // A line longer than the buffer stops at the buffer's end.
    const std::string endless(3000, 'a');
    // The width can't be the limit: 3000 glyphs take 24000 pixels. One place of the buffer stays
    // free for the terminator.
    EXPECT_EQ(font.WrapLine(endless.c_str(), -1, 1 << 30), kFontWrapSize - 1);
    EXPECT_EQ(strlen(font.wrapBuffer), size_t(kFontWrapSize - 1));
}

// Needs no bank, since stripping looks only at the characters. A "^" goes together with whatever
// follows it, even another "^", so "^^a" leaves "a"; a "^" at the end goes alone.
TEST(FontText, StripColourCodesLeavesThePlainText)
{
    Font font;
    EXPECT_STREQ(font.StripColourCodes("^2Red ^1white^"), "Red white");
    EXPECT_STREQ(font.StripColourCodes("^^a"), "a");
    EXPECT_STREQ(font.StripColourCodes(""), "");
    const std::string longText(2000, 'x');
    EXPECT_EQ(strlen(font.StripColourCodes(longText.c_str())), size_t(kFontStrippedSize - 1));
}

TEST(FontText, ConstructionAndResetStyle)
{
    Font font;
    EXPECT_EQ(font.spaceWidth, 4);
    EXPECT_EQ(font.gap, 1);
    EXPECT_EQ(font.opacity, 255);
    // The default blank of 4 plus the gap of 1, without any glyph bound.
    EXPECT_EQ(font.TextWidth(" "), 5);
    PaletteBlock outline;
    font.outlinePalette = &outline;
    font.alignment = kAlignRight;
    font.clipEnabled = 1;
    font.colourCodesOn = 1;
    font.ResetStyle();
    EXPECT_EQ(font.outlinePalette, nullptr);
    EXPECT_EQ(font.alignment, kAlignLeft);
    EXPECT_EQ(font.clipEnabled, 0);
    // ResetStyle puts back outline, alignment and clipping but leaves the colour codes as they are
    // set.
    EXPECT_EQ(font.colourCodesOn, 1);
}

namespace {

// A black 64 x 32 target of 32-bit pixels. The font gets a raw pointer to them and a pitch in
// bytes, 64 * 4, so the canvas must live as long as the font draws on it.
struct Canvas
{
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0);

    uint32_t at(int x, int y) const { return pixels[size_t(y * kWidth + x)]; }
    void target(Font& font)
    {
        font.SetTarget(reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4, &kFontFormat32,
                       kWidth, kHeight);
    }
};

// A glyph pixel drawn over black: its palette colour at the strength of its own byte.
void expectGlyphOverBlack(const Canvas& canvas, const Image& glyph, int left, int top,
                          const uint8_t* palette, bool redOnly)
{
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
        {
            const uint8_t byte = glyph.pixels[y * glyph.pitch + x];
            const uint32_t pixel = canvas.at(left + x, top + y);
            const int red = int(pixel >> 16 & 0xFF);
            const int green = int(pixel >> 8 & 0xFF);
            const int blue = int(pixel & 0xFF);
            // The same byte picks the palette entry, four bytes each, and sets the strength. An
            // entry with red 200 at byte 128 gives 200 * 128 / 255 = 100; the tolerance of 2
            // leaves room for rounding.
            EXPECT_NEAR(red, palette[byte * 4] * byte / 255, 2) << x << "," << y;
            EXPECT_NEAR(green, palette[byte * 4 + 1] * byte / 255, 2) << x << "," << y;
            EXPECT_NEAR(blue, palette[byte * 4 + 2] * byte / 255, 2) << x << "," << y;
            if (redOnly)
            {
                EXPECT_EQ(green, 0);
                EXPECT_EQ(blue, 0);
            }
        }
}

} // namespace

TEST_F(FontTest, ColourCodeDrawsTheFollowingGlyphsThroughItsRamp)
{
    ASSERT_EQ(font.BindGlyphs("tf_"), 1);
    PaletteBlock red;
    fillColorRamp(255, 0, red.paletteEntries, 40, 0, 0, 250, 0, 0);
    // The ramp is filled first, then converted for the pixel format of the canvas.
    convertPaletteBlock(kFontFormat32, red.paletteEntries, red);
    font.codePalettes[uint8_t('2')] = &red;
    font.colourCodesOn = 1;
    Canvas canvas;
    canvas.target(font);

    const Rect drawn = font.DrawText("^2AB", 2, 3);
    // The pen stands at (2, 3). The offset of 2 puts the top at 5, and 9 rows end at 13. 'B'
    // starts at 2 + 8 = 10 and ends at 16: right and bottom are the last pixels drawn, not one
    // past them.
    EXPECT_EQ(drawn.left, 2);
    EXPECT_EQ(drawn.top, 5);
    EXPECT_EQ(drawn.right, 16);
    EXPECT_EQ(drawn.bottom, 13);
    expectGlyphOverBlack(canvas, *font.glyphs[uint8_t('A')], 2, 5, red.paletteEntries, true);
    expectGlyphOverBlack(canvas, *font.glyphs[uint8_t('B')], 10, 5, red.paletteEntries, true);
    EXPECT_EQ(canvas.at(9, 8), 0u); // the gap between the glyphs
    EXPECT_EQ(font.glyphPalette, &red);

    // Without colour codes "^" and "2" are glyphs like any other, in the bank's white.
    Font plain;
    plain.spaceWidth = 7;
    ASSERT_EQ(plain.BindGlyphs("tf_"), 1);
    Canvas second;
    second.target(plain);
    const Rect wide = plain.DrawText("^2AB", 2, 3);
    // Four glyphs now: the last starts at 2 + 3 * 8 = 26 and ends at 32.
    EXPECT_EQ(wide.right, 32);
    expectGlyphOverBlack(second, *plain.glyphs[uint8_t('^')], 2, 5,
                         plain.glyphs[uint8_t('^')]->defaultPalette->paletteEntries, false);
}

TEST_F(FontTest, AlignmentOutlineAndClipShapeTheRectangle)
{
    ASSERT_EQ(font.BindGlyphs("tf_"), 1);
    Canvas canvas;
    canvas.target(font);
    const struct
    {
        int32_t alignment;
        int32_t left;
    } cases[] = {{kAlignLeft, 40}, {kAlignRight, 16}, {kAlignCentre, 28}};
    // The pen at 40 is the left edge, the right end or the middle of the 24 pixels: 40, 40 - 24 =
    // 16 and 40 - 12 = 28.
    for (const auto& c : cases)
    {
        font.alignment = c.alignment;
        EXPECT_EQ(font.DrawText("abc", 40, 0).left, c.left) << c.alignment; // 24 pixels wide
    }
    font.alignment = kAlignLeft;

    PaletteBlock black;
    const Rect bare = font.DrawText("ab", 10, 10);
    font.outlinePalette = &black;
    const Rect outlined = font.DrawText("ab", 10, 10);
    EXPECT_EQ(outlined.left, bare.left - 1);
    EXPECT_EQ(outlined.top, bare.top - 1);
    EXPECT_EQ(outlined.right, bare.right + 1);
    EXPECT_EQ(outlined.bottom, bare.bottom + 1);
    font.outlinePalette = nullptr;

    // A new canvas, because the earlier drawing has already lit pixels beyond the clip edge.
    Canvas fresh;
    fresh.target(font);
    font.clipEnabled = 1;
    // The edge belongs to the visible part: of the text's columns 10 to 24 only 10, 11 and 12
    // remain.
    font.clipX2 = 12;
    const Rect clipped = font.DrawText("ab", 10, 10);
    EXPECT_EQ(clipped.left, 10);
    EXPECT_EQ(clipped.right, 12);
    EXPECT_NE(fresh.at(12, 14), 0u);
    EXPECT_EQ(fresh.at(13, 14), 0u);
    // With no pixel visible the rectangle is all -1, the same answer as for text without glyphs.
    const Rect outside = font.DrawText("ab", 40, 10);
    EXPECT_EQ(outside.left, -1);
    EXPECT_EQ(outside.bottom, -1);
    EXPECT_EQ(font.DrawText("??", 0, 0).left, -1);
}

// Glyph geometry at the ends of the 32-bit range (set in place, past what a bank would accept)
// and pens near them: positions are summed in 64 bits, the rectangle stays ordered and nothing
// lands on the canvas.
TEST_F(FontTest, ExtremeGlyphGeometryNeitherWrapsNorDraws)
{
    ASSERT_EQ(font.BindGlyphs("tf_"), 1);
    // A reference to the bound picture itself, so the changes below reach DrawText without binding
    // again.
    Image& a = *font.glyphs[uint8_t('a')];
    Canvas canvas;
    canvas.target(font);
    font.clipEnabled = 1;
    const struct
    {
        // In 32 bits a pen of 10 plus INT32_MAX would wrap to -2147483639. The third case has the
        // pen itself near the end, so the step to the next glyph would wrap.
        int32_t xOffset, yOffset, originalWidth;
        int32_t x, y;
    } cases[] = {
        {INT32_MAX, INT32_MAX, 7, 10, 10},
        {INT32_MIN, INT32_MIN, 7, -10, -10},
        {0, 0, INT32_MAX, INT32_MAX - 3, 0},
        {INT32_MAX, 0, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.xOffset) + "," + std::to_string(c.yOffset));
        a.xOffset = c.xOffset;
        a.yOffset = c.yOffset;
        a.originalWidth = c.originalWidth;
        const Rect drawn = font.DrawText("aaa", c.x, c.y);
        EXPECT_EQ(drawn.left, -1);
        EXPECT_EQ(drawn.bottom, -1);
        EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), 0u),
                  long(canvas.pixels.size()));
    }
}

// A bank glyph whose offsets no screen could show is refused by the bank, so the line height
// never comes from it.
TEST_F(FontTest, GlyphsWithOffsetsOutOfRangeAreNotBound)
{
    Bank source;
    source.dataFile = "far.dat";
    source.palettes.push_back(rampPalette("white", 255, 255, 255));
    source.pictures.push_back(glyph('a', 7, 9, 2));
    BankPicture far = glyph('b', 7, 9, 2);
    far.yOffset = INT32_MAX - 4;
    source.pictures.push_back(far);
    std::string error;
    // The packer keeps what it is given; the reader is the one that must refuse.
    ASSERT_TRUE(writeBank(source, path("far.bbk"), error)) << error;
    ASSERT_EQ(art8Bank.Load(path("far.bbk").c_str(), kBankModeRaw, &kFontFormat32), 1);
    Font farFont;
    ASSERT_EQ(farFont.BindGlyphs("tf_"), 1);
    // The 'b' of the bank loaded in SetUp is gone as well, so Load replaces the pictures. A
    // refused picture does not make the whole load fail.
    EXPECT_EQ(farFont.glyphs[uint8_t('b')], nullptr);
    // The 2 + 9 of 'a' alone.
    EXPECT_EQ(farFont.lineHeight, 11);
}

// Pictures that begin like the prefix but name no character make one line for the font.
TEST_F(FontTest, PicturesNamingNoCharacterMakeOneLine)
{
    Bank source;
    source.dataFile = "odd.dat";
    source.palettes.push_back(rampPalette("white", 255, 255, 255));
    source.pictures.push_back(glyph('a', 7, 9, 2));
    for (int i = 0; i < 300; ++i)
        source.pictures.push_back(bankPicture("tf_x" + std::to_string(i), 8, 1, 1, 0));
    packBank(source, "odd.bbk");
    ASSERT_EQ(art8Bank.Load(path("odd.bbk").c_str(), kBankModeRaw, &kFontFormat32), 1);
    // The log so far is cut off below, so that only what BindGlyphs adds is compared.
    const std::string before = readFile(folder / "Vardune Plenar/log.txt");
    Font odd;
    ASSERT_EQ(odd.BindGlyphs("tf_"), 1);
    const std::string text = readFile(folder / "Vardune Plenar/log.txt").substr(before.size());
    EXPECT_EQ(text,
              "Font tf_: 300 pictures without a character code 0..255, the first \"tf_x0\"\n");
}
