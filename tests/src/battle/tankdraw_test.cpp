// Drawing a tank with test-made art: which pictures a tank picks, that the bank's pictures are
// left as found, the dirt in front and the glow of a buried tank.
#include "engine/imagebank.h"
#include "platform/mathutil.h"
#include "src/battle/tank.h"
#include "src/screens/common.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A family picture: 5 x 5 bytes of `value`, cropped from the 98 x 78 canvas around its hot spot.
Image* addPicture(const std::string& name, uint8_t value, PaletteBlock* palette)
{
    // The picture joins the bank's name index and both of its lists. Tests reach pictures by
    // position in imageArray, so the order of the calls to this function fixes every index they
    // use.
    Image* image = new Image;
    image->Create(nullptr, 5, 5);
    for (int32_t y = 0; y < 5; ++y)
        std::memset(image->pixels + size_t(y) * size_t(image->pitch), value, 5);
    // The canvas centre is 49, 39. A crop starting at 47, 37 puts its middle pixel (2, 2) exactly
    // there, which is the hot spot the tests later expect.
    image->xOffset = 47;
    image->yOffset = 37;
    image->activePalette = image->defaultPalette = palette;
    std::snprintf(image->name, kImageNameSize, "%s", name.c_str());
    // Taken before the push_back, so the size is the very index the picture is about to get.
    art8Bank.nameIndex[name] = int32_t(art8Bank.imageArray.size());
    art8Bank.images.push_back(image);
    art8Bank.imageArray.push_back(image);
    return image;
}

// Callers count from 0 but the names count from 1: stem "turret" with n = 0 gives "turret0001".
std::string familyName(const char* stem, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d", stem, n + 1);
    return name;
}

// Lays the art in a fixed order: turrets at 0 to 359, gray bodies from 360, black overlays from
// 432 and the coverage masks from 504. The tests call setUpArt themselves because the pixel depth
// varies. The bank, the pixel format and the tanks are globals, so whatever a test builds has to
// be torn down again.
class TankDrawTest : public EmptyFieldTest
{
protected:
    void setUpArt(int32_t bits)
    {
        // The order matters: the format is set before convertPalette reads it, and the families
        // are in the bank before loadCommonGfx runs, after which the tests expect the family
        // indexes at 0, 360 and 432.
        makeField(bits);
        if (bits == 16)
            screenPixelFormat.Set(16, 0xF800, 0x07E0, 0x001F, 0);
        else
            screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        buildTrigTables();
        art8Bank.FreeAll();
        // Entry i has i in its three colour bytes, a plain grey ramp: picture value 255 is white
        // and 0 is black.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                steel.paletteEntries[i * 4 + c] = uint8_t(i);
        convertPalette(screenPixelFormat, steel);
        for (int n = 0; n < 360; ++n)
            addPicture(familyName("turret", n), 255, &steel);
        for (int n = 0; n < 72; ++n)
            addPicture(familyName("graytank", n), 255, &steel);
        for (int n = 0; n < 72; ++n)
            addPicture(familyName("blacktank", n), 0, &steel);
        // The body pictures' coverage, as the bank links it.
        for (int n = 0; n < 72; ++n)
        {
            // A pointer copy, so it stays valid when addPicture below grows imageArray.
            Image* body = art8Bank.imageArray[size_t(360 + n)];
            Image* coverage = addPicture(familyName("mask_graytank", n), 255, nullptr);
            body->defaultMask = coverage;
            body->SetMask(nullptr, 0, 0);
        }
        loadCommonGfx();
        bytes = bits / 8;
        pitch = 800 * bytes;
        // Zero filled, so a pixel no draw has touched reads back as 0.
        buffer.assign(size_t(pitch) * 450, 0);
        freeAllTanks();
    }
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        saved = screenPixelFormat;
    }
    void freeArt()
    {
        // Runs at the end of each depth pass and once more from TearDown, so every step has to
        // stand being repeated on empty art.
        killCommonGfx();
        art8Bank.FreeAll();
        freeAllTanks();
        screenPixelFormat = saved;
    }
    void TearDown() override
    {
        freeArt();
        EmptyFieldTest::TearDown();
    }
    Image* picture(int32_t first, int32_t n) { return art8Bank.imageArray[size_t(first + n)]; }
    uint32_t pixel(int32_t x, int32_t y) const
    {
        // Starts at zero because a 16-bit pixel copies only two bytes; the other two must not hold
        // leftovers when the value is compared.
        uint32_t value = 0;
        std::memcpy(&value, buffer.data() + size_t(y) * size_t(pitch) + size_t(x * bytes),
                    size_t(bytes));
        return value;
    }
    Tank& tankAt(double x, double y)
    {
        // The position has to be set before Update, which derives the hit centre from it.
        Tank& tank = *addTank();
        tank.x = x;
        tank.y = y;
        tank.m_settleTimer = -1;
        tank.Update(0.004); // the hit centre
        return tank;
    }

    PixelFormat saved;
    PaletteBlock steel;
    int32_t bytes = 4;
    int32_t pitch = 0;
    std::vector<uint8_t> buffer;
};

} // namespace

TEST_F(TankDrawTest, PicturesFollowTheAnglesAndAreLeftAsFound)
{
    for (int32_t bits : {32, 16})
    {
        SCOPED_TRACE(bits);
        setUpArt(bits);
        ASSERT_EQ(turretImageIndex, 0);
        ASSERT_EQ(grayTankImageIndex, 360);
        ASSERT_EQ(blackTankImageIndex, 432);
        EXPECT_EQ(picture(turretImageIndex, 359)->hotspotX, 49);
        EXPECT_EQ(picture(blackTankImageIndex, 71)->hotspotY, 39);

        struct Angles
        {
            double barrel, body;
            int32_t barrelImage, bodyImage;
        };
        // Barrels have one picture per degree, so 360 wraps to 0 and -10 to 350. Bodies have one
        // per 5 degrees: 359.99 / 5 is 71.998, cut to 71, the last one. The -1 marks the huge
        // angle, whose picture is worked out below as INT32_MAX % 360 = 127.
        for (const Angles& a : {Angles{360, 0, 0, 0}, Angles{-10, 0, 350, 0},
                                Angles{315, 359.99, 315, 71}, Angles{1e300, 0, -1, 0}})
        {
            freeAllTanks();
            Tank& tank = tankAt(400, 300);
            tank.m_barrelAngle = a.barrel;
            tank.m_bodyAngle = a.body;
            tank.m_colour = 3;
            Image* body = picture(grayTankImageIndex, a.bodyImage);
            // Draw shows the body in the player's ramp although the picture is shared, so the
            // palette is noted here and must be back in place afterwards.
            PaletteBlock* bodyPalette = body->activePalette;
            tank.Draw(buffer.data(), pitch);
            // A huge angle saturates and wraps like any other.
            const int32_t barrel =
                a.barrelImage >= 0 ? a.barrelImage : ((INT32_MAX % 360) + 360) % 360;
            EXPECT_EQ(tank.m_barrelImage, picture(turretImageIndex, barrel));
            EXPECT_EQ(tank.m_bodyImage, body);
            EXPECT_EQ(tank.m_bodyOverlay, picture(blackTankImageIndex, a.bodyImage));
            EXPECT_EQ(body->activePalette, bodyPalette);
            EXPECT_EQ(body->mask, body->defaultMask);
        }
        // The body is drawn in the player's ramp, not the steel one.
        const uint32_t drawn = pixel(400, 300);
        // The body art is value 255 throughout, so its pixel must be entry 255 of ramp 3, read
        // from the table that matches the depth.
        EXPECT_EQ(drawn, bits == 16 ? uint32_t(colourCodePalettes[3].convertedPixels16[255])
                                    : colourCodePalettes[3].convertedPixels[255]);
        freeArt();
    }
}

TEST_F(TankDrawTest, MissingFamiliesSkipTheirDraws)
{
    setUpArt(32);
    Tank& tank = tankAt(400, 300);
    // 400 / 5 = 80, while the bodies end at 71. Unlike the barrel angle this one is not wrapped,
    // so no body or overlay is picked.
    tank.m_bodyAngle = 400; // past the 72 bodies
    // A negative index stands for a family that is not in the bank.
    turretImageIndex = -1;
    tank.Draw(buffer.data(), pitch);
    EXPECT_EQ(tank.m_barrelImage, nullptr);
    EXPECT_EQ(tank.m_bodyImage, nullptr);
    EXPECT_EQ(tank.m_bodyOverlay, nullptr);
    for (int32_t y = 280; y < 310; ++y)
        for (int32_t x = 380; x < 420; ++x)
            ASSERT_EQ(pixel(x, y), 0u) << x << ", " << y;

    // The last family picture's neighbour is never taken for a member of the family.
    grayTankImageIndex = int32_t(art8Bank.imageArray.size()) - 3;
    // 355 / 5 = 71, so the index would be size - 3 + 71, which is 68 places past the end of
    // imageArray. The draw has to leave the picture null and not read there.
    tank.m_bodyAngle = 355;
    tank.Draw(buffer.data(), pitch);
    EXPECT_EQ(tank.m_bodyImage, nullptr);
}

TEST_F(TankDrawTest, ABuriedTankGlowsOnlyThroughDirt)
{
    for (int32_t bits : {32, 16})
    {
        SCOPED_TRACE(bits);
        setUpArt(bits);
        // Dirt from row 200 to the bottom across the whole width, so a tank at row 305 is well
        // under the surface.
        fill(0, 200, 799, 449, kGeneratedDirt);
        mask(398, 306) = 0; // an air pocket in the body, away from the probes
        Tank& tank = tankAt(400, 305);
        ASSERT_TRUE(tank.IsBuried());
        tank.m_colour = 0;
        std::memset(colourCodePalettes[0].convertedPixels, 0,
                    sizeof colourCodePalettes[0].convertedPixels);
        tank.Draw(buffer.data(), pitch);
        // The terrain's colours are black: what shows on dirt is the grey glow.
        EXPECT_NE(pixel(400, 305), 0u);
        // The pocket is two columns left of the tank's centre and one row below it, inside the 5 x
        // 5 body. It stays black while the dirt pixel just above it glows, so the glow follows the
        // dirt mask and not only the body's shape.
        EXPECT_EQ(pixel(398, 306), 0u);
        EXPECT_NE(pixel(398, 305), 0u);
        EXPECT_EQ(picture(grayTankImageIndex, 0)->mask,
                  picture(grayTankImageIndex, 0)->defaultMask);
        // addPicture gives turrets no mask, so one found here would have been left behind by the
        // glow.
        EXPECT_EQ(picture(turretImageIndex, 315)->hasMask, 0);
        EXPECT_EQ(picture(turretImageIndex, 315)->hotspotX, 49);

        // At the field's edges the draws are clipped.
        for (auto [x, y] : {std::pair{13.0, 449.0}, {0.0, 0.0}, {799.0, 449.0}})
        {
            // Nothing is compared here. Around 0, 0 part of the art falls at negative coordinates,
            // and at row 449 part falls below the buffer, so an unclipped draw would write outside
            // it.
            Tank& edge = tankAt(x, y);
            edge.Draw(buffer.data(), pitch);
        }
        freeArt();
    }
}
