// Drawing a tank with our art at 32 bits: a resting tank beside pixman compositing the same
// rectangles (barrel and body OVER, highlights ADD, the dirt box through an a8 mask), and a
// buried tank, whose glow adds two small blits, beside the resting one.
#include "bench/ratio_reporter.h"
#include "engine/imagebank.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/screens/common.h"

#include <pixman.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The pitch is in bytes: 3200 for 800 pixels of four bytes.
constexpr int32_t kWidth = 800, kHeight = 450, kPitch = kWidth * 4;

// All three cases draw into this buffer, and the pixman target wraps its memory, so it must keep
// its size once setUpPixman has run.
std::vector<uint8_t> screen(size_t(kPitch) * kHeight);
// Both come from addTank. This one is still used after the second call, so the code relies on
// earlier tanks staying where they are.
Tank* resting = nullptr;
Tank* buried = nullptr;

// A field of dirt from row 300, its colours a gradient, with a buried tank's mound at 600.
void makeField()
{
    // Fills the terrain's fields directly. The image takes currentPixelFormat, which must already
    // be set and 32 bits deep, as four bytes are written per pixel.
    terrain.m_width = kWidth;
    terrain.m_height = kHeight;
    terrain.m_image.Create(currentPixelFormat, kWidth, kHeight);
    terrain.m_dirtMask.Create(nullptr, kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            // The mound covers columns 571 to 629 and rows 261 to 299, above the level ground and
            // around the spot where main puts the buried tank.
            const bool dirt = y >= 300 || (x > 570 && x < 630 && y > 260);
            terrain.m_dirtMask.pixels[size_t(y) * size_t(terrain.m_dirtMask.pitch) + size_t(x)] =
                dirt ? kGeneratedDirt : 0;
            // Red follows the column and green the row, both wrapping at 256: pixel (300, 310)
            // gets 44 and 54, hence 0xFF2C3600.
            const uint32_t colour = 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8;
            std::memcpy(terrain.m_image.pixels + size_t(y) * size_t(terrain.m_image.pitch) +
                            size_t(x) * 4,
                        &colour, 4);
        }
    terrain.m_image.SetMask(&terrain.m_dirtMask, 0, 0);
}

// The buffer is not cleared between iterations, so each draw lands on the one before;
// pixmanTankLayers works the same way.
void drawResting(benchmark::State& state)
{
    for (auto _ : state)
    {
        resting->Draw(screen.data(), kPitch);
        benchmark::DoNotOptimize(screen.data());
    }
}

void drawBuried(benchmark::State& state)
{
    for (auto _ : state)
    {
        buried->Draw(screen.data(), kPitch);
        benchmark::DoNotOptimize(screen.data());
    }
}

// A premultiplied a8r8g8b8 copy of an 8-bit picture through a palette, its bytes as alpha.
pixman_image_t* premultiplied(const Image& picture, const PaletteBlock* palette)
{
    // Given no memory, pixman allocates the pixels itself and picks the stride, which it reports
    // in bytes; hence the division by 4 to step in words.
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, picture.width, picture.height, nullptr, 0);
    uint32_t* bits = pixman_image_get_data(image);
    const int32_t stride = pixman_image_get_stride(image) / 4;
    // A picture without a mask serves as its own: its bytes are then both palette index and alpha.
    const Image& mask = picture.mask ? *picture.mask : picture;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
        {
            const uint8_t index = picture.pixels[size_t(y) * size_t(picture.pitch) + size_t(x)];
            const uint32_t alpha = mask.pixels[size_t(y) * size_t(mask.pitch) + size_t(x)];
            // Without a palette the colour is white, so a byte of 200 ends up as 0xC8C8C8C8.
            const uint32_t colour = palette ? palette->convertedPixels[index] : 0x00FFFFFFu;
            // pixman's OVER expects colours already scaled by alpha. Colour 0xFF8040 at alpha 128
            // gives 128, 64 and 32, stored as 0x80804020.
            const uint32_t r = ((colour >> 16) & 255) * alpha / 255;
            const uint32_t g = ((colour >> 8) & 255) * alpha / 255;
            const uint32_t b = (colour & 255) * alpha / 255;
            bits[y * stride + x] = alpha << 24 | r << 16 | g << 8 | b;
        }
    return image;
}

struct PixmanLayers
{
    pixman_image_t* target = nullptr;
    pixman_image_t* barrel = nullptr;
    pixman_image_t* body = nullptr;
    pixman_image_t* overlay = nullptr;
    pixman_image_t* field = nullptr;
    pixman_image_t* dirt = nullptr;
    // Top left corners on the screen, worked out once in setUpPixman so that the timed loop only
    // composites.
    int32_t barrelX = 0, barrelY = 0, bodyX = 0, bodyY = 0, boxX = 0, boxY = 0;
};
PixmanLayers layers;

void setUpPixman()
{
    resting->Draw(screen.data(), kPitch); // picks the pictures
    const Image& barrel = *resting->m_barrelImage;
    const Image& body = *resting->m_bodyImage;
    const Image& overlay = *resting->m_bodyOverlay;
    // Wraps the buffer the tanks draw into, so both sides of the ratio write to the same memory.
    layers.target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                             reinterpret_cast<uint32_t*>(screen.data()), kPitch);
    layers.barrel = premultiplied(barrel, barrel.defaultPalette);
    // The body goes through the palette of the tank's colour, whereas barrel and highlights use
    // the one their picture carries.
    layers.body = premultiplied(body, &colourCodePalettes[resting->m_colour]);
    layers.overlay = premultiplied(overlay, overlay.defaultPalette);
    // Shares the terrain's pixels instead of copying them, so the terrain image must stay
    // allocated while the cases run.
    layers.field = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                            reinterpret_cast<uint32_t*>(terrain.m_image.pixels),
                                            terrain.m_image.pitch);
    // A separate mask is needed because the terrain marks dirt with its own non-zero value, while
    // pixman reads the byte as coverage; here any dirt becomes 255.
    layers.dirt = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, nullptr, 0);
    uint8_t* dirt = reinterpret_cast<uint8_t*>(pixman_image_get_data(layers.dirt));
    const int32_t stride = pixman_image_get_stride(layers.dirt);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            dirt[y * stride + x] =
                terrain.m_dirtMask.pixels[size_t(y) * size_t(terrain.m_dirtMask.pitch) + size_t(x)]
                    ? 255
                    : 0;
    // Turns an anchor point into a picture's left or top edge. With the anchor at 200, an offset
    // of 3 and a hotspot of 16, the edge is 187.
    const auto placed = [](const Image& image, int32_t at, bool vertical) {
        return vertical ? at + image.yOffset - image.hotspotY : at + image.xOffset - image.hotspotX;
    };
    const int32_t pivotX = truncateToInt32(resting->BarrelPivotX());
    const int32_t pivotY = truncateToInt32(resting->BarrelPivotY());
    layers.barrelX = placed(barrel, pivotX, false);
    layers.barrelY = placed(barrel, pivotY, true);
    layers.bodyX = placed(body, truncateToInt32(resting->x), false);
    layers.bodyY = placed(body, truncateToInt32(resting->y), true);
    // The corner of the 41 x 41 dirt box around the tank's centre: a centre at 200 gives 179.5,
    // cut to 179, so the box spans 179 to 219.
    layers.boxX = truncateToInt32(resting->m_centreX - 20.5);
    layers.boxY = truncateToInt32(resting->m_centreY - 20.5);
}

void pixmanTankLayers(benchmark::State& state)
{
    const Image& barrel = *resting->m_barrelImage;
    const Image& body = *resting->m_bodyImage;
    const Image& overlay = *resting->m_bodyOverlay;
    for (auto _ : state)
    {
        // The order matters: the highlights brighten a body that is already drawn, and the dirt
        // comes last so that it covers what lies in the ground.
        pixman_image_composite32(PIXMAN_OP_OVER, layers.barrel, nullptr, layers.target, 0, 0, 0, 0,
                                 layers.barrelX, layers.barrelY, barrel.width, barrel.height);
        pixman_image_composite32(PIXMAN_OP_OVER, layers.body, nullptr, layers.target, 0, 0, 0, 0,
                                 layers.bodyX, layers.bodyY, body.width, body.height);
        pixman_image_composite32(PIXMAN_OP_ADD, layers.overlay, nullptr, layers.target, 0, 0, 0, 0,
                                 layers.bodyX, layers.bodyY, overlay.width, overlay.height);
        // Field and mask are as large as the screen, so source, mask and target all use the same
        // corner and each terrain pixel lands on its own place.
        pixman_image_composite32(PIXMAN_OP_OVER, layers.field, layers.dirt, layers.target,
                                 layers.boxX, layers.boxY, layers.boxX, layers.boxY, layers.boxX,
                                 layers.boxY, 41, 41);
        benchmark::DoNotOptimize(screen.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The art bank is opened by a relative name, so the working directory has to be set first.
    std::filesystem::current_path(VARDUNE_GAME_DIR);
    // Set before the bank is loaded and the field is made, since both are handed this format.
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &screenPixelFormat;
    buildTrigTables();
    shapeScreenGrid();
    if (art8Bank.Load("art8.bbk", kBankModeRaw, currentPixelFormat) != 1)
    {
        std::fprintf(stderr, "tank_bench: art8.bbk not found in %s\n", VARDUNE_GAME_DIR);
        return 1;
    }
    loadCommonGfx();
    makeField();
    resting = addTank();
    resting->PlaceAtColumn(200);
    resting->m_colour = 1;
    resting->m_barrelAngle = 300;
    resting->Update(0.004);
    buried = addTank();
    // Placed by coordinates rather than by column, which puts it at the level of the ground,
    // beneath the mound.
    buried->x = 600;
    buried->y = 300;
    buried->m_colour = 2;
    buried->m_barrelAngle = 240;
    buried->Update(0.004);
    if (!resting->IsBuried() && buried->IsBuried())
        setUpPixman();
    if (!resting->m_barrelImage || !resting->m_bodyImage || !resting->m_bodyOverlay)
    {
        std::fprintf(stderr, "tank_bench: the tank pictures are missing\n");
        return 1;
    }
    // The resting tank's case stands next to pixman's, so the two sides of the first ratio run
    // back to back within a round.
    const std::vector<BenchCase> cases = {{"draw_tank", drawResting},
                                          {"pixman_tank_layers", pixmanTankLayers},
                                          {"draw_buried_tank", drawBuried}};
    RatioReporter reporter;
    runInRounds(argc, argv, cases, reporter);
    reporter.PrintRatio("draw_tank", "pixman_tank_layers", "pixman_tank_layers");
    // Here the resting tank is the peer, so a value above 1 is the extra cost of drawing the
    // buried one.
    reporter.PrintRatio("draw_buried_tank", "draw_tank", "draw_tank");
    benchmark::Shutdown();
    return 0;
}
