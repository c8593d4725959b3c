// The banks the build wrote into the game folder, read the way the game reads them.
#include "tests/tools/bankreader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reads the finished banks from the game folder and checks their pictures by name: depth, palette,
// alpha, offsets and font metrics. Each test loads its bank afresh and stops when fault is not
// empty, since lookups in a bank that failed to load would mean nothing. A null from find is a
// missing name. Positions are worked out here from the stored sizes and offsets and compared with
// fixed screen coordinates, so moving a screen layout means changing the numbers in these tests as
// well.
bankreader::Bank gameBank(const char* name)
{
    return bankreader::readBank(std::string(VARDUNE_GAME_FOLDER) + "/" + name);
}

// Rows are pitch bytes apart and byte picks the channel inside the pixel: 3 is alpha at 32 bits, 0
// the whole pixel at 8 bits. At 32 bits, x = 5 and byte = 3 give 5 * 32 / 8 + 3 = 23 bytes into
// the row. The index is used as it is, so x and y must lie inside the picture.
int pixelByte(const bankreader::Picture& picture, int x, int y, int byte)
{
    return picture.data[static_cast<size_t>(y * picture.number("pitch") +
                                            x * picture.number("bpp") / 8 + byte)];
}

} // namespace

TEST(GameContent, LoaderHoldsItsFourOpaquePicturesOnScreen)
{
    const bankreader::Bank bank = gameBank("loader.bbk");
    ASSERT_EQ(bank.fault, "");
    const struct
    {
        const char* name;
        int centreY; // 0: placed by its top-left corner at (380,587)
    } placements[] = {{"a_text", 175}, {"kestrunelogo", 300}, {"game_text", 425}, {"loading", 0}};
    for (const auto& place : placements)
    {
        const bankreader::Picture* picture = bank.find(place.name);
        ASSERT_NE(picture, nullptr) << place.name;
        const long width = picture->number("width");
        const long height = picture->number("height");
        EXPECT_TRUE(picture->number("bpp") == 24 || picture->number("bpp") == 32);
        // Pictures with a centreY are centred on column 400. A width of 301 gives left = 400 - 150
        // = 250 and an end of 551.
        const long left = place.centreY ? 400 - width / 2 : 380;
        const long top = place.centreY ? place.centreY - height / 2 : 587;
        EXPECT_GE(left, 0) << place.name;
        EXPECT_GE(top, 0) << place.name;
        // left + width is one past the last column, so exactly 800 still fits.
        EXPECT_LE(left + width, 800) << place.name;
        EXPECT_LE(top + height, 600) << place.name;
    }
    ASSERT_NE(bank.find("loading"), nullptr);
    // The top edge is at 587, which leaves 600 - 587 = 13 rows.
    EXPECT_LE(bank.find("loading")->number("height"), 13);
}

TEST(GameContent, ArtHoldsThePaletteAndTheCursors)
{
    const bankreader::Bank bank = gameBank("art.bbk");
    ASSERT_EQ(bank.fault, "");
    const bankreader::Picture* palette = bank.find("palette");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->number("bpp"), 8);
    // Both bounds are fatal checks because the number indexes bank.palettes just below.
    ASSERT_GE(palette->number("paletteNumber"), 0);
    ASSERT_LT(palette->number("paletteNumber"), static_cast<long>(bank.palettes.size()));
    EXPECT_EQ(bank.palettes[static_cast<size_t>(palette->number("paletteNumber"))].size(), 256u);

    for (const char* name : {"mouse", "mouseclick", "clock"})
    {
        const bankreader::Picture* cursor = bank.find(name);
        ASSERT_NE(cursor, nullptr) << name;
        EXPECT_EQ(cursor->number("bpp"), 32) << name;
        // This is 0xFF000000 read as a signed 32-bit number: alpha sits in the top byte, which is
        // byte 3 of a pixel in memory.
        EXPECT_EQ(cursor->number("alphaMask"), -16777216) << name;
        int clear = 0, solid = 0;
        for (int y = 0; y < cursor->number("height"); ++y)
            for (int x = 0; x < cursor->number("width"); ++x)
            {
                const int alpha = pixelByte(*cursor, x, y, 3);
                // Half-transparent edge pixels count in neither sum, so soft edges are allowed
                // here.
                clear += alpha == 0;
                solid += alpha == 255;
            }
        EXPECT_GT(clear, 0) << name << " has a see-through background";
        EXPECT_GT(solid, 0) << name << " has a solid body";
    }
    // The arrows point from their first pixel; the clock is centred on the pointer.
    ASSERT_NE(bank.find("mouse"), nullptr);
    ASSERT_NE(bank.find("clock"), nullptr);
    EXPECT_GT(pixelByte(*bank.find("mouse"), 0, 0, 3), 0);
    // The minus applies before the division, which rounds towards zero: a width of 32 or 33 asks
    // for an offset of -16.
    EXPECT_EQ(bank.find("clock")->number("xOffset"), -bank.find("clock")->number("width") / 2);
}

TEST(GameContent, EveryFontHasTheCharactersTheGameDraws)
{
    const bankreader::Bank bank = gameBank("art8.bbk");
    ASSERT_EQ(bank.fault, "");
    for (const bankreader::Picture& picture : bank.pictures)
    {
        EXPECT_EQ(picture.number("bpp"), 8) << picture.name();
        // rfind with position 0 can match only at the start of the name. The depth check above
        // still covers masks; the continue below keeps their -1 from failing the range check.
        if (picture.name().rfind("mask_", 0) == 0) // a named mask has no palette
        {
            EXPECT_EQ(picture.number("paletteNumber"), -1) << picture.name();
            continue;
        }
        EXPECT_GE(picture.number("paletteNumber"), 0) << picture.name();
        EXPECT_LT(picture.number("paletteNumber"), static_cast<long>(bank.palettes.size()));
    }
    std::vector<int> printable;
    // The range begins after the space, which is 32 and must have no glyph, as the last check of
    // this test shows for treb11_.
    for (int c = 33; c <= 126; ++c)
        printable.push_back(c);
    const struct
    {
        const char* prefix;
        // Codes wanted besides the printable ones. With allPrintable false, as for icon_, they are
        // the whole list.
        std::vector<int> extra;
        bool allPrintable;
    } fonts[] = {
        {"st_sfont_", {}, true},  {"vd_font_", {127}, true}, {"vd_mfont_", {}, true},
        {"treb11_", {248}, true}, {"treb20_", {248}, true},  {"icon_", {49, 50, 53}, false},
    };
    for (const auto& font : fonts)
    {
        std::vector<int> codes = font.extra;
        if (font.allPrintable)
            codes.insert(codes.end(), printable.begin(), printable.end());
        // -1 means no glyph has been seen yet. The first one sets the height for its font and the
        // rest must match it; starting again for each font lets fonts differ in height.
        long cell = -1;
        for (int code : codes)
        {
            // The name ends in the decimal character code, so 'A' in treb20_ is treb20_65.
            const std::string name = font.prefix + std::to_string(code);
            const bankreader::Picture* glyph = bank.find(name);
            ASSERT_NE(glyph, nullptr) << name;
            EXPECT_GT(glyph->number("originalWidth"), 0) << name;
            if (cell < 0)
                cell = glyph->number("originalHeight");
            EXPECT_EQ(glyph->number("originalHeight"), cell) << name << ": one line cell";
            // One non-zero byte is enough. This catches a glyph that has a name and metrics but
            // was baked empty.
            const bool inked = std::any_of(glyph->data.begin(), glyph->data.end(),
                                           [](uint8_t b) { return b != 0; });
            EXPECT_TRUE(inked) << name;
        }
    }
    EXPECT_EQ(bank.find("treb11_32"), nullptr) << "the blank is never a glyph";
}

TEST(GameContent, FontMetricsFitTheScreenLayouts)
{
    const bankreader::Bank bank = gameBank("art8.bbk");
    ASSERT_EQ(bank.fault, "");
    // The celebration spaces the letters of "Winner!" by fixed steps (advance + gap 1).
    const struct
    {
        char letter;
        long step;
    } winner[] = {{'W', 21}, {'i', 7}, {'n', 13}, {'e', 13}, {'r', 11}};
    for (const auto& w : winner)
    {
        const auto* glyph = bank.find("treb20_" + std::to_string(int(w.letter)));
        ASSERT_NE(glyph, nullptr);
        // The added 1 is the gap between letters. For 'W' the step is 21 with 3 either way, so
        // widths from 17 to 23 pass.
        EXPECT_NEAR(glyph->number("originalWidth") + 1, w.step, 3) << w.letter;
    }
    // Menu hit boxes start 7 px below the pen: large capitals begin there, about 25 px tall.
    const auto* bigA = bank.find("vd_font_65");
    EXPECT_NEAR(bigA->number("yOffset"), 7, 1);
    EXPECT_NEAR(bigA->number("height"), 25, 2);
    // Small text rows are 9 px apart: the bottom of every glyph stays within 10 px.
    for (int c = 33; c <= 126; ++c)
    {
        const auto* glyph = bank.find("st_sfont_" + std::to_string(c));
        // The sum is the row just past the glyph. A sum of 10 fills rows 0 to 9, which reaches one
        // pixel into the next text row.
        EXPECT_LE(glyph->number("yOffset") + glyph->number("height"), 10) << char(c);
    }
}

TEST(GameContent, TheBackdropAndPopUpFrameFitTheScreen)
{
    const bankreader::Bank bank = gameBank("art.bbk");
    ASSERT_EQ(bank.fault, "");
    const bankreader::Picture* backdrop = bank.find("purplerain1");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->number("bpp"), 24);
    EXPECT_LE(backdrop->number("width"), 800);
    EXPECT_LE(backdrop->number("height"), 450);
    // The frame, placed through the panel's hot spot (112, -142), must leave the pop-up's
    // window (244, 462)-(377, 578) clear and surround it.
    const bankreader::Picture* frame = bank.find("weapon_popup");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->number("bpp"), 32);
    // The hot spot is subtracted from the stored offsets, so its -142 turns into + 142 for the top
    // edge.
    const long left = frame->number("xOffset") - 112;
    const long top = frame->number("yOffset") + 142;
    // The strict bounds leave at least one column or row of frame on every side of the window.
    // They are fatal because the samples below would otherwise index outside the picture.
    ASSERT_LT(left, 244);
    ASSERT_LT(top, 462);
    ASSERT_GT(left + frame->number("width") - 1, 377);
    ASSERT_GT(top + frame->number("height") - 1, 578);
    // Two opposite corners and one inner point stand for the whole window. Subtracting left and
    // top turns screen coordinates into the picture's own.
    for (const auto& [x, y] : {std::pair{244, 462}, {377, 578}, {300, 520}})
        EXPECT_EQ(pixelByte(*frame, int(x - left), int(y - top), 3), 0) << x << "," << y;
    // The frame's own top left pixel must be solid, so a fully clear picture cannot pass.
    EXPECT_EQ(pixelByte(*frame, 0, 0, 3), 255);
}

TEST(GameContent, TheArrowAndCrosshairAreTheirOwnMasks)
{
    const bankreader::Bank bank = gameBank("art8.bbk");
    ASSERT_EQ(bank.fault, "");
    for (const char* name : {"player_arrow", "crosshair"})
    {
        const bankreader::Picture* picture = bank.find(name);
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_EQ(picture->number("bpp"), 8) << name;
        // With one byte per pixel the value itself tells clear (0) from solid (255). Values
        // between them are not counted, and both kinds must occur.
        int clear = 0, solid = 0;
        for (int y = 0; y < picture->number("height"); ++y)
            for (int x = 0; x < picture->number("width"); ++x)
            {
                clear += pixelByte(*picture, x, y, 0) == 0;
                solid += pixelByte(*picture, x, y, 0) == 255;
            }
        EXPECT_GT(clear, 0) << name;
        EXPECT_GT(solid, 0) << name;
    }
    // The match centres the crosshair by its hot spot: the picture carries no offsets.
    const bankreader::Picture* crosshair = bank.find("crosshair");
    ASSERT_NE(crosshair, nullptr);
    // A non-zero offset would be added to the hot spot and shift the crosshair away from the aim.
    EXPECT_EQ(crosshair->number("xOffset"), 0);
    EXPECT_EQ(crosshair->number("yOffset"), 0);
}
