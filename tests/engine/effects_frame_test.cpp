// The effects together in one 800 x 600 frame, as the match and the screens use them: a fire
// stamp glowing through the layer's blender, a blurred bolt shown through its own values, and a
// word whose letters fly in and settle.
#include "engine/blit.h"
#include "engine/frame.h"
#include "engine/lightning.h"
#include "engine/plasma.h"
#include "engine/raster.h"
#include "engine/spritemover.h"
#include "tests/engine/pixeltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

uint32_t framePixel(int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, frameImage.pixels + int64_t(y) * frameImage.pitch + int64_t(x) * 4, 4);
    return v & 0xFFFFFF;
}

uint8_t red(uint32_t pixel)
{
    return uint8_t(pixel >> 16);
}
uint8_t blue(uint32_t pixel)
{
    return uint8_t(pixel);
}

Image fireball;

void stampFire()
{
    fireLayer.StampCopy(fireball, 200, 300);
}

// The match's blender: the layer's colour through the intensity as 5-bit alpha.
void blendFire(uint8_t* intensity, int32_t pitch, int32_t x, int32_t y, int32_t width,
               int32_t height)
{
    blitAlphaFill5(frameImage.pixels, frameImage.pitch, x, y, x + 1, y + 1, intensity, pitch, width,
                   height, packRGB(screenPixelFormat, 255, 120, 0));
    addScreenDirtyRect(PlayfieldRect, x, y, width, height);
}

} // namespace

TEST(EffectsFrame, FireBoltAndFlyingText)
{
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &screenPixelFormat;
    stepSeconds = 0.004;
    shapeScreenGrid();
    frameImage.Create(&screenPixelFormat, 800, 600);
    backgroundImage.Create(&screenPixelFormat, 800, 600);

    // Fire: a disc of heat stamped every layer step, 100 steps a second, rising.
    fillByteImage(fireball, 9, 9, 0);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
            if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 16)
                fireball.pixels[y * fireball.pitch + x] = 255;
    fireLayer.Setup(800, 450, 100.0, 2);
    fireLayer.stepCallbacks.Append();
    fireLayer.stepCallbacks.current->element = stampFire;
    fireLayer.drawCallbacks.Append();
    fireLayer.drawCallbacks.current->element = blendFire;
    fireLayer.mode = kPlasmaTileMode;
    fireLayer.BuildTiles(8, 8);
    fireLayer.BuildTiles(12, 12);
    for (int i = 0; i < 100; ++i)
        fireLayer.Update(stepSeconds);
    fireLayer.DrawActiveTiles();
    fireLayer.DrawDirtyRects();
    EXPECT_GT(red(framePixel(204, 304)), 200) << "the stamp glows";
    EXPECT_GT(red(framePixel(204, 296)), 0) << "the glow rises";
    EXPECT_EQ(framePixel(204, 320), 0u) << "nothing falls below it";
    EXPECT_EQ(framePixel(260, 304), 0u);

    // A bolt in an 8-bit surface, blurred three times, shown through a blue ramp.
    LightningBolt bolt;
    fillColorRamp(255, 0, bolt.palette.paletteEntries, 0, 0, 0, 0, 0, 255);
    convertPaletteBlock(screenPixelFormat, bolt.palette.paletteEntries, bolt.palette);
    Image surface;
    surface.Create(nullptr, 60, 200);
    seedRandom(21);
    bolt.Generate(30, 30, 199);
    bolt.Draw(surface.format, surface.pixels, surface.pitch, {0, 0, 59, 199});
    blurImageRepeatedly(surface, 3);
    setPaletteAndSelfMask(&bolt, surface);
    surface.BlitAlphaClipped(frameImage.pixels, frameImage.pitch, 500, 100, frameBounds,
                             &screenPixelFormat);
    int lit = 0, soft = 0;
    for (int32_t y = 100; y < 300; ++y)
        for (int32_t x = 500; x < 560; ++x)
        {
            const uint8_t b = blue(framePixel(x, y));
            lit += b > 0;
            soft += b > 0 && b < 100;
            ASSERT_EQ(red(framePixel(x, y)), 0);
        }
    EXPECT_GT(lit, 200 * 4) << "a glowing line from top to bottom";
    EXPECT_GT(soft, 200) << "with a soft edge";
    EXPECT_GT(blue(framePixel(530, 100)), 0) << "it starts at the top centre";
    uint8_t brightest = 0;
    for (int32_t x = 520; x < 540; ++x)
        brightest = std::max(brightest, blue(framePixel(x, 200)));
    EXPECT_GT(brightest, 30) << "brightest along its core";
    EXPECT_EQ(framePixel(500, 150), 0u) << "the band keeps it near its axis";

    // A word whose letters fly in from above, one every 50 ms, and settle into the frame.
    PaletteBlock white;
    uint8_t entries[1024];
    fillColorRamp(255, 0, entries, 0, 0, 0, 255, 255, 255);
    convertPaletteBlock(screenPixelFormat, entries, white);
    Image h, i;
    for (Image* glyph : {&h, &i})
    {
        fillByteImage(*glyph, 6, 10, 255);
        glyph->defaultPalette = &white;
        glyph->SetMask(glyph, 0, 0);
    }
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 1; x < 5; ++x)
            if (y != 5)
                h.pixels[y * h.pitch + x] = 0; // an H: two posts and a bar
    Font font;
    font.glyphs[uint8_t('H')] = &h;
    font.glyphs[uint8_t('I')] = &i;
    SpriteMover mover;
    mover.target = &frameImage;
    mover.background = &backgroundImage;
    mover.clip = {0, 0, 799, 599};
    mover.dirtyGrid = &screenGrid;
    mover.originMode = kOriginAbove;
    mover.inSpeed = 900.0;
    mover.releaseInterval = 0.05;
    mover.AddText(font, "HI", kAlignCentre, 0, nullptr, 400, 400);
    std::vector<uint8_t> midFlight;
    int steps = 0;
    while (!mover.AllArrived() && steps < 1000)
    {
        mover.Update();
        ++steps;
        if (steps == 30)
        {
            // Between frames the letter in flight is drawn over the frame, not into it.
            std::vector<uint8_t> backBuffer(frameImage.pixels,
                                            frameImage.pixels + size_t(frameImage.pitch) * 600);
            mover.Draw(backBuffer.data(), frameImage.pitch);
            midFlight = backBuffer;
        }
    }
    EXPECT_LT(steps, 150);
    // "HI" is 14 wide centred on 400: H at 393, I at 400.
    EXPECT_EQ(framePixel(393, 400), 0xFFFFFFu & packRGB(screenPixelFormat, 254, 254, 254));
    EXPECT_EQ(framePixel(395, 400), 0u) << "between the posts of the H";
    EXPECT_NE(framePixel(395, 405), 0u) << "its bar";
    EXPECT_NE(framePixel(403, 409), 0u) << "the I";
    EXPECT_EQ(framePixel(407, 405), 0u);
    ASSERT_FALSE(midFlight.empty());
    int lettersAbove = 0;
    for (int32_t y = 0; y < 390; ++y)
    {
        uint32_t v;
        std::memcpy(&v, midFlight.data() + int64_t(y) * frameImage.pitch + 393 * 4, 4);
        lettersAbove += (v & 0xFFFFFF) != 0;
    }
    EXPECT_GT(lettersAbove, 0) << "the H was on its way down";

    mover.Destroy();
    for (Image* image : {&fireball, &surface, &h, &i, &frameImage, &backgroundImage})
        image->Destroy();
    fireLayer.Destroy();
    screenGrid.Free();
}
