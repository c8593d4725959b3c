/*
 * Tests how an image allocates, copies, masks, loads and converts its pixels. The plain tests
 * build images from byte arrays. The file-based ones write a small BMP or PNG into the fixture's
 * folder, load it by path and compare rows, masks and palette bytes with hand-worked values. Two
 * rules recur: rows start a multiple of four bytes apart, and a refused load or conversion leaves
 * the image as it was. Tests that end up owning pixels call Destroy at their end.
 */
#include "engine/image.h"

#include "tests/engine/pixeltest.h"
#include "tests/support/child_process.h"
#include "tests/support/imagefiles.h"

#include <cstring>

using namespace testfiles;

namespace {

// Returns the pixel bytes of row y without the padding up to the pitch: a 24-bit row of width 2
// gives 6 bytes although its pitch is 8. The division works in whole bytes, so formats under 8
// bits per pixel would give an empty row.
Bytes imageRow(const Image& image, int y)
{
    const int bytes = image.width * (image.format.bitsPerPixel / 8);
    return Bytes(image.pixels + y * image.pitch, image.pixels + y * image.pitch + bytes);
}

} // namespace

TEST(Image, InitialStateIsEmptyEightBit)
{
    Image image;
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_STREQ(image.name, "None");
    EXPECT_EQ(image.format.bitsPerPixel, 8);
    EXPECT_EQ(image.format.redMask, 0xFF0000u);
    EXPECT_EQ(image.fileFormat.blueMask, 0xFFu);
    EXPECT_EQ(image.format.alphaMask, 0u);
}

// The pitch is the row's byte count rounded up to a multiple of 4: width 5 at 24 bits needs 15
// bytes and gets 16, width 3 at 16 bits needs 6 and gets 8. The clip limits are inclusive, so they
// end at width - 1 and height - 1.
TEST(Image, CreateRoundsPitchAndClearsPixels)
{
    const struct
    {
        int bits, width, pitch;
    } cases[] = {{24, 5, 16}, {32, 3, 12}, {8, 1, 4}, {16, 3, 8}, {8, 8, 8}};
    for (const auto& c : cases)
    {
        Image image;
        const PixelFormat format = makeFormat(c.bits, 0xFF0000, 0xFF00, 0xFF, 0);
        image.Create(&format, c.width, 3);
        EXPECT_EQ(image.pitch, c.pitch) << c.bits << " bits, width " << c.width;
        EXPECT_EQ(image.dataSize, c.pitch * 3);
        EXPECT_EQ(image.clipX2, c.width - 1);
        EXPECT_EQ(image.clipY2, 2);
        EXPECT_EQ(image.originalWidth, c.width);
        // The loop covers the padding too, because dataSize is pitch times height. ASSERT stops at
        // the first nonzero byte instead of reporting each one.
        for (int i = 0; i < image.dataSize; ++i)
            ASSERT_EQ(image.pixels[i], 0);
        image.Destroy();
    }
}

TEST(Image, CreateWithoutFormatDropsTheOldOne)
{
    Image image;
    const PixelFormat format = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    image.Create(&format, 2, 2);
    // A null format means the 8-bit default, not the 32 bits left from the first Create, so five
    // pixels take 5 bytes and the pitch is 8.
    image.Create(nullptr, 5, 1);
    EXPECT_EQ(image.format.bitsPerPixel, 8);
    EXPECT_EQ(image.pitch, 8);
    image.Create(&image.format, 3, 1); // the image's own format survives being passed in
    EXPECT_EQ(image.format.bitsPerPixel, 8);
    image.Destroy();
}

TEST(Image, CopyFromCopiesPixelsAndPlacementButNotMasks)
{
    Image source;
    const PixelFormat format = makeFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
    // Rows are 7 bytes apart: 6 of pixels and one 0xEE filler. The source pitch need not be a
    // multiple of 4, and the filler must not turn up among the copied pixels.
    const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE};
    source.CreateFromPixels(format, 2, 2, rows, 7);
    source.xOffset = 3;
    source.hotspotY = 4;
    Image mask;
    source.SetMask(&mask, 1, 1);
    strcpy(source.name, "tank");

    Image copy;
    copy.CopyFrom(source);
    EXPECT_EQ(imageRow(copy, 0), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(imageRow(copy, 1), (Bytes{7, 8, 9, 10, 11, 12}));
    // The copy has a pitch of its own, 6 bytes rounded up to 8, so the rows cannot be compared as
    // one block with the input.
    EXPECT_EQ(copy.pitch, 8);
    EXPECT_EQ(copy.xOffset, 3);
    EXPECT_EQ(copy.hotspotY, 4);
    EXPECT_EQ(copy.hasMask, 0);
    EXPECT_STREQ(copy.name, "None");
    EXPECT_NE(copy.pixels, source.pixels);

    // An image with borrowedPixels set points at memory it doesn't own. CopyFrom has to leave it
    // alone entirely, so the width stays 1 although the source is 2 wide, and Free must not
    // release this stack array.
    uint8_t bankMemory[16] = {};
    Image borrowed;
    borrowed.borrowedPixels = 1;
    borrowed.pixels = bankMemory;
    borrowed.width = 1;
    borrowed.CopyFrom(source);
    EXPECT_EQ(borrowed.pixels, bankMemory);
    EXPECT_EQ(borrowed.width, 1);
    borrowed.Free();
    EXPECT_EQ(borrowed.pixels, bankMemory) << "a bank's pixels are never freed by the image";

    copy.Destroy();
    source.Destroy();
}

TEST(Image, SetMaskFallsBackToTheDefaultMask)
{
    Image image;
    Image named;
    Image loaded;
    image.SetMask(&named, 2, 3);
    EXPECT_EQ(image.mask, &named);
    EXPECT_EQ(image.maskOffsetY, 3);
    EXPECT_EQ(image.hasMask, 1);
    image.SetMask(nullptr, 0, 0);
    EXPECT_EQ(image.mask, nullptr);
    EXPECT_EQ(image.hasMask, 0);
    EXPECT_EQ(image.maskOffsetX, 0);
    // With a default mask present, passing null selects that mask instead of clearing it. The
    // offsets given with null are dropped: 7 goes in and 0 comes out, since they belonged to no
    // named mask.
    image.defaultMask = &loaded;
    image.SetMask(&named, 2, 3);
    image.SetMask(nullptr, 7, 7);
    EXPECT_EQ(image.mask, &loaded);
    EXPECT_EQ(image.hasMask, 1);
    EXPECT_EQ(image.maskOffsetX, 0);
}

namespace {

// Fixture for the tests that go through real files. It adds a BMP loader to the base class's
// folder and write helper.
class ImageFiles : public FileFolderTest
{
protected:
    // Writes the bytes to picture.bmp, replacing the one from an earlier call, and returns what
    // LoadBMP returned. The palette may be null. When log is given it receives standard output
    // followed by standard error, so messages from the two streams are not in the order they were
    // printed.
    int load(const Bytes& file, Image& image, uint8_t* palette, std::string* log = nullptr)
    {
        const std::string path = write("picture.bmp", file);
        // Both captures have to be closed before load returns, because the test library allows
        // only one capture per stream at a time. A caller must therefore not be capturing either
        // stream itself.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int result = image.LoadBMP(path.c_str(), palette);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        if (log)
            *log = out + err;
        return result;
    }
};

// Entry i holds the bytes i, i+1, i+2, i+3, each wrapped to 8 bits, so entry 255 is 255, 0, 1, 2.
// Four different values per entry show when channels are swapped.
Bytes paletteEntries(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(i + k));
    return out;
}

} // namespace

TEST_F(ImageFiles, OneBitRowsArePaddedAndBottomUp)
{
    // Width 33: five bytes of pixels and three fill bytes per stored row.
    Bytes rows = {0x80, 0,    0,    0,    0x80, 0xFF, 0xFF, 0xFF, // stored first: the bottom row
                  0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0,    0,    0};   // the top row
    Image image;
    uint8_t palette[1024];
    // The nonzero fill tells entries the loader cleared from entries it never touched.
    memset(palette, 0xCD, sizeof palette);
    ASSERT_EQ(
        load(makeBmp({33, 2, 1, 0, 0, {}, {0, 0, 0, 0, 255, 255, 255, 0}, rows}), image, palette),
        1);
    EXPECT_EQ(image.format.bitsPerPixel, 8);
    EXPECT_EQ(image.width, 33);
    EXPECT_EQ(image.pitch, 36);
    // The highest bit is the leftmost pixel: 0x80 in byte 0 sets pixel 0, and 0x80 in byte 4 sets
    // pixel 32. The three 0xFF bytes after it are row fill and must not reach the image. Each bit
    // becomes one whole byte, hence 33 bytes and a pitch of 36.
    Bytes bottom(33, 0);
    bottom[0] = 1;
    bottom[32] = 1;
    EXPECT_EQ(imageRow(image, 1), bottom);
    Bytes top(33, 1);
    top[0] = 0;
    top[32] = 0;
    EXPECT_EQ(imageRow(image, 0), top);
    EXPECT_EQ(palette[4], 255);
    EXPECT_EQ(palette[8], 0) << "entries past the two stored ones are 0";
    EXPECT_EQ(palette[1023], 0);
    EXPECT_NE(image.sourceFile, nullptr);
    image.Destroy();
}

TEST_F(ImageFiles, FourBitAndCoreHeaderPalettes)
{
    // Width 9 at 4 bits: five bytes of pixels, three fill bytes; a 12-byte header stores
    // three-byte palette entries.
    const Bytes rows = {0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 0};
    Bytes palette3;
    for (int i = 0; i < 16; ++i)
        palette3.insert(palette3.end(), {uint8_t(i), uint8_t(16 + i), uint8_t(32 + i)});
    BmpLayout layout{9, 1, 4, 0, 0, {}, palette3, rows};
    layout.headerSize = 12;
    Image image;
    uint8_t palette[1024];
    ASSERT_EQ(load(makeBmp(layout), image, palette), 1);
    // The high half of each byte is the left pixel, so 0x12 gives 1 then 2. The ninth pixel is the
    // high half of 0x90, and its low half is unused.
    EXPECT_EQ(imageRow(image, 0), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(palette[5 * 4], 32 + 5) << "stored blue, green, red become red, green, blue";
    EXPECT_EQ(palette[5 * 4 + 2], 5);
    // Three-byte entries have no fourth byte to copy, so it is set to 0.
    EXPECT_EQ(palette[5 * 4 + 3], 0);
    image.Destroy();
}

TEST_F(ImageFiles, DeepFormatsTakeTheirMasks)
{
    // A 16-bit file without masks gets five bits per channel. With compression 3 the masks come
    // from the file, here with six bits for green. The rows include their fill bytes, such as the
    // one after the 15 bytes of width 5, while firstRow leaves them out. Pixel bytes keep their
    // file order.
    const struct
    {
        const char* what;
        int16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
        int imageBits;
        uint32_t red, green, blue;
        int width;
        Bytes rows;
        Bytes firstRow;
    } cases[] = {
        {"16 without fields",
         16,
         0,
         {},
         16,
         0x7C00,
         0x3E0,
         0x1F,
         1,
         {0x34, 0x12, 0, 0},
         {0x34, 0x12}},
        {"16 with fields",
         16,
         3,
         {0xF800, 0x7E0, 0x1F},
         16,
         0xF800,
         0x7E0,
         0x1F,
         1,
         {1, 2, 0, 0},
         {1, 2}},
        {"24 of width 5",
         24,
         0,
         {},
         24,
         0xFF0000,
         0xFF00,
         0xFF,
         5,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"32 without fields", 32, 0, {}, 32, 0xFF0000, 0xFF00, 0xFF, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        Image image;
        ASSERT_EQ(load(makeBmp({c.width, 1, c.bits, c.compression, 0, c.masks, {}, c.rows}), image,
                       nullptr),
                  1)
            << c.what;
        EXPECT_EQ(image.format.bitsPerPixel, c.imageBits) << c.what;
        EXPECT_EQ(image.format.redMask, c.red) << c.what;
        EXPECT_EQ(image.format.greenMask, c.green) << c.what;
        EXPECT_EQ(image.format.blueMask, c.blue) << c.what;
        EXPECT_EQ(image.format.alphaMask, 0u) << c.what;
        EXPECT_EQ(imageRow(image, 0), c.firstRow) << c.what;
        image.Destroy();
    }
}

TEST_F(ImageFiles, TopDownRowsAndLargeHeaders)
{
    // A negative height lists the top row first; a 108-byte header puts the palette after it.
    BmpLayout layout{1, -2, 8, 0, 2, {}, paletteEntries(2), {1, 0, 0, 0, 0, 0, 0, 0}};
    layout.headerSize = 108;
    Image image;
    uint8_t palette[1024];
    ASSERT_EQ(load(makeBmp(layout), image, palette), 1);
    // The height's sign only gives the row order; the image stores it as positive.
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels[0], 1);
    EXPECT_EQ(image.pixels[image.pitch], 0);
    EXPECT_EQ(palette[4], 3) << "entry 1 stored as 1, 2, 3, 4 reads red 3";
    // The fourth byte of a four-byte entry is carried over as it is.
    EXPECT_EQ(palette[7], 4);
    image.Destroy();
}

TEST_F(ImageFiles, OverlongPaletteStopsAt256Entries)
{
    Image image;
    // The 16 bytes after the 1024-byte palette are a guard. The file claims and stores 300
    // entries, so a loader that trusted its count would write over them.
    uint8_t palette[1024 + 16];
    memset(palette, 0x5A, sizeof palette);
    ASSERT_EQ(
        load(makeBmp({1, 1, 8, 0, 300, {}, paletteEntries(300), {7, 0, 0, 0}}), image, palette), 1);
    // Entry 255 is stored as 255, 0, 1, 2 and its third byte is red, so the expected value is 257
    // wrapped to 1. It proves that the last entry that fits is still read.
    EXPECT_EQ(palette[255 * 4], uint8_t(255 + 2));
    for (int i = 1024; i < 1040; ++i)
        EXPECT_EQ(palette[i], 0x5A) << "byte " << i << " past the palette";
    image.Destroy();
}

TEST_F(ImageFiles, DamagedFilesLeaveTheImageUnchanged)
{
    // The valid file that most cases damage: two rows of 12 bytes, with 32 bytes supplied where 24
    // are needed.
    const Bytes good = makeBmp({4, 2, 24, 0, 0, {}, {}, Bytes(32, 9)});
    // Returns a copy of the good file with four bytes at the given offset replaced, lowest byte
    // first as BMP stores its numbers. The good file itself stays whole for the next case.
    auto with32 = [&good](size_t at, uint32_t value)
    {
        Bytes out = good;
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(value >> (8 * i));
        return out;
    };
    auto cut = [](const Bytes& file, size_t length)
    { return Bytes(file.begin(), file.begin() + long(length)); };
    const struct
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"run-length compression", with32(30, 1)},
        {"pixels past the end", with32(10, 80)},
        {"pixel offset past the end", with32(10, 0xFFFFFFF0u)},
        {"header size past the end", with32(14, 0x7FFFFFFF)},
        {"huge width", with32(18, 0x7FFFFFFF)},
        {"width zero", with32(18, 0)},
        {"huge negative height", with32(22, 0x80000000u)},
        {"bit count 2", makeBmp({4, 1, 2, 0, 0, {}, paletteEntries(4), Bytes(4, 0)})},
        {"truncated header", cut(good, 30)},
        {"palette past the end", makeBmp({1, 1, 8, 0, 256, {}, paletteEntries(2), {}})},
        {"masks past the end",
         cut(makeBmp({1, 1, 32, 3, 0, {0xFF, 0xFF00, 0xFF0000}, {}, {1, 2, 3, 4}}), 58)},
    };
    for (const auto& c : cases)
    {
        Image image;
        const PixelFormat format = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
        // The image starts with recognisable contents, 3 wide with a first byte of 42. They
        // survive only if a load checks the whole file before it gives up the old pixels.
        image.Create(&format, 3, 3);
        image.pixels[0] = 42;
        std::string log;
        EXPECT_EQ(load(c.file, image, nullptr, &log), 0) << c.what;
        EXPECT_EQ(image.width, 3) << c.what;
        EXPECT_EQ(image.pixels[0], 42) << c.what;
        // Each refusal prints exactly one line, counted over both output streams.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
        image.Destroy();
    }
}

TEST_F(ImageFiles, OtherFilesAreNotBmp)
{
    Image image;
    std::string log;
    // The signature is B then M, so the swapped letters are refused before anything else in this
    // four-byte file matters.
    EXPECT_EQ(load({'M', 'B', 0, 0}, image, nullptr, &log), 0);
    EXPECT_NE(log.find("File is not a Windows BMP file: "), std::string::npos);
    EXPECT_EQ(image.LoadBMP((folder + "/missing.bmp").c_str(), nullptr), 0);

    Image borrowed;
    // A valid file is refused as well when the image borrows its pixels, since loading would have
    // to replace memory it doesn't own.
    borrowed.borrowedPixels = 1;
    EXPECT_EQ(load(makeBmp({1, 1, 32, 0, 0, {}, {}, {1, 2, 3, 4}}), borrowed, nullptr), 0);
    EXPECT_EQ(borrowed.pixels, nullptr);
}

namespace {

// Reads one pixel of a 32-bit image as a number in the machine's byte order. memcpy avoids reading
// through a misaligned or wrongly typed pointer. Coordinates are not checked.
uint32_t pixel32(const Image& image, int x, int y)
{
    uint32_t value;
    memcpy(&value, image.pixels + y * image.pitch + x * 4, 4);
    return value;
}

const PixelFormat kScreen = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);

} // namespace

// The active palette wins over the source palette, and with neither the index becomes a grey
// level: 7 gives 0x070707 and 200 gives 0xC8C8C8. Each palette colours index 7 in a different
// channel, so the result shows which one was used.
TEST(ImageConvert, EightBitGoesThroughTheFirstPaletteItHas)
{
    const uint8_t bytes[] = {0, 7, 200};
    PaletteBlock active;
    uint8_t source[1024] = {};
    active.paletteEntries[7 * 4] = 1; // red 1
    source[7 * 4 + 1] = 2;            // green 2
    const PixelFormat eight = makeFormat(8, 0, 0, 0, 0);

    Image grey;
    grey.CreateFromPixels(eight, 3, 1, bytes, 3);
    ASSERT_EQ(grey.ConvertTo(kScreen, nullptr), 1);
    EXPECT_EQ(grey.format.bitsPerPixel, 32);
    // Three pixels grow from 3 bytes to 12, so pitch and data size have to be recomputed along
    // with the format.
    EXPECT_EQ(grey.pitch, 12);
    EXPECT_EQ(grey.dataSize, 12);
    EXPECT_EQ(pixel32(grey, 1, 0), 0x070707u);
    EXPECT_EQ(pixel32(grey, 2, 0), 0xC8C8C8u);

    Image withSource;
    withSource.CreateFromPixels(eight, 3, 1, bytes, 3);
    withSource.sourcePalette = source;
    ASSERT_EQ(withSource.ConvertTo(kScreen, nullptr), 1);
    EXPECT_EQ(pixel32(withSource, 1, 0), 0x000200u);

    Image withActive;
    withActive.CreateFromPixels(eight, 3, 1, bytes, 3);
    withActive.sourcePalette = source;
    withActive.activePalette = &active;
    ASSERT_EQ(withActive.ConvertTo(kScreen, nullptr), 1);
    EXPECT_EQ(pixel32(withActive, 1, 0), 0x010000u);

    grey.Destroy();
    withSource.Destroy();
    withActive.Destroy();
}

TEST(ImageConvert, RefusedTargetsChangeNothing)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    Image image;
    image.CreateFromPixels(makeFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), 2, 1, bytes, 6);
    // Comparing the pointer shows that a refusal doesn't even reallocate the pixels.
    uint8_t* before = image.pixels;
    const struct
    {
        int bits;
    } cases[] = {{8}, {12}, {4}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(image.ConvertTo(makeFormat(c.bits, 0xF00, 0xF0, 0xF, 0), nullptr), 0) << c.bits;
        EXPECT_EQ(image.pixels, before);
        EXPECT_EQ(image.format.bitsPerPixel, 24);
        EXPECT_EQ(image.pitch, 8);
    }
    // 24-bit width 5 to 16 bits keeps rows a multiple of 4 apart.
    Image wide;
    const PixelFormat rgb = makeFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
    wide.Create(&rgb, 5, 2);
    // Five 16-bit pixels take 10 bytes, which round up to 12.
    ASSERT_EQ(wide.ConvertTo(makeFormat(16, 0xF800, 0x7E0, 0x1F, 0), nullptr), 1);
    EXPECT_EQ(wide.pitch, 12);
    image.Destroy();
    wide.Destroy();
}

TEST_F(ImageFiles, ConvertedLoadUsesTheFilePalette)
{
    Bytes palette(1024, 0);
    palette[3 * 4 + 0] = 0x30; // stored blue
    palette[3 * 4 + 2] = 0x10; // stored red
    const std::string path =
        write("eight.bmp", makeBmp({2, 1, 8, 0, 0, {}, palette, {3, 0, 0, 0}}));
    Image image;
    ASSERT_EQ(image.LoadBMPConverted(path.c_str(), kScreen), 1);
    // The file stores blue first: 0x30 is blue and 0x10 is red, giving 0x100030. Pixel 1 has index
    // 0, which is black in this palette.
    EXPECT_EQ(pixel32(image, 0, 0), 0x100030u);
    EXPECT_EQ(pixel32(image, 1, 0), 0u);

    Image eightBitTarget;
    // The load and the conversion are separate steps, and a result of 0 can come from the second.
    // The image then still owns the loaded 8-bit pixels and needs its Destroy.
    EXPECT_EQ(eightBitTarget.LoadBMPConverted(path.c_str(), makeFormat(8, 0, 0, 0, 0)), 0);
    EXPECT_EQ(eightBitTarget.format.bitsPerPixel, 8) << "loaded, but not converted";
    EXPECT_EQ(eightBitTarget.width, 2);
    image.Destroy();
    eightBitTarget.Destroy();
}

TEST_F(ImageFiles, PngAlphaBecomesAnOwnedMask)
{
    const std::string path = write(
        "sprite.png", makePng({2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 0, 4, 5, 6, 200}, {}}));
    Image image;
    ASSERT_EQ(image.LoadPNG(path.c_str(), nullptr), 1);
    ASSERT_EQ(image.hasMask, 1);
    ASSERT_NE(image.mask, nullptr);
    EXPECT_EQ(image.mask->format.bitsPerPixel, 8);
    EXPECT_EQ(image.mask->pixels[0], 0);
    EXPECT_EQ(image.mask->pixels[1], 200);
    // The alpha bytes are copied into the mask and also stay in the picture's own pixels.
    EXPECT_EQ(imageRow(image, 0), (Bytes{1, 2, 3, 0, 4, 5, 6, 200}));
    EXPECT_EQ(image.defaultMask, nullptr);

    // Loading again, reformatting and destroying each free the mask before (the sanitizer
    // build reports a lost one).
    ASSERT_EQ(image.LoadPNG(path.c_str(), nullptr), 1);
    ASSERT_EQ(image.ReformatFromImageFile(kScreen), 1);
    // PNG rows hold red first, while the screen format has blue in its lowest byte. The bytes 4,
    // 5, 6 therefore become 0x040506, and alpha is left out of the pixel because kScreen has no
    // alpha mask.
    EXPECT_EQ(pixel32(image, 1, 0), 0x040506u) << "red and blue change places";
    EXPECT_EQ(image.mask->pixels[1], 200);
    const std::string bmp = write("plain.bmp", makeBmp({1, 1, 32, 0, 0, {}, {}, {1, 2, 3, 4}}));
    ASSERT_EQ(image.LoadBMP(bmp.c_str(), nullptr), 1);
    // A BMP brings no alpha, so the mask from the PNG must not outlive the picture it belonged to.
    EXPECT_EQ(image.hasMask, 0);
    image.Destroy();
}

// The image keeps the block its rows were read into: rows of 4-byte multiples, padding zero.
TEST_F(ImageFiles, PngRowsLandInTheImagesOwnRows)
{
    // Two rows of three 24-bit pixels, 9 bytes each. Every row gets 3 zero bytes to reach the
    // pitch of 12, so the second row starts at byte 12 and not at 9.
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    Image image;
    ASSERT_EQ(
        image.LoadPNG(write("odd.png", makePng({3, 2, PNG_COLOR_TYPE_RGB, 8, rows, {}})).c_str(),
                      nullptr),
        1);
    EXPECT_EQ(image.pitch, 12);
    EXPECT_EQ(image.dataSize, 24);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.originalHeight, 2);
    EXPECT_EQ(image.clipX2, 2);
    EXPECT_EQ(
        Bytes(image.pixels, image.pixels + 24),
        (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}));
    image.Destroy();

    // 64 MiB of pixels and their 16 MiB mask, and no copy of either.
    const std::string large = write(
        "large.png",
        makePng({4096, 4096, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(size_t(4096) * 4096 * 4, 0), {}}));
    const long added = peakKilobytesAdded(
        [&]
        {
            Image picture;
            // _exit ends the process at once, without exit handlers, and its nonzero status marks
            // the failed load that the check for a negative result reports.
            if (picture.LoadPNG(large.c_str(), nullptr) != 1)
                _exit(2);
            picture.Destroy();
        });
    ASSERT_GE(added, 0) << "the picture did not load";
    // Pixels and mask need 80 MiB, which leaves less than 16 MiB for the decoder. A second mask
    // alone would reach 96 MiB, and a second copy of the pixels 144 MiB, so either breaks the
    // limit.
    EXPECT_LT(added, 96 * 1024);
}

TEST_F(ImageFiles, ReformatChoosesTheReaderByExactExtension)
{
    const Bytes png = makePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, {9}, {}});
    Image image;
    ASSERT_EQ(image.LoadPNG(write("grey.png", png).c_str(), nullptr), 1);
    ASSERT_EQ(image.ReformatFromImageFile(kScreen), 1);
    EXPECT_EQ(pixel32(image, 0, 0), 0x090909u) << "reloaded without palettes: grey ramp";
    // The reload goes through the remembered path, which has to survive the reformatting so that
    // it can be done again.
    EXPECT_STREQ(image.sourceFile, (folder + "/grey.png").c_str());

    Image capitals;
    // LoadPNG itself doesn't mind the extension. Reformatting compares it with case, so .PNG goes
    // to the BMP reader, which rejects the contents.
    ASSERT_EQ(capitals.LoadPNG(write("grey.PNG", png).c_str(), nullptr), 1);
    std::string log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(capitals.ReformatFromImageFile(kScreen), 0);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("File is not a Windows BMP file"), std::string::npos);

    // An image that was never loaded has no file to read again, so the call reports an error and
    // returns 0. This message goes to standard error, the BMP one above to standard output.
    Image empty;
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty.ReformatFromImageFile(kScreen), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Attempted to ReformatFromImageFile() with invalid file"),
              std::string::npos);
    image.Destroy();
    capitals.Destroy();
}
