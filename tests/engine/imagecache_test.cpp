/*
 * Loads small generated PNG files through an ImageCache and checks which pictures, palettes and
 * entries are shared, mostly by comparing pointers. Each test runs with the current directory set
 * to its own folder, so the short relative names reach the files written there. Tests often delete
 * or add a file between two loads of one name to tell a cached answer from a fresh read.
 */
#include "engine/imagecache.h"

#include "tests/engine/pixeltest.h"
#include "tests/support/imagefiles.h"

#include <cstring>

using namespace testfiles;

namespace {

const PixelFormat kFormat32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF);
const PixelFormat kFormat16 = makeFormat(16, 0xF800, 0x7E0, 0x1F);

// Two pixels with indices 0 and 1. Entry 1 is always the same green, so two files have equal
// palettes exactly when `first` is equal.
Bytes palettePng(png_color first)
{
    PngLayout layout{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {first, {0, 200, 0}}};
    return makePng(layout);
}

// Weapon files name their pictures relative to the game folder, so the tests run inside theirs.
class ImageCacheTest : public FileFolderTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the folder is entered right after it.
        FileFolderTest::SetUp();
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        // The old directory is restored before the base class cleans up, so the process no longer
        // stands in the folder at that point.
        std::filesystem::current_path(before);
        FileFolderTest::TearDown();
    }
    // Writes the file and gives the name a weapon file would use for it.
    std::string place(const char* name, const Bytes& bytes)
    {
        write(name, bytes);
        return name;
    }

    // GoogleTest builds a new fixture for each test, so the entry and palette counts start from
    // zero.
    ImageCache cache;
    std::filesystem::path before;
};

} // namespace

TEST_F(ImageCacheTest, EachNameIsReadOnce)
{
    const std::string red = place("red.png", palettePng({200, 0, 0}));
    Image* first = cache.LoadPNG(red.c_str(), &kFormat32);
    ASSERT_NE(first, nullptr);
    // With the file gone, the next loads can only succeed from the cache. LoadBMP finds the same
    // entry, so both loaders share one set of names.
    std::filesystem::remove(red);
    EXPECT_EQ(cache.LoadPNG(red.c_str(), &kFormat32), first);
    EXPECT_EQ(cache.LoadBMP(red.c_str(), &kFormat32), first);
    EXPECT_EQ(cache.entries.Count(), 1);

    // Names that differ in letter case are two files.
    const std::string upper = place("RED.png", palettePng({200, 0, 0}));
    Image* second = cache.LoadPNG(upper.c_str(), &kFormat32);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(cache.entries.Count(), 2);
}

TEST_F(ImageCacheTest, SameColoursShareOnePalette)
{
    Image* a = cache.LoadPNG(place("a.png", palettePng({200, 0, 0})).c_str(), &kFormat32);
    Image* b = cache.LoadPNG(place("b.png", palettePng({200, 0, 0})).c_str(), &kFormat32);
    Image* c = cache.LoadPNG(place("c.png", palettePng({0, 0, 90})).c_str(), &kFormat32);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->activePalette, b->activePalette);
    EXPECT_EQ(a->defaultPalette, a->activePalette);
    EXPECT_EQ(a->sourcePalette, a->activePalette->paletteEntries);
    EXPECT_NE(c->activePalette, a->activePalette);
    // Three pictures but two blocks: a and b have equal colours, c differs in entry 0.
    EXPECT_EQ(cache.sharedPalettes.size(), 2u);
    EXPECT_EQ(a->activePalette->convertedPixels[0], packRGB(kFormat32, 200, 0, 0));

    // The fourth byte of an entry is not a colour.
    uint8_t palette[1024];
    memcpy(palette, c->activePalette->paletteEntries, sizeof palette);
    // Gives the copy different fourth bytes, so comparing all 1024 bytes would find no match and a
    // new block would be made.
    for (int i = 0; i < 256; ++i)
        palette[i * 4 + 3] = uint8_t(i);
    Image other;
    cache.SharePalette(&other, palette, kFormat32);
    EXPECT_EQ(other.activePalette, c->activePalette);

    // The palettes are converted in their shared blocks, so a and b both see the 16-bit colours.
    ASSERT_EQ(cache.ReformatAll(kFormat16), 1);
    EXPECT_EQ(a->activePalette->convertedPixels16[0], packRGB(kFormat16, 200, 0, 0));
    EXPECT_EQ(c->activePalette->convertedPixels16[1], packRGB(kFormat16, 0, 200, 0));
}

TEST_F(ImageCacheTest, UnreadableFiles)
{
    const std::string missing = "missing.png";
    EXPECT_EQ(cache.LoadPNG(missing.c_str(), &kFormat32), nullptr);
    EXPECT_EQ(cache.entries.Count(), 0);
    // The BMP way makes an entry of its own, empty, and keeps it.
    Image* empty = cache.LoadBMP(missing.c_str(), &kFormat32);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pixels, nullptr);
    EXPECT_EQ(empty->width, 0);
    // The file now exists, but the name already has its empty entry, and both loaders keep
    // returning that instead of reading.
    place("missing.png", palettePng({1, 2, 3}));
    EXPECT_EQ(cache.LoadBMP(missing.c_str(), &kFormat32), empty);
    EXPECT_EQ(cache.LoadPNG(missing.c_str(), &kFormat32), empty);

    const std::string endless(400, 'x');
    EXPECT_EQ(cache.LoadPNG(endless.c_str(), nullptr), nullptr);
    // A 400 character name still yields a picture, but the count stays at 1, so it does not get an
    // entry.
    EXPECT_NE(cache.LoadBMP(endless.c_str(), nullptr), nullptr);
    EXPECT_EQ(cache.entries.Count(), 1);
}

TEST_F(ImageCacheTest, DeepPicturesConvertToTheTarget)
{
    PngLayout layout{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 128}, {}};
    Image* image = cache.LoadPNG(place("rgba.png", makePng(layout)).c_str(), &kFormat16);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format.bitsPerPixel, 16);
    // Joins the two bytes of the pixel, low byte first. The alpha of 128 is not packed into the
    // colour but becomes the mask byte.
    EXPECT_EQ(uint32_t(image->pixels[0] | image->pixels[1] << 8), packRGB(kFormat16, 10, 20, 30));
    EXPECT_EQ(image->hasMask, 1);
    EXPECT_EQ(image->mask->pixels[0], 128);
}

TEST_F(ImageCacheTest, NamesAreFoundLikeEveryDataFile)
{
    std::filesystem::create_directories(folder + "/gfx");
    write("gfx/shot.png", palettePng({200, 0, 0}));
    // Finds gfx/shot.png although the letter case and the separator differ.
    Image* shot = cache.LoadPNG("GFX\\Shot.PNG", &kFormat32);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, 2);

    // A name from a weapon file never reaches outside the game folder, however it is written.
    const std::string outside = folder + "/gfx/shot.png";
    // Climbs out of the folder and back in. Like the absolute name above it, this leads to a file
    // that exists, so the null result comes from the form of the name and not from a missing file.
    const std::string upward =
        "..\\" + std::filesystem::path(folder).filename().string() + "\\gfx\\shot.png";
    for (const std::string& name : {outside, upward})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(cache.LoadPNG(name.c_str(), &kFormat32), nullptr);
        Image* refused = cache.LoadBMP(name.c_str(), &kFormat32);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->pixels, nullptr);
    }
}
