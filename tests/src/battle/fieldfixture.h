// A generated field emptied to air, for tests that lay their own dirt (with a user folder of
// their own for the sync log): the column table, images
// and clip box of a real field, in the pixel format the test asks for (0: no colour pixels).
#pragma once
#include "platform/pixelformat.h"
#include "src/battle/terrain.h"
#include "tests/src/settings/user_folder_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

class EmptyFieldTest : public UserFolderTest
{
protected:
    void makeField(int32_t bits)
    {
        savedFormat = screenPixelFormat;
        if (bits == 16)
            screenPixelFormat.Set(16, 0xF800, 0x07E0, 0x001F, 0);
        else if (bits > 0)
            screenPixelFormat.Set(bits, 0xFF0000, 0xFF00, 0xFF, 0);
        else
            screenPixelFormat = PixelFormat{};
        terrain.Generate();
        screenPixelFormat = savedFormat;
        std::memset(terrain.m_dirtMask.pixels, 0, size_t(terrain.m_dirtMask.pitch) * 450);
        if (terrain.m_image.pixels)
            std::memset(terrain.m_image.pixels, 0, size_t(terrain.m_image.pitch) * 450);
        for (TerrainColumn& column : terrain.m_columns)
            column = TerrainColumn{};
    }
    void SetUp() override
    {
        UserFolderTest::SetUp();
        makeField(0);
    }
    void TearDown() override
    {
        terrain.DestroyImages();
        UserFolderTest::TearDown();
    }

    uint8_t& mask(int32_t x, int32_t y)
    {
        return terrain.m_dirtMask.pixels[size_t(y) * terrain.m_dirtMask.pitch + size_t(x)];
    }
    // Rows y1..y2 of columns x1..x2 set to `value`.
    void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value)
    {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                mask(x, y) = value;
    }

    PixelFormat savedFormat;
};
