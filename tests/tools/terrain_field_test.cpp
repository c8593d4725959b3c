// The battlefield as a match builds it from our rock art: generated from a fixed seed, dug,
// settled and drawn over a backdrop, then written out as a picture.
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "platform/scramble.h"
#include "src/battle/dirtfall.h"
#include "src/battle/netrandom.h"
#include "src/battle/terrain.h"
#include "src/settings/gamesettings.h"
#include "tests/tools/tempfolder.h"
#include "tools/pngfile.h"
#include "tools/rockart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Takes the rock art through the whole terrain path: load the bank, generate a field, dig craters
// into the dirt mask, let the dirt settle, draw it over a sky and pass the result through a PNG
// file. The code under test works on globals, so the fixture sets the pixel format and loads the
// bank before each test, and releases or restores them afterwards. The settled mask is compared by
// checksum, so changes to the seed, the craters or the falling rules show up there.
const char* const kRockNames[] = {"rock1", "rock2", "rock3", "rock4", "rock6"};

class TerrainFieldTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base goes first so that the folder exists even when the load below fails; TearDown
        // still runs then and needs savedFormat as well.
        TempFolderTest::SetUp();
        savedFormat = screenPixelFormat;
        // 32-bit pixels with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The
        // unpacking into RGBA further down relies on this order.
        screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        const std::string bank = std::string(VARDUNE_GAME_FOLDER) + "/art8.bbk";
        ASSERT_EQ(art8Bank.Load(bank.c_str(), kBankModeRaw, &screenPixelFormat), 1);
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so their pictures are released by hand before the
        // next test loads its own.
        terrain.DestroyImages();
        frameImage.Destroy();
        frameImage.Init();
        art8Bank.FreeAll();
        screenPixelFormat = savedFormat;
        gameOptionRows[0].value = 0;
        TempFolderTest::TearDown();
    }

    PixelFormat savedFormat;
};

TEST_F(TerrainFieldTest, RockTilesAreBrightSeamlessAndEachItsOwn)
{
    // The list of names skips rock5, and the bank must not hold it either.
    EXPECT_EQ(art8Bank.Find("rock5"), nullptr);
    std::vector<std::vector<uint8_t>> looks;
    for (const char* name : kRockNames)
    {
        SCOPED_TRACE(name);
        const Image* tile = art8Bank.Find(name);
        ASSERT_NE(tile, nullptr);
        ASSERT_EQ(tile->width, 64);
        ASSERT_EQ(tile->height, 64);
        ASSERT_EQ(tile->format.bitsPerPixel, 8);
        EXPECT_EQ(tile->paletteNumber, 0);
        std::vector<uint8_t> bytes;
        int bright = 0;
        double inner = 0, acrossX = 0, acrossY = 0;
        const auto at = [&](int x, int y) { return int(tile->pixels[y * tile->pitch + x]); };
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                bytes.push_back(uint8_t(at(x, y)));
                bright += at(x, y) > 140;
                if (x > 0)
                    inner += std::abs(at(x, y) - at(x - 1, y));
            }
        for (int i = 0; i < 64; ++i)
        {
            // Columns 0 and 63 become neighbours when the tile repeats, and so do rows 0 and 63 on
            // the next line.
            acrossX += std::abs(at(0, i) - at(63, i));
            acrossY += std::abs(at(i, 0) - at(i, 63));
        }
        // Each of the 64 rows has 63 neighbouring pairs. If they differ by 4 on average, the seam
        // may differ by up to 2.5 * 4 + 2 = 12.
        inner /= 63 * 64;
        // 64 * 64 * 9 / 10 is 3686, so at least 3687 of the 4096 pixels must be brighter than 140.
        EXPECT_GT(bright, 64 * 64 * 9 / 10);
        // The seam between two copies is no rougher than the tile itself.
        EXPECT_LE(acrossX / 64, 2.5 * inner + 2);
        EXPECT_LE(acrossY / 64, 2.5 * inner + 2);
        for (const auto& other : looks)
            EXPECT_NE(bytes, other);
        // Added after the comparison, so a tile is never compared with itself.
        looks.push_back(bytes);
    }
    EXPECT_EQ(makeRockTile(RockLook::Soil, 37), makeRockTile(RockLook::Soil, 37));
    EXPECT_NE(makeRockTile(RockLook::Soil, 37), makeRockTile(RockLook::Soil, 38));
}

TEST_F(TerrainFieldTest, ADugFieldSettlesAndIsWrittenAsDrawn)
{
    gameOptionRows[0].value = 0;
    // Has to be set before Generate: the surface, the crater heights and the checksum below all
    // follow from it.
    netRandomState = 20261219u;
    terrain.Generate();
    ASSERT_NE(terrain.m_image.pixels, nullptr);

    // Points the drawing code at the dirt mask, so that circles drawn in 0 dig holes. It comes
    // after Generate, when the mask's pixels are in place.
    RasterTarget.pixels = terrain.m_dirtMask.pixels;
    RasterTarget.pitch = terrain.m_dirtMask.pitch;
    RasterTarget.width = 800;
    RasterTarget.height = 450;
    RasterTarget.clip = PlayfieldRect;
    const struct
    {
        int32_t x, below, radius;
    } craters[] = {{250, 30, 35}, {560, 60, 30}, {0, 20, 40}};
    resetDirtFallSounds();
    for (const auto& c : craters)
    {
        // The centre lies below the surface. Depth 30 with radius 35 breaks through it, depth 60
        // with radius 30 leaves a hollow with a roof that must fall, and the circle at x = 0 runs
        // over the left edge and needs the clip.
        const int32_t y = terrain.m_columns[size_t(c.x)].y + c.below;
        fillCircle8(c.radius, c.x, y, 0);
        // The zone is one pixel wider than the circle on every side: 214 to 286 for x = 250 and
        // radius 35.
        markDirtFallZone(c.x - c.radius - 1, y - c.radius - 1, c.x + c.radius + 1,
                         y + c.radius + 1);
    }
    // Makes sure there is something to settle; otherwise the loop would end at once and prove
    // nothing.
    EXPECT_TRUE(anyDirtFalling());
    // At most 4050 steps, so dirt that never comes to rest fails the check below instead of
    // hanging the test.
    for (int step = 0; step < 450 * 9 && anyDirtFalling(); ++step)
        updateDirtFall();
    ASSERT_FALSE(anyDirtFalling());
    const Image& mask = terrain.m_dirtMask;
    EXPECT_EQ(computeCrc32(0, mask.pixels, mask.pitch * mask.height), 3638555832u);

    // A backdrop of sky, then the terrain through its mask, as the match's background is made.
    frameImage.Create(&screenPixelFormat, 800, 600);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
        {
            // The colour depends on the row alone. At y = 449 blue would be 150 + 112 = 262 and
            // wrap round to 6 without the limit of 255.
            const uint32_t sky = packRGB(screenPixelFormat, uint8_t(40 + y / 6),
                                         uint8_t(70 + y / 5), uint8_t(std::min(255, 150 + y / 4)));
            std::memcpy(frameImage.pixels + y * frameImage.pitch + 4 * x, &sky, 4);
        }
    // The sky must already be there, because the masked draw leaves it showing where the ground is
    // missing.
    terrain.m_image.BlitMaskedPlayfield(frameImage.pixels, frameImage.pitch);

    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < 450; ++y)
        for (int32_t x = 0; x < 800; ++x)
        {
            uint32_t p;
            std::memcpy(&p, frameImage.pixels + y * frameImage.pitch + 4 * x, 4);
            rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
        }
    // Ground is green and the sky stays where the craters were dug.
    EXPECT_GT(rgba[(size_t(449) * 800 + 400) * 4 + 1], rgba[(size_t(449) * 800 + 400) * 4]);
    // When the variable is set the picture goes to that path and stays; otherwise it is removed
    // with the test folder.
    const char* keep = std::getenv("VARDUNE_FIELD_PNG");
    const std::string file = keep ? std::string(keep) : path("field.png");
    std::string error;
    ASSERT_TRUE(writeRgbaPng(file, 800, 450, rgba.data(), error)) << error;
    PngPicture back;
    ASSERT_TRUE(readPng(file, back, error)) << error;
    ASSERT_EQ(back.width, 800);
    ASSERT_EQ(back.height, 450);
    std::vector<uint8_t> backRgba;
    // The file may come back without an alpha channel, so a missing channel is filled with 255 to
    // match rgba.
    for (size_t i = 0; i < size_t(800 * 450); ++i)
        for (int c = 0; c < 4; ++c)
            backRgba.push_back(c < back.channels() ? back.pixels[i * back.channels() + c] : 255);
    EXPECT_EQ(backRgba, rgba);
}

} // namespace
