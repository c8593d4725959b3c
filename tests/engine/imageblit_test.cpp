/*
 * Draws small made-up pictures into memory buffers and compares the result with values worked out
 * from coordinates alone. Target32 starts at 0 and pictureValue never gives 0, so a pixel that is
 * still 0 was not drawn. Pictures refer to their masks by pointer, so a mask has to outlive the
 * draws that use it, and images are released by explicit Destroy calls. Two engine globals are
 * shared with the draws: currentPixelFormat, which ScreenFormat swaps for a scope, and
 * backgroundImage, which the test that fills it empties again.
 */
#include "engine/image.h"

#include "engine/frame.h"
#include "engine/raster.h"
#include "engine/spanlist.h"
#include "tests/engine/pixeltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace {

// The 8-bit format has no channel masks because its pixels are plain bytes: palette indices in a
// sprite, coverage values in a mask.
const PixelFormat kScreen = makeFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
const PixelFormat kEight = makeFormat(8, 0, 0, 0, 0);
const PixelFormat kRgb16 = makeFormat(16, 0xF800, 0x7E0, 0x1F, 0);

// A 32-bit target with a border of guard pixels all round, so a write outside shows.
struct Target32
{
    // The top byte is set, which pictureValue leaves at 0 for the sizes used here, so a copied
    // picture pixel cannot pass for an intact guard.
    static constexpr uint32_t kGuard = 0xDEADBEEF;
    int width, height;
    std::vector<uint32_t> pixels; // (width + 2) x (height + 2)

    Target32(int w, int h) : width(w), height(h), pixels(size_t((w + 2) * (h + 2)), 0)
    {
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x)
                if (x < 0 || y < 0 || x == w || y == h)
                    at(x, y) = kGuard;
    }
    // Takes coordinates from -1 up to and including width and height, so the guards can be reached
    // too. In a 12 pixel wide target a row is 14 pixels, and (0, 0) sits at index 1 * 14 + 1 = 15.
    uint32_t& at(int x, int y) { return pixels[size_t((y + 1) * (width + 2) + x + 1)]; }
    // Points at pixel (0, 0), not at the start of the buffer, so a draw that strays one row up or
    // one column left hits a guard and stays inside the vector.
    uint8_t* first() { return reinterpret_cast<uint8_t*>(&at(0, 0)); }
    // Counted in bytes and including both guard columns: a width of 12 gives 56. With width * 4
    // instead, each row would start too early and the picture would be sheared.
    int32_t pitch() const { return (width + 2) * 4; }
    bool guardsIntact()
    {
        // The ring is one pixel thick, but a write two columns past the right edge still shows,
        // because it lands on the left guard of the next row.
        for (int y = -1; y <= height; ++y)
            for (int x = -1; x <= width; ++x)
                if ((x < 0 || y < 0 || x == width || y == height) && at(x, y) != kGuard)
                    return false;
        return true;
    }
};

// Makes `format` the screen's format for one scope.
struct ScreenFormat
{
    PixelFormat format;
    PixelFormat* saved;
    explicit ScreenFormat(const PixelFormat& f) : format(f), saved(currentPixelFormat)
    {
        // The global points into this object, so the object must stay where it is until its scope
        // ends. The destructor puts the old pointer back, which lets scopes nest.
        currentPixelFormat = &format;
    }
    ~ScreenFormat() { currentPixelFormat = saved; }
};

// Pixel (x, y) of a test picture: never 0, so every drawn pixel shows.
uint32_t pictureValue(int x, int y)
{
    // Row and column each get their own byte: (2, 1) gives 0x800203. Above 254 the fields overlap,
    // so in the large pictures different pixels may share a value, though none becomes 0.
    return 0x800000u | uint32_t(y + 1) << 8 | uint32_t(x + 1);
}

void makePicture(Image& image, int w, int h)
{
    std::vector<uint32_t> rows;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows.push_back(pictureValue(x, y));
    // The rows are packed without padding, so the source pitch is w * 4 whatever pitch the image
    // itself uses.
    image.CreateFromPixels(kScreen, w, h, reinterpret_cast<const uint8_t*>(rows.data()), w * 4);
}

void fillMask(Image& mask, int w, int h, uint8_t value)
{
    mask.Create(&kEight, w, h);
    // Only w bytes of each row are set. Bytes between the width and the pitch keep what Create
    // left there, so a test that cares about padding has to write it itself.
    for (int y = 0; y < h; ++y)
        memset(mask.pixels + y * mask.pitch, value, size_t(w));
}

// Columns of each target row that hold picture pixels; '.' for untouched.
std::string drawnColumns(Target32& target, int row)
{
    // Tests for non-zero only, so a pixel drawn as black would count as untouched. Row and column
    // are target coordinates, without the guards.
    std::string out;
    for (int x = 0; x < target.width; ++x)
        out += target.at(x, row) == 0 ? '.' : '#';
    return out;
}

} // namespace

TEST(ImageBlit, OffsetsAndHotSpotMoveTheDraw)
{
    Image image;
    makePicture(image, 1, 1);
    image.xOffset = 3;
    image.hotspotX = 5;
    image.yOffset = 2;
    Target32 target(12, 4);
    // Offsets are added and the hot spot is subtracted: x is 10 + 3 - 5 = 8 and y is 0 + 2 = 2.
    image.Blit(target.first(), target.pitch(), 10, 0, &kScreen);
    EXPECT_EQ(target.at(8, 2), pictureValue(0, 0));
    image.Destroy();
}

TEST(ImageBlit, ClippingAtEveryEdge)
{
    // A 4x3 picture against the clip 2, 1, 7, 6 of a 10x8 target, with a mask that hides one
    // pixel for the masked draw.
    const Rect clip{2, 1, 7, 6};
    // The clip's right and bottom edges are inclusive, so columns 2 to 7 and rows 1 to 6 may
    // change. The "past" cases lie just outside: at x 8 the picture starts one column after the
    // last allowed one, and at y -3 it ends on row -1. At -20, -20 nothing of it is left to draw.
    const struct
    {
        const char* what;
        int x, y;
    } cases[] = {
        {"inside", 3, 2},
        {"over the left", 0, 2},
        {"over the top", 3, -1},
        {"over the right", 5, 2},
        {"over the bottom", 3, 5},
        {"over two corners", 0, 5},
        {"past the left", -5, 2},
        {"past the right", 8, 2},
        {"past the top", 3, -3},
        {"past the bottom", 3, 7},
        {"larger than the clip", -20, -20},
    };
    Image picture;
    makePicture(picture, 4, 3);
    Image mask;
    fillMask(mask, 4, 3, 255);
    // Hides picture pixel (2, 1). The row step is the mask's pitch, which may be larger than its
    // width of 4.
    mask.pixels[1 * mask.pitch + 2] = 0;
    for (const auto& c : cases)
        for (int masked = 0; masked < 2; ++masked)
        {
            Target32 target(10, 8);
            if (masked)
            {
                picture.SetMask(&mask, 0, 0);
                picture.BlitMaskedClipped(target.first(), target.pitch(), c.x, c.y, clip, &kScreen);
            }
            else
            {
                // The picture is reused for both kinds of draw, so the mask from the previous
                // masked round has to be taken off again.
                picture.SetMask(nullptr, 0, 0);
                picture.BlitClipped(target.first(), target.pitch(), c.x, c.y, clip, &kScreen);
            }
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 10; ++x)
                {
                    // Goes back from the target pixel to the picture pixel that should cover it.
                    // With the picture at 0, 2, target pixel (2, 3) comes from (2, 1), the one the
                    // mask hides, so it must be drawn by the copy and stay 0 in the masked draw.
                    const int sx = x - c.x;
                    const int sy = y - c.y;
                    const bool inPicture = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                    const bool inClip = x >= 2 && x <= 7 && y >= 1 && y <= 6;
                    const bool hidden = masked && sx == 2 && sy == 1;
                    const uint32_t expected =
                        inPicture && inClip && !hidden ? pictureValue(sx, sy) : 0;
                    ASSERT_EQ(target.at(x, y), expected)
                        << c.what << (masked ? " masked" : " copy") << " at " << x << "," << y;
                }
            EXPECT_TRUE(target.guardsIntact());
        }
    picture.Destroy();
    mask.Destroy();
}

TEST(ImageBlit, EightBitTargetsTakeTheBytes)
{
    // Without a mask a sprite byte of 0 is transparent. Drawn at column 1, the row 0, 5, 7 leaves
    // column 1 alone and puts 5 and 7 into columns 2 and 3.
    const uint8_t bytes[] = {0, 5, 7, 0, 9, 0};
    Image sprite;
    sprite.CreateFromPixels(kEight, 3, 2, bytes, 3);
    // Starts at 1, not 0, so a transparent byte that was wrongly written as 0 would be seen.
    std::vector<uint8_t> target(16, 1);
    const Rect clip{0, 0, 3, 3};
    sprite.BlitMaskedClipped(target.data(), 4, 1, 0, clip, &kEight);
    EXPECT_EQ(target, (std::vector<uint8_t>{1, 1, 5, 7, 1, 1, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // The fill uses the sprite only as a stencil: wherever its byte is not 0, the target gets 200
    // whatever the byte was. The second sprite row gives 9 and 0, hence 200 and then an unchanged
    // 1.
    sprite.FillMaskClipped(target.data(), 4, -1, 2, clip, 200, &kEight);
    // Columns 1 and 2 of the sprite land on columns 0 and 1 of rows 2 and 3.
    EXPECT_EQ(std::vector<uint8_t>(target.begin() + 8, target.end()),
              (std::vector<uint8_t>{200, 200, 1, 1, 200, 1, 1, 1}));

    Image deep;
    makePicture(deep, 2, 2);
    std::vector<uint8_t> untouched(16, 1);
    // A 32-bit picture has no palette indices to give an 8-bit target, so the draw leaves it
    // alone.
    deep.Blit(untouched.data(), 4, 0, 0, &kEight);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 1));
    sprite.Destroy();
    deep.Destroy();
}

TEST(ImageBlit, WhatIsDrawnWithoutMaskOrPalette)
{
    const uint8_t bytes[] = {0, 5, 7, 0};
    Image sprite;
    sprite.CreateFromPixels(kEight, 4, 1, bytes, 4);
    Target32 target(4, 1);
    const Rect all{0, 0, 3, 0};
    // Indices need an active palette to become 32-bit colours. The fill below works on the same
    // sprite without one, because its colour comes from the caller and the indices only decide
    // where it goes.
    sprite.BlitMasked(target.first(), target.pitch(), 0, 0, &kScreen);
    EXPECT_EQ(drawnColumns(target, 0), "....") << "no palette: nothing";
    sprite.FillMaskClipped(target.first(), target.pitch(), 0, 0, all, 0x123456, &kScreen);
    EXPECT_EQ(target.at(1, 0), 0x123456u);
    EXPECT_EQ(target.at(3, 0), 0u);

    Image picture;
    makePicture(picture, 2, 1);
    Target32 alpha(4, 1);
    picture.BlitAlpha(alpha.first(), alpha.pitch(), 0, 0, &kScreen);
    picture.BlitMasked(alpha.first(), alpha.pitch(), 0, 0, &kScreen);
    EXPECT_EQ(drawnColumns(alpha, 0), "....") << "a deep picture without a mask";

    Image mask;
    fillMask(mask, 2, 1, 255);
    picture.SetMask(&mask, 0, 0);
    Target32 deep16(4, 1);
    {
        // BlitRotatedAlpha is not handed a format, so the global one is set to 16 bits for this
        // call. The buffer keeps its 32-bit size.
        ScreenFormat screen16(kRgb16);
        picture.BlitRotatedAlpha(deep16.first(), deep16.pitch(), 1, 0, 0, all);
    }
    EXPECT_EQ(drawnColumns(deep16, 0), "....") << "rotated alpha only into 32 bits";

    sprite.Destroy();
    picture.Destroy();
    mask.Destroy();
}

TEST(ImageBlit, AlphaFillStaysInThePlayField)
{
    Image mask;
    fillMask(mask, 20, 20, 255);
    Image picture;
    makePicture(picture, 20, 20);
    picture.SetMask(&mask, 0, 0);
    ScreenFormat screen(kScreen);
    // The target is larger than the 800 x 450 play field, so a draw that went too far would land
    // on ordinary pixels that can be checked. At 790, 440 the 20 x 20 picture would reach 809,
    // 459, but only columns up to 799 and rows up to 449 may change.
    Target32 target(810, 460);
    picture.AlphaFillClipped(target.first(), target.pitch(), 790, 440, 0xFFFFFF);
    EXPECT_EQ(target.at(799, 449), 0xFFFFFFu);
    EXPECT_EQ(target.at(800, 449), 0u);
    EXPECT_EQ(target.at(799, 450), 0u);
    picture.Destroy();
    mask.Destroy();
}

namespace {

// A picture whose mask says "draw everything" while its span list says "only the right half":
// the pixels show which of the two was read. `padding` fills the mask rows past its width in
// both.
struct SpanFixture
{
    Image picture;
    Image mask;
    std::vector<uint8_t> rightHalf;

    // The picture keeps a pointer to the mask member, so a fixture must not be copied or moved.
    // The half is measured on the picture, not the mask: with w 8 and a 12 wide mask, the span
    // bytes are set from column 4 to 11.
    SpanFixture(int w, int h, int maskW, int maskH, uint8_t padding = 0)
    {
        makePicture(picture, w, h);
        fillMask(mask, maskW, maskH, 255);
        // Laid out exactly like the mask, padding included, so one offset serves both buffers.
        rightHalf.assign(size_t(mask.pitch * maskH), 0);
        for (int y = 0; y < maskH; ++y)
            for (int x = 0; x < mask.pitch; ++x)
            {
                uint8_t& spanByte = rightHalf[size_t(y * mask.pitch + x)];
                if (x >= maskW)
                    spanByte = mask.pixels[y * mask.pitch + x] = padding;
                else if (x >= w / 2)
                    spanByte = 255;
            }
        // The pitch is passed as the row width, so padding bytes become part of the span list.
        // That is how non-zero padding can make a list claim pixels beyond the mask.
        mask.spanList = encodeSpanList(rightHalf.data(), mask.pitch, maskH);
        picture.SetMask(&mask, 0, 0);
    }
    ~SpanFixture()
    {
        picture.Destroy();
        mask.Destroy();
    }
};

} // namespace

TEST(ImageBlit, SpanListOnlyForWholeDrawsOfAFittingMask)
{
    const Rect screen{0, 0, 19, 3};
    {
        SpanFixture f(8, 2, 8, 2);
        Target32 whole(20, 4);
        // Picture columns 4 to 7 land on 14 to 17. Had the mask buffer been read, columns 10 to 17
        // would all be drawn.
        f.picture.BlitMaskedClipped(whole.first(), whole.pitch(), 10, 1, screen, &kScreen);
        EXPECT_EQ(drawnColumns(whole, 1), "..............####..") << "span form: right half";
        Target32 unclipped(20, 4);
        f.picture.BlitMasked(unclipped.first(), unclipped.pitch(), 10, 1, &kScreen);
        EXPECT_EQ(drawnColumns(unclipped, 1), "..............####..");

        Target32 cut(20, 4);
        // One column hangs over the left edge, so this is no longer a whole draw and the mask
        // buffer decides. Picture columns 1 to 7 appear at 0 to 6.
        f.picture.BlitMaskedClipped(cut.first(), cut.pitch(), -1, 1, screen, &kScreen);
        EXPECT_EQ(drawnColumns(cut, 1), "#######.............") << "clipped: the mask buffer";
        EXPECT_EQ(cut.at(0, 1), pictureValue(1, 0));
    }
    {
        // Offset 1, 0 into a wider mask: the span list does not line up with the picture.
        SpanFixture f(8, 2, 12, 2);
        f.picture.SetMask(&f.mask, 1, 0);
        Target32 target(20, 4);
        f.picture.BlitMaskedClipped(target.first(), target.pitch(), 10, 1, screen, &kScreen);
        EXPECT_EQ(drawnColumns(target, 1), "..........########..");
    }
}

TEST(ImageBlit, MasksThatDoNotFitNeverDrawOutside)
{
    const Rect screen{0, 0, 19, 5};
    // The expected rows tell which source was used: three drawn pixels starting at column 3 mean
    // the span list, anything from column 0 means the mask buffer. Only the fitting mask with zero
    // padding qualifies for the list. A mask that is too small also cuts the draw to its own size,
    // so the 3 wide one yields three pixels and the 1 high one no second row.
    const struct
    {
        const char* what;
        int maskW, maskH;
        uint8_t padding;
        const char* row0; // the first row of each draw
        const char* row1; // its second row
    } cases[] = {
        {"fitting mask", 6, 2, 0, "...###..............", "...###.............."},
        {"non-zero padding", 6, 2, 255, "######..............", "######.............."},
        {"mask narrower", 3, 2, 0, "###.................", "###................."},
        {"mask shorter", 6, 1, 0, "######..............", "...................."},
        {"mask wider and taller", 12, 5, 0, "######..............", "######.............."},
    };
    for (const auto& c : cases)
    {
        SpanFixture f(6, 2, c.maskW, c.maskH, c.padding);
        Target32 target(20, 6);
        f.picture.BlitMaskedClipped(target.first(), target.pitch(), 0, 0, screen, &kScreen);
        // Starts at row 3, below the two rows of the first draw, so one target serves both kinds.
        f.picture.BlitAlpha(target.first(), target.pitch(), 0, 3, &kScreen);
        EXPECT_EQ(drawnColumns(target, 0), std::string(c.row0)) << c.what;
        EXPECT_EQ(drawnColumns(target, 1), std::string(c.row1)) << c.what;
        EXPECT_EQ(drawnColumns(target, 3), std::string(c.row0)) << c.what << ", alpha";
        EXPECT_EQ(drawnColumns(target, 4), std::string(c.row1)) << c.what << ", alpha";
        EXPECT_TRUE(target.guardsIntact()) << c.what;
    }
}

TEST(ImageBlit, RestoreBackgroundCopiesFromColumn415)
{
    Target32 target(430, 3);
    // Relies on backgroundImage being empty at this point, so a test that fills it must destroy it
    // again.
    restoreBackgroundBlock(0, 10, 2, target.first(), target.pitch(), 0);
    EXPECT_EQ(target.at(415, 0), 0u) << "no background yet: nothing";

    makePicture(backgroundImage, 430, 3);
    ScreenFormat screen(kScreen);
    // The block is 4 pixels wide and 2 high and starts at column 415 of row 1, so it covers
    // columns 415 to 418 of rows 1 and 2. The pixels around it are checked to have stayed 0.
    restoreBackgroundBlock(1, 4, 2, target.first(), target.pitch(), 1);
    EXPECT_EQ(target.at(414, 1), 0u);
    EXPECT_EQ(target.at(415, 1), pictureValue(415, 1));
    EXPECT_EQ(target.at(418, 2), pictureValue(418, 2));
    EXPECT_EQ(target.at(419, 2), 0u);
    EXPECT_EQ(target.at(415, 0), 0u);
    backgroundImage.Destroy();
}

TEST(ImageBlit, EveryKindDrawsOnlyThroughItsMask)
{
    // Mask 255 over column 0, 0 over column 1: each kind changes column 0 and keeps column 1.
    Image picture;
    makePicture(picture, 2, 1);
    Image mask;
    fillMask(mask, 2, 1, 255);
    mask.pixels[1] = 0;
    picture.SetMask(&mask, 0, 0);
    // Lives on the stack and is only lent to the 8-bit picture, which has to be destroyed before
    // it goes out of scope.
    PaletteBlock palette;
    palette.convertedPixels[5] = 0x00ABCDEF;
    const uint8_t indices[] = {5, 5};
    Image eightBit;
    eightBit.CreateFromPixels(kEight, 2, 1, indices, 2);
    eightBit.activePalette = &palette;
    eightBit.SetMask(&mask, 0, 0);
    ScreenFormat screen(kScreen);
    const Rect clip{0, 0, 3, 0};

    using Draw = void (*)(const Image&, Target32&);
    const struct
    {
        const char* what;
        Draw draw;
    } cases[] = {
        {"masked",
         [](const Image& i, Target32& t) { i.BlitMasked(t.first(), t.pitch(), 0, 0, &kScreen); }},
        {"fill",
         [](const Image& i, Target32& t) {
             i.FillMaskClipped(t.first(), t.pitch(), 0, 0, {0, 0, 3, 0}, 0x777777, &kScreen);
         }},
        {"alpha fill", [](const Image& i, Target32& t)
         { i.AlphaFillClipped(t.first(), t.pitch(), 0, 0, 0x777777); }},
        {"alpha fill fade",
         [](const Image& i, Target32& t) {
             i.AlphaFillFadeClipped(t.first(), t.pitch(), 0, 0, {0, 0, 3, 0}, 0x777777, 128,
                                    &kScreen);
         }},
        {"blend",
         [](const Image& i, Target32& t) {
             i.BlendClipped(t.first(), t.pitch(), 0, 0, {0, 0, 3, 0});
         }},
        {"alpha",
         [](const Image& i, Target32& t) {
             i.BlitAlphaClipped(t.first(), t.pitch(), 0, 0, {0, 0, 3, 0}, &kScreen);
         }},
        {"alpha fade", [](const Image& i, Target32& t)
         { i.BlitAlphaFade(t.first(), t.pitch(), 0, 0, 128, &kScreen); }},
        {"add",
         [](const Image& i, Target32& t) {
             i.BlitAddClipped(t.first(), t.pitch(), 0, 0, {0, 0, 3, 0});
         }},
    };
    for (const auto& c : cases)
        for (const Image* image : {&picture, &eightBit})
        {
            Target32 target(4, 1);
            c.draw(*image, target);
            // The kinds mix colours differently, so only the fact of a change is checked, not the
            // value.
            EXPECT_NE(target.at(0, 0), 0u) << c.what << (image == &eightBit ? ", 8-bit" : "");
            EXPECT_EQ(target.at(1, 0), 0u) << c.what;
            EXPECT_TRUE(target.guardsIntact()) << c.what;
        }
    Target32 copied(4, 1);
    // A plain copy ignores the mask: drawn at column 1, sprite column 1 lands on column 2 and
    // appears although its mask byte is 0.
    eightBit.BlitClipped(copied.first(), copied.pitch(), 1, 0, clip, &kScreen);
    EXPECT_EQ(copied.at(2, 0), 0x00ABCDEFu) << "palette entries for 8-bit pictures";
    picture.Destroy();
    eightBit.Destroy();
    mask.Destroy();
}

TEST(ImageBlit, AddMaskAddsTheMaskAtItsOffset)
{
    Image picture;
    makePicture(picture, 2, 1);
    Image mask;
    const uint8_t bytes[] = {9, 100, 0, 50};
    mask.CreateFromPixels(kEight, 4, 1, bytes, 4);
    // The offset makes the 2 wide picture use mask columns 1 and 2, the values 100 and 0. Drawn at
    // column 1, 200 + 100 stops at 255 and does not wrap to 44, and 200 + 0 stays 200.
    picture.SetMask(&mask, 1, 0);
    std::vector<uint8_t> target = {200, 200, 200, 200};
    picture.AddMask(target.data(), 4, 1, 0);
    EXPECT_EQ(target, (std::vector<uint8_t>{200, 255, 200, 200}));
    // Picture column 0 falls off the left, so target column 0 gets mask column 1 + 1 = 2.
    // Forgetting the offset would add 100 there.
    picture.AddMaskClipped(target.data(), 4, -1, 0, {0, 0, 3, 0});
    EXPECT_EQ(target[0], 200) << "the visible part starts at mask column 2, which is 0";
    picture.SetMask(nullptr, 0, 0);
    picture.AddMask(target.data(), 4, 0, 0);
    EXPECT_EQ(target, (std::vector<uint8_t>{200, 255, 200, 200})) << "no mask: nothing";
    picture.Destroy();
    mask.Destroy();
}

TEST(ImageBlit, TilesWrapFromTheStartPixel)
{
    Image picture;
    makePicture(picture, 3, 2);
    Target32 target(5, 3);
    // The start pixel -1, 3 lies outside the 3 x 2 picture and wraps to 2, 1. The expected column
    // adds 2 and not -1, because % gives a negative result for a negative left side.
    picture.BlitTiled(&kScreen, 5, 3, target.first(), target.pitch(), 0, 0, -1, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(target.at(x, y), pictureValue((x + 2) % 3, (y + 1) % 2)) << x << "," << y;
    EXPECT_TRUE(target.guardsIntact());
    picture.Destroy();
}

TEST(ImageBlit, RotatedDrawsStayInTheirClip)
{
    // The rotated draws need the sine and cosine tables, so these are built before the first one.
    buildTrigTables();
    Image picture;
    makePicture(picture, 6, 6);
    Image mask;
    fillMask(mask, 6, 6, 255);
    picture.SetMask(&mask, 0, 0);
    ScreenFormat screen(kScreen);
    // Both ends are inclusive, which leaves 4 x 4 = 16 pixels. The count below asks for at least
    // 12 of them, so up to four gaps pass at each angle.
    const Rect clip{3, 3, 6, 6};
    for (int angle : {0, 30, 90, 200})
    {
        Target32 target(12, 12);
        picture.BlitRotated(angle, clip, target.first(), target.pitch(), 5, 5);
        int drawn = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (target.at(x, y) != 0)
                {
                    ++drawn;
                    EXPECT_TRUE(x >= 3 && x <= 6 && y >= 3 && y <= 6)
                        << angle << ": " << x << "," << y;
                }
        EXPECT_GE(drawn, 12) << angle
                             << ": the clip lies under the picture (forward mapping leaves gaps)";
    }
    // A mask narrower than the picture would be read past its rows: nothing is drawn.
    Image narrow;
    fillMask(narrow, 3, 6, 255);
    picture.SetMask(&narrow, 0, 0);
    Target32 target(12, 12);
    // The clip is the whole target here, so an empty pixel at 5, 5 is due to the mask and not to
    // clipping.
    picture.BlitRotated(0, {0, 0, 11, 11}, target.first(), target.pitch(), 5, 5);
    EXPECT_EQ(target.at(5, 5), 0u);
    picture.Destroy();
    mask.Destroy();
    narrow.Destroy();
}

TEST(ImageBlit, PlayfieldIgnoresOffsetsAndSpanLists)
{
    Image field;
    makePicture(field, 800, 450);
    // An ordinary draw would move by these values. Here the picture has to fill the target from
    // corner to corner regardless.
    field.xOffset = 7;
    field.hotspotY = 3;
    Image mask;
    fillMask(mask, 800, 450, 255);
    // A span list made from zeros draws nothing, while the mask buffer says draw everything.
    // Filled corners therefore prove that the buffer was used.
    std::vector<uint8_t> clear(800 * 450, 0);
    mask.spanList = encodeSpanList(clear.data(), 800, 450);
    field.SetMask(&mask, 0, 0);
    ScreenFormat screen(kScreen);
    Target32 target(800, 450);
    field.BlitMaskedPlayfield(target.first(), target.pitch());
    EXPECT_EQ(target.at(0, 0), pictureValue(0, 0));
    EXPECT_EQ(target.at(799, 449), pictureValue(799, 449));
    EXPECT_TRUE(target.guardsIntact());
    field.Destroy();
    mask.Destroy();
}

// Drawing a picture masked over its backdrop in one go gives the bytes of the backdrop's copy
// followed by the masked draw: on the one-pass route and on each case left to the two draws.
TEST(ImageBlit, MaskedOverGivesTheBytesOfBothDraws)
{
    struct Case
    {
        const char* what;
        int32_t x, y;
        Rect clip;
        int32_t pictureW, pictureH;
        int32_t maskW, maskH, maskX, maskY; // maskW 0: no mask
        int32_t pictureOffsetX;
        bool spans;
        int32_t bits;
    };
    // The backdrop is always 64 x 40 and drawn at the same x, y as the picture, but the picture's
    // own offset moves only the picture. The 44 x 24 mask at 2, 3 still covers the 40 x 20
    // picture, while the 30 x 15 one leaves part of its picture uncovered.
    const Case cases[] = {
        {"inside, odd width", 3, 2, {5, 4, 17, 13}, 40, 20, 40, 20, 0, 0, 0, false, 32},
        {"one column", 3, 2, {9, 0, 9, 15}, 40, 20, 40, 20, 0, 0, 0, false, 32},
        {"both cut by the clip", -7, -5, {0, 0, 63, 39}, 64, 40, 64, 40, 0, 0, 0, false, 32},
        {"mask at an offset", 0, 0, {1, 1, 30, 17}, 40, 20, 44, 24, 2, 3, 0, false, 32},
        {"cut at the far corner", 30, 25, {0, 0, 63, 39}, 40, 20, 40, 20, 0, 0, 0, false, 32},
        {"picture smaller", 3, 2, {0, 0, 63, 39}, 40, 20, 40, 20, 0, 0, 0, false, 32},
        {"mask smaller than the picture", 0, 0, {0, 0, 63, 39}, 64, 40, 30, 15, 0, 0, 0, false, 32},
        {"picture moved by its offset", 0, 0, {0, 0, 63, 39}, 64, 40, 64, 40, 0, 0, 3, false, 32},
        {"span list of a whole draw", 0, 0, {0, 0, 63, 39}, 64, 40, 64, 40, 0, 0, 0, true, 32},
        {"16-bit pictures", 2, 1, {0, 0, 63, 39}, 40, 20, 40, 20, 0, 0, 0, false, 16},
        {"picture without a mask", 2, 1, {0, 0, 63, 39}, 40, 20, 0, 0, 0, 0, 0, false, 32},
    };
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. All cases
    // draw from this one generator, so adding or reordering cases changes the bytes of those that
    // follow.
    std::mt19937 random(11);
    const auto noise = [&](uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(random());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PixelFormat& format = c.bits == 16 ? kRgb16 : kScreen;
        Image backdrop, picture, mask;
        backdrop.Create(&format, 64, 40);
        picture.Create(&format, c.pictureW, c.pictureH);
        noise(backdrop.pixels, size_t(backdrop.pitch) * 40);
        noise(picture.pixels, size_t(picture.pitch) * size_t(c.pictureH));
        picture.xOffset = c.pictureOffsetX;
        if (c.maskW > 0)
        {
            mask.Create(&kEight, c.maskW, c.maskH);
            const uint8_t bytes[] = {0, 0, 0, 1, 0x80, 255, 255};
            // Covers the padding too, since the span list is encoded over the full pitch. The list
            // comes from these same bytes, so here it agrees with the mask buffer.
            for (int32_t i = 0; i < mask.pitch * c.maskH; ++i)
                mask.pixels[i] = bytes[random() % std::size(bytes)];
            if (c.spans)
                mask.spanList = encodeSpanList(mask.pixels, mask.pitch, c.maskH);
            picture.SetMask(&mask, c.maskX, c.maskY);
        }
        // Each row has 12 spare bytes: 268 in all for 32 bits, 140 for 16. They are compared as
        // well, so a write past the last column is caught.
        const int32_t pitch = 64 * c.bits / 8 + 12;
        std::vector<uint8_t> oneGo(size_t(pitch) * 40);
        noise(oneGo.data(), oneGo.size());
        // Copied before anything is drawn, so both ways start from the same noise and pixels that
        // neither touches compare equal.
        std::vector<uint8_t> twoDraws = oneGo;
        picture.BlitMaskedOverClipped(backdrop, oneGo.data(), pitch, c.x, c.y, c.clip, &format);
        // The backdrop has to go first: the masked draw leaves hidden pixels as they are, and they
        // must show the backdrop.
        backdrop.BlitClipped(twoDraws.data(), pitch, c.x, c.y, c.clip, &format);
        picture.BlitMaskedClipped(twoDraws.data(), pitch, c.x, c.y, c.clip, &format);
        // With equal buffers, mismatch stops at the end and the distance is the full size.
        // Otherwise it is the failing byte: 600 at a pitch of 268 is row 2, byte 64, which is
        // pixel 16 in 32 bits.
        const auto differ = std::mismatch(oneGo.begin(), oneGo.end(), twoDraws.begin());
        EXPECT_EQ(differ.first - oneGo.begin(), std::ptrdiff_t(oneGo.size()))
            << "the first byte that differs";
        picture.Destroy();
        backdrop.Destroy();
        mask.Destroy();
    }
}
