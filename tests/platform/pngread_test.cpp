/*
 * Runs loadPng on small files built in memory and checks the pixels, format, palette and log it
 * produces, as well as what it leaves alone when it refuses a file. Most tests go through the
 * fixture's load, which writes the bytes to disk, captures stderr around the call and gathers the
 * outputs in a PngResult. That struct starts with marker values, so an output that was never
 * written can be told from one that was. The memory test and the missing-file test call loadPng
 * directly and pass a null palette.
 */
#include "platform/pngread.h"

#include "tests/support/child_process.h"
#include "tests/support/imagefiles.h"

#include <algorithm>
#include <cstring>

using namespace testfiles;

namespace {

// The -1 values and the 0xAB palette bytes mark outputs that nobody wrote. The struct owns pixels
// and releases them with free, so it is passed by reference: a copy would free the same block
// twice.
struct PngResult
{
    int ok = 0;
    int32_t width = -1, height = -1, pitch = -1, dataSize = -1;
    PixelFormat format;
    uint8_t* pixels = nullptr;
    uint8_t palette[1024];
    std::string log;

    PngResult() { memset(palette, 0xAB, sizeof palette); }
    ~PngResult() { free(pixels); }
    // Valid only after a successful load, since it relies on pixels and pitch. With a pitch of 10,
    // row 1 is bytes 10 to 19.
    Bytes row(int y) const { return Bytes(pixels + y * pitch, pixels + (y + 1) * pitch); }
};

class PngRead : public FileFolderTest
{
protected:
    void load(const Bytes& file, PngResult& out)
    {
        const std::string path = write("picture.png", file);
        testing::internal::CaptureStderr();
        out.ok = loadPng(path.c_str(), out.width, out.height, out.pitch, out.format, out.pixels,
                         out.dataSize, out.palette);
        out.log = testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(PngRead, GreyOneBitKeepsRawValuesAndGetsTheGreyRamp)
{
    // 10 pixels 1,0,1,1,0,0,0,1,1,0 over two rows, the second inverted.
    PngResult r;
    // Each row takes two bytes, because ten one-bit pixels fill one byte and two bits of the next;
    // the other six bits are padding. 0xB1 is 10110001, and 0x80 adds the pixels 1 and 0. The
    // loader widens each pixel to one byte but does not scale 1 up to 255.
    load(makePng({10, 2, PNG_COLOR_TYPE_GRAY, 1, {0xB1, 0x80, 0x4E, 0x40}, {}}), r);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.width, 10);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.pitch, 10);
    EXPECT_EQ(r.dataSize, 20);
    EXPECT_EQ(r.format.bitsPerPixel, 8);
    EXPECT_EQ(r.format.alphaMask, 0xFFu);
    EXPECT_EQ(r.row(0), (Bytes{1, 0, 1, 1, 0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(r.row(1), (Bytes{0, 1, 0, 0, 1, 1, 1, 0, 0, 1}));
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(r.palette[i * 4], i);
        EXPECT_EQ(r.palette[i * 4 + 2], i);
        EXPECT_EQ(r.palette[i * 4 + 3], 0xAB) << "fourth byte untouched";
    }
}

TEST_F(PngRead, SixteenBitRgbKeepsTheHighBytes)
{
    PngResult r;
    // PNG stores 16-bit samples with the high byte first, so 0x12, 0x34 becomes 0x12. The sample
    // 0x00FF must give 0x00, which shows that the low byte is dropped and not rounded in.
    load(makePng({2,
                  1,
                  PNG_COLOR_TYPE_RGB,
                  16,
                  {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x01, 0x00, 0xFF, 0x80, 0x80},
                  {}}),
         r);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.format.bitsPerPixel, 24);
    // Red comes first in memory, so in a little-endian pixel value it is the lowest byte.
    EXPECT_EQ(r.format.redMask, 0xFFu);
    EXPECT_EQ(r.format.blueMask, 0xFF0000u);
    EXPECT_EQ(r.pitch, 6);
    EXPECT_EQ(r.row(0), (Bytes{0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80}));
    EXPECT_EQ(r.palette[0], 0xAB) << "no palette for RGB files";
}

TEST_F(PngRead, PaletteFillsOnlyItsEntries)
{
    std::vector<png_color> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
    PngResult r;
    // Two four-bit indices share a byte, high half first: 0x0F holds 0 and 15, and 0x70 holds 7
    // followed by padding. Entry 15 is the colour 240, 240, 15.
    load(makePng({3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x0F, 0x70}, colours}), r);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.row(0), (Bytes{0, 15, 7}));
    EXPECT_EQ(r.palette[15 * 4], 240);
    EXPECT_EQ(r.palette[15 * 4 + 1], 240);
    EXPECT_EQ(r.palette[15 * 4 + 2], 15);
    EXPECT_EQ(r.palette[15 * 4 + 3], 0xAB);
    EXPECT_EQ(r.palette[16 * 4], 0xAB) << "entries past the file's palette untouched";
}

TEST_F(PngRead, RgbRowsHaveNoGaps)
{
    Bytes rows;
    // Three pixels of three bytes make a row of 9, which is not a multiple of four, so any row
    // alignment would show up in the pitch and in the byte comparison.
    for (int i = 0; i < 18; ++i)
        rows.push_back(uint8_t(i * 7));
    PngResult r;
    load(makePng({3, 2, PNG_COLOR_TYPE_RGB, 8, rows, {}}), r);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.pitch, 9);
    EXPECT_EQ(r.dataSize, 18);
    EXPECT_EQ(Bytes(r.pixels, r.pixels + 18), rows);
}

TEST_F(PngRead, RgbaIsThirtyTwoBitsInFileOrder)
{
    PngResult r;
    load(makePng({1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}, {}}), r);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.format.bitsPerPixel, 32);
    EXPECT_EQ(r.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(r.row(0), (Bytes{1, 2, 3, 4}));
}

TEST_F(PngRead, RefusedFilesWriteNoOutputs)
{
    const Bytes good = makePng({4, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(48, 90), {}});
    Bytes damaged = good;
    damaged[findPngChunk(damaged, "IDAT") + 2] ^= 0x55; // the CRC no longer matches
    const Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));

    // The last two files are refused without a log line because they do not carry the PNG
    // signature: one is long enough but starts differently, the other ends before the eight
    // signature bytes do.
    const struct
    {
        const char* what;
        Bytes file;
        bool logged;
    } cases[] = {
        {"grey with alpha", makePng({2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Bytes(8, 1), {}}), true},
        {"damaged chunk", damaged, true},
        {"truncated", truncated, true},
        {"oversized header", pngHeaderOnly(kMaxPictureSide + 1, 1, PNG_COLOR_TYPE_RGB), true},
        {"oversized height", pngHeaderOnly(1, 100000, PNG_COLOR_TYPE_GRAY), true},
        {"a BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"shorter than a signature", {0x89, 'P', 'N'}, false},
    };
    for (const auto& c : cases)
    {
        PngResult r;
        load(c.file, r);
        EXPECT_EQ(r.ok, 0) << c.what;
        EXPECT_EQ(r.pixels, nullptr) << c.what;
        // The damaged file has an intact header ahead of its bad chunk, so its size can be known
        // before the failure. The -1 shows that sizes are handed over only once the whole picture
        // has been read.
        EXPECT_EQ(r.width, -1) << c.what;
        EXPECT_EQ(r.palette[0], 0xAB) << c.what;
        // Exactly one line for a damaged PNG, none for a file of another kind.
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), c.logged ? 1 : 0)
            << c.what << ": " << r.log;
    }
}

// The limits hold for real pictures with all their rows, so only the limit can refuse them.
TEST_F(PngRead, SidesAndPixelCountAreCapped)
{
    // Two limits apply: 8192 for each side and 4096 * 4096 = 16777216 for the pixel count. The
    // 4097 x 4096 case passes the first and fails the second, with 16781312 pixels.
    const struct
    {
        uint32_t width, height;
        bool loads;
    } cases[] = {
        {8192, 1, true},  {8193, 1, false},   {1, 8192, true},
        {1, 8193, false}, {4096, 4096, true}, {4097, 4096, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        PngResult r;
        load(makePng({c.width,
                      c.height,
                      PNG_COLOR_TYPE_GRAY,
                      8,
                      Bytes(size_t(c.width) * c.height, 7),
                      {}}),
             r);
        EXPECT_EQ(r.ok, c.loads ? 1 : 0);
        if (c.loads)
        {
            EXPECT_EQ(r.width, int32_t(c.width));
            EXPECT_EQ(r.height, int32_t(c.height));
            ASSERT_NE(r.pixels, nullptr);
            // The last pixel has the file's value only if the final row was filled too.
            EXPECT_EQ(r.pixels[size_t(c.width) * c.height - 1], 7);
        }
        else
        {
            EXPECT_EQ(r.pixels, nullptr);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(r.log.rfind("loadPng: ", 0), 0u) << r.log;
            EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 1) << r.log;
        }
    }
}

// A picture's rows are read into the block the caller gets, not into a copy first.
TEST_F(PngRead, APictureCostsOneCopyOfItsPixels)
{
    const std::string path = write(
        "large.png",
        makePng({4096, 4096, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(size_t(4096) * 4096 * 4, 0), {}}));
    // The file is built before the measured callback, so making it is not part of the work inside.
    // The callback reports a failed load through the exit code, which the check below expects to
    // see as a negative result.
    const long added = peakKilobytesAdded(
        [&]
        {
            int32_t w, h, p, size;
            PixelFormat format;
            uint8_t* pixels = nullptr;
            if (loadPng(path.c_str(), w, h, p, format, pixels, size, nullptr) != 1)
                _exit(2);
            free(pixels);
        });
    ASSERT_GE(added, 0) << "the picture did not load";
    // The pixels take 65536 KiB and the limit is 81920 KiB. That leaves 16 MiB for the decoder,
    // while a second full copy would need 131072 KiB.
    EXPECT_LT(added, 80 * 1024) << "64 MiB of pixels";
}

TEST_F(PngRead, MissingFileIsRefused)
{
    int32_t w = -1, h = -1, p = -1, size = -1;
    PixelFormat format;
    uint8_t* pixels = nullptr;
    EXPECT_EQ(loadPng((folder + "/none.png").c_str(), w, h, p, format, pixels, size, nullptr), 0);
    EXPECT_EQ(pixels, nullptr);
}
