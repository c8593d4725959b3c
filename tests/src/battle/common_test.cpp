/*
 * Checks restorePlayfieldRect by giving the frame, the background and the field three different
 * colours, calling it, and reading the frame back pixel by pixel. SetUp builds the shared images
 * and a field with dirt from row 300 down, so the colour of a repainted pixel tells which source
 * it came from. The frame must be refilled before each case, or an earlier repaint would pass for
 * the current one.
 */
#include "src/battle/common.h"

#include "engine/frame.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kUntouched = 0x00EEEEEE;
constexpr uint32_t kBackground = 0x00111111;
constexpr uint32_t kDirtColour = 0x00222222;

// Rows lie pitch bytes apart and a pixel takes 4 bytes, so this fits 32-bit images alone.
// Coordinates are not checked.
uint32_t& pixelOf(Image& image, int32_t x, int32_t y)
{
    return *reinterpret_cast<uint32_t*>(image.pixels + size_t(y) * image.pitch + 4 * size_t(x));
}

void fillImage(Image& image, uint32_t value)
{
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            pixelOf(image, x, y) = value;
}

class RestoreTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        // The field has to come first, because the frame and the background take their pixel
        // format from terrain.m_image.
        makeField(32);
        fillImage(terrain.m_image, kDirtColour);
        fill(0, 300, 799, 449, 128); // dirt below row 300
        frameImage.Create(&terrain.m_image.format, 800, 600);
        backgroundImage.Create(&terrain.m_image.format, 800, 600);
        fillImage(backgroundImage, kBackground);
    }
    void TearDown() override
    {
        frameImage.Destroy();
        frameImage.Init();
        backgroundImage.Destroy();
        backgroundImage.Init();
        EmptyFieldTest::TearDown();
    }
};

TEST_F(RestoreTest, RepaintsOnlyTheClippedRectangle)
{
    const struct
    {
        const char* name;
        int32_t x, width, y, height;
        // Edges are inclusive: x 790 with width 20 would end at 809 and is cut to 799. INT32_MIN
        // with width INT32_MAX ends at column -2, left of the field.
        int32_t left, top, right, bottom; // what is repainted; left > right: nothing
    } cases[] = {
        {"inside", 100, 10, 295, 10, 100, 295, 109, 304},
        {"past row 449", 790, 20, 440, 200, 790, 440, 799, 449},
        {"right of 799", 800, 5, 0, 10, 1, 0, 0, 0},
        {"negative x", -5, 10, 0, 3, 0, 0, 4, 2},
        {"width 0", 100, 0, 100, 5, 1, 0, 0, 0},
        {"height negative", 100, 5, 100, -5, 1, 0, 0, 0},
        {"INT32_MAX corner", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 1, 0, 0, 0},
        {"INT32_MIN with INT32_MAX width", INT32_MIN, INT32_MAX, 0, 1, 1, 0, 0, 0},
        {"everything", 0, INT32_MAX, 0, INT32_MAX, 0, 0, 799, 449},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fillImage(frameImage, kUntouched);
        restorePlayfieldRect(c.x, c.width, c.y, c.height);
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x)
            {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                // The "inside" case spans rows 295 to 304: rows 295 to 299 expect the background,
                // rows 300 to 304 the dirt.
                const uint32_t expected =
                    !inside ? kUntouched : (y >= 300 ? kDirtColour : kBackground);
                ASSERT_EQ(pixelOf(frameImage, x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(RestoreTest, NothingWithoutFramePixelsOrField)
{
    frameImage.Destroy();
    frameImage.Init();
    // With no frame pixels there is nothing to read back, so this call just has to return.
    restorePlayfieldRect(0, 800, 0, 450);
    frameImage.Create(&terrain.m_image.format, 800, 600);
    fillImage(frameImage, kUntouched);
    terrain.DestroyImages();
    restorePlayfieldRect(0, 800, 0, 450);
    EXPECT_EQ(pixelOf(frameImage, 10, 10), kUntouched);
}

} // namespace
