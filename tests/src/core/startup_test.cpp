/*
 * Runs the start-up steps singly and then as a whole through startGame, and compares the pixels,
 * palettes and pointers they leave in the shared globals with values worked out here. Banks are
 * loaded by relative name, so the fixture makes the game folder the current one. The order of
 * calls matters: the frame images must exist before the loading screen is drawn, and the art banks
 * must be loaded before span lists are built and fonts bound.
 */
#include "src/core/startup.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/os/null/records.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/core/displayhooks.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The program's start-up steps on the banks the build made, in the game folder.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userFolder = freshTestFolder("startup");
        setenv("XDG_DATA_HOME", userFolder.c_str(), 1);
        before = std::filesystem::current_path();
        std::filesystem::current_path(gameFolder());
        // The fixture starts no display, so it sets the format one would supply: red in bits 16 to
        // 23, green in 8 to 15, blue in 0 to 7. The channel checks on drawn text count on this
        // layout.
        screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &screenPixelFormat;
        // With no scene entered yet, a reformat converts the images without rebuilding a scene's
        // backdrop.
        firstSceneEntered = 0;
        shellState.gameWidth = 800;
        shellState.gameHeight = 600;
    }
    void TearDown() override
    {
        artBank.FreeAll();
        art8Bank.FreeAll();
        // The fonts hold pointers to glyph images and outlive the banks just freed, so they are
        // reset too.
        for (Font* font :
             {&smallFont, &largeFont, &mediumFont, &treb11Font, &treb20Font, &iconFont})
            font->Construct();
        frameImage.Destroy();
        backgroundImage.Destroy();
        std::filesystem::current_path(before);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(userFolder);
    }

    std::filesystem::path before;
    std::filesystem::path userFolder;
};

uint32_t pixel32(const Image& image, int x, int y)
{
    uint32_t value;
    memcpy(&value, image.pixels + y * image.pitch + x * 4, 4);
    return value;
}

// A glyph placed on the canvas. Its right and lower edges are exclusive: with left 15 and width 10
// it covers x 15 to 24.
struct Box
{
    const Image* glyph;
    int left, top;
    bool covers(int x, int y) const
    {
        return x >= left && y >= top && x < left + glyph->width && y < top + glyph->height;
    }
};

// Draws `text` and checks every pixel of the canvas: black outside the glyphs, and inside a
// glyph that no other glyph overlaps, its palette colour at the strength of its byte.
void expectLineOfGlyphs(Font& font, const char* text)
{
    Image canvas;
    canvas.Create(&screenPixelFormat, 400, 60);
    font.SetTarget(canvas.pixels, canvas.pitch, &screenPixelFormat, canvas.width, canvas.height);
    const int x0 = 10, y0 = 5;
    const Rect drawn = font.DrawText(text, x0, y0);
    EXPECT_NE(drawn.left, -1) << text;

    std::vector<Box> boxes;
    // Repeats the font's layout independently. A glyph is drawn at the pen plus its offset, but
    // the pen moves on by the original width and the gap, not by the image's width. With offset 2,
    // original width 12 and gap 1, a pen at 10 draws from x 12 and moves to 23.
    int pen = x0;
    for (const char* c = text; *c; ++c)
    {
        // The cast keeps characters above 127 from becoming a negative index where char is signed.
        const Image* glyph = font.glyphs[uint8_t(*c)];
        if (*c == ' ')
        {
            pen += font.spaceWidth + font.gap;
            continue;
        }
        ASSERT_NE(glyph, nullptr) << "no glyph for " << *c << " in " << text;
        boxes.push_back({glyph, pen + glyph->xOffset, y0 + glyph->yOffset});
        pen += glyph->originalWidth + font.gap;
    }
    int checked = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            const uint32_t pixel = pixel32(canvas, x, y) & 0xFFFFFF;
            int covering = 0;
            const Box* only = nullptr;
            for (const Box& box : boxes)
                if (box.covers(x, y))
                {
                    ++covering;
                    only = &box;
                }
            if (covering == 0)
            {
                ASSERT_EQ(pixel, 0u) << text << " at " << x << "," << y;
                continue;
            }
            // Where glyphs overlap, the result depends on both, so no single byte gives the
            // expected colour.
            if (covering > 1)
                continue;
            const Image& glyph = *only->glyph;
            // The byte serves twice, as palette index and as strength. A channel of 200 under byte
            // 128 gives 200 * 128 / 255 = 100 on the black canvas.
            const uint8_t byte = glyph.pixels[(y - only->top) * glyph.pitch + (x - only->left)];
            const uint8_t* colour = glyph.defaultPalette->paletteEntries + byte * 4;
            // Palette entries hold red first, so channel 0 is compared with the pixel shifted by
            // 16, then 8, then 0. The margin of 2 allows for rounding in the blend.
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_NEAR(int(pixel >> (16 - 8 * channel) & 0xFF), colour[channel] * byte / 255,
                            2)
                    << text << " at " << x << "," << y;
            ++checked;
        }
    // Guards against a test that passes because hardly any pixel was compared.
    EXPECT_GT(checked, 20) << text;
    canvas.Destroy();
}

} // namespace

TEST_F(StartupTest, LoadingScreenShowsTheFourLoaderPictures)
{
    createFrameImages();
    ASSERT_NE(frameImage.pixels, nullptr);
    showLoadingScreen(&screenPixelFormat);

    ImageBank loader;
    // Loaded a second time in the frame's own format, so that picture rows can be compared with
    // the frame byte for byte.
    ASSERT_EQ(loader.Load("loader.bbk", kBankModeConverted, &screenPixelFormat), 1);
    const struct
    {
        const char* name;
        bool centred;
        int x, y;
    } places[] = {{"a_text", true, 400, 175},
                  {"kestrunelogo", true, 400, 300},
                  {"game_text", true, 400, 425},
                  {"loading", false, 380, 587}};
    for (const auto& place : places)
    {
        const Image* picture = loader.Find(place.name);
        ASSERT_NE(picture, nullptr) << place.name;
        // A centred picture is placed by its middle, the others by their upper left corner. The
        // one at y 587 has room for 13 rows at most, which is why the loops below stop at the
        // edges of the frame.
        const int left = place.centred ? place.x - picture->width / 2 : place.x;
        const int top = place.centred ? place.y - picture->height / 2 : place.y;
        for (int y = 0; y < picture->height && top + y < 600; ++y)
            ASSERT_EQ(0, memcmp(frameImage.pixels + (top + y) * frameImage.pitch + left * 4,
                                picture->pixels + y * picture->pitch,
                                size_t(std::min(picture->width, 800 - left)) * 4))
                << place.name << " row " << y;
    }
}

TEST_F(StartupTest, BuiltBanksGiveEveryFontItsGlyphs)
{
    loadArtBanks();
    buildArtSpanLists();
    ASSERT_NE(artBank.Find("mouse"), nullptr);
    ASSERT_NE(artBank.Find("mouse")->autoMask, nullptr);
    EXPECT_NE(artBank.Find("mouse")->autoMask->spanList, nullptr);
    bindFonts();
    EXPECT_EQ(largeFont.spaceWidth, 20);
    EXPECT_EQ(mediumFont.spaceWidth, 15);
    for (Font* font : {&smallFont, &treb11Font, &treb20Font})
        EXPECT_NE(font->glyphs[248], nullptr); // the degree sign of the read-outs

    expectLineOfGlyphs(smallFont, "Vardune 42");
    expectLineOfGlyphs(largeFont, "PLAY 9");
    expectLineOfGlyphs(mediumFont, "Score 17");
    expectLineOfGlyphs(treb11Font, "Wind -3");
    expectLineOfGlyphs(treb20Font, "Winner!");
    expectLineOfGlyphs(iconFont, "125");

    // Cleared first, so that the match at the end can only come from the load. The 1024 bytes
    // compared are 256 entries of 4 bytes.
    memset(currentPalette, 0, sizeof currentPalette);
    EXPECT_EQ(loadScreenPalette(), 1);
    ASSERT_FALSE(artBank.palettes.empty());
    ASSERT_NE(artBank.palettes[0], nullptr);
    EXPECT_EQ(0, memcmp(currentPalette, artBank.palettes[0], 1024));
}

TEST_F(StartupTest, DisplaySwitchConvertsTheBanks)
{
    createFrameImages();
    loadArtBanks();
    buildArtSpanLists();
    bindFonts();
    // Both pointers are taken before the switch. Conversion must happen inside the existing
    // images, because bound fonts keep pointing at them.
    Image* mouse = artBank.Find("mouse");
    const Image* glyph = treb11Font.glyphs[uint8_t('A')];
    PixelFormat sixteen;
    sixteen.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    reformatGraphics(&sixteen);
    EXPECT_EQ(currentPixelFormat->bitsPerPixel, 16);
    EXPECT_EQ(artBank.Find("mouse"), mouse);
    EXPECT_EQ(mouse->format.bitsPerPixel, 16);
    EXPECT_EQ(frameImage.format.bitsPerPixel, 16);
    EXPECT_EQ(treb11Font.glyphs[uint8_t('A')], glyph);
    // Glyph pixels are palette indices, so the conversion shows in the palette's table of 16-bit
    // colours; entry 255 is white.
    EXPECT_EQ(glyph->defaultPalette->convertedPixels16[255], packRGB(sixteen, 255, 255, 255));
    PixelFormat thirtyTwo;
    thirtyTwo.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    reformatGraphics(&thirtyTwo);
    EXPECT_EQ(mouse->format.bitsPerPixel, 32);
    EXPECT_EQ(frameImage.format.bitsPerPixel, 32);
}

TEST_F(StartupTest, LoadingScreenStandsUntilItsDeadline)
{
    timer.Start();
    loadingDeadline = elapsedMs() + kLoadingScreenMs;
    waitForLoadingDeadline();
    EXPECT_GE(elapsedMs(), loadingDeadline);
    // The wait may overshoot by one millisecond at most.
    EXPECT_LT(elapsedMs(), loadingDeadline + 2);
}

TEST_F(StartupTest, StartGameShowsLoadsBindsAndWaits)
{
    timer.Start();
    const uint32_t started = elapsedMs();
    startGame();
    EXPECT_GE(elapsedMs() - started, kLoadingScreenMs);
    ASSERT_NE(frameImage.pixels, nullptr);
    EXPECT_EQ(frameImage.format.bitsPerPixel, 32);
    EXPECT_NE(artBank.Find("palette"), nullptr);
    EXPECT_EQ(artBank.mode, kBankModeConverted);
    for (Font* font : {&smallFont, &largeFont, &mediumFont, &treb11Font, &treb20Font})
        EXPECT_NE(font->glyphs[uint8_t('A')], nullptr);
    EXPECT_NE(iconFont.glyphs[uint8_t('1')], nullptr);
    EXPECT_EQ(shellState.reformatHook, &reformatGraphics);
    EXPECT_EQ(shellState.redrawHook, &redrawGraphics);
    // The loading screen is in the frame: the middle row of the logo.
    ImageBank loader;
    ASSERT_EQ(loader.Load("loader.bbk", kBankModeConverted, &screenPixelFormat), 1);
    const Image* logo = loader.Find("kestrunelogo");
    ASSERT_NE(logo, nullptr);
    const int middle = logo->height / 2;
    // The logo is centred on y 300, so its middle row lands exactly there: a height of 101 puts
    // the top at 250 and row 50 at 300.
    EXPECT_EQ(0, memcmp(frameImage.pixels + 300 * frameImage.pitch + (400 - logo->width / 2) * 4,
                        logo->pixels + middle * logo->pitch, size_t(logo->width) * 4));
}
