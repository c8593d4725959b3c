// The pictures our weapon parts stamp and colour with, made from drawings.
#include "tools/weaponframes.h"

#include <gtest/gtest.h>

namespace {

PngPicture rgbaPicture(int width, int height, const std::vector<uint8_t>& pixels)
{
    PngPicture picture;
    picture.kind = PngKind::Rgba;
    picture.width = width;
    picture.height = height;
    picture.pixels = pixels;
    return picture;
}

} // namespace

TEST(WeaponFrames, IntensityIsTheBrightnessOverBlackInLevelsUpToThirtyTwo)
{
    const struct
    {
        uint8_t r, g, b, a;
        uint8_t level;
    } cases[] = {
        {255, 255, 255, 255, 32}, // full white: the layer colour at full strength
        {0, 0, 0, 255, 0},        {255, 255, 255, 0, 0}, // see-through is nothing
        {255, 255, 255, 128, 16}, {255, 0, 0, 255, 10},  // red weighs 0.299
        {0, 255, 0, 255, 19},     {0, 0, 255, 255, 4},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> frame = intensityFrame(rgbaPicture(1, 1, {c.r, c.g, c.b, c.a}));
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0], c.level)
            << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a);
    }
}

TEST(WeaponFrames, APaletteIsReadAlongTheMiddleRowOfTheStrip)
{
    // 512 columns, two per entry; the top and bottom rows are black and must not be read.
    std::vector<uint8_t> pixels(size_t(512) * 3 * 4, 0);
    for (int x = 0; x < 512; ++x)
    {
        uint8_t* middle = &pixels[size_t(512 + x) * 4];
        middle[0] = uint8_t(x / 2);
        middle[1] = uint8_t(255 - x / 2);
        middle[2] = 7;
        middle[3] = 255;
    }
    const auto palette = paletteFromStrip(rgbaPicture(512, 3, pixels));
    ASSERT_EQ(palette.size(), 256u);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(palette[size_t(i)][0], i);
        EXPECT_EQ(palette[size_t(i)][1], 255 - i);
        EXPECT_EQ(palette[size_t(i)][2], 7);
    }
    EXPECT_TRUE(paletteFromStrip(rgbaPicture(0, 0, {})).empty());
}
