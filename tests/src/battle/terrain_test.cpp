/*
 * Checks that terrain generation repeats exactly for a given type and seed and stays within its
 * height limits, and that painting the rock strata in one pass gives the same bytes as a slow
 * reference painter. The generation tests drive the global terrain through the option row and
 * netRandomState, then copy the outcome into a Generated value, because the next run overwrites
 * the terrain. The painting tests need no fixture: they chain layer depths from the top down with
 * computeLayerDepth and paint the same layers both ways at three pixel depths.
 */
#include "src/battle/terrain.h"

#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "src/battle/netrandom.h"
#include "src/battle/synclog.h"
#include "src/settings/gamesettings.h"
#include "tests/src/settings/user_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A snapshot of one run that outlives the next Generate. The mask is packed to width x height
// without row padding, state is the random state after the run, and log stays empty unless the run
// was logged.
struct Generated
{
    std::vector<uint8_t> mask;
    std::vector<TerrainColumn> columns;
    uint32_t state;
    std::string log;
};

class TerrainGenerationTest : public UserFolderTest
{
protected:
    void TearDown() override
    {
        // The terrain and the option row are globals; both are reset so that the next test does
        // not inherit a field or a type.
        closeSyncLogs();
        terrain.DestroyImages();
        gameOptionRows[0].value = 0;
        UserFolderTest::TearDown();
    }

    Generated generate(int32_t type, uint32_t seed, bool logged)
    {
        // Type and seed are inputs that Generate reads from globals, so both must be set before
        // it, on every run.
        gameOptionRows[0].value = type;
        netRandomState = seed;
        if (logged)
            openSyncLogs();
        terrain.Generate();
        Generated out;
        if (logged)
        {
            // Closed before reading, so that everything written has reached the file.
            closeSyncLogs();
            out.log = readUserFile("synclog.txt");
        }
        const Image& m = terrain.m_dirtMask;
        // Copied row by row, because the pitch may be larger than the width and padding must not
        // enter comparisons or checksums.
        for (int32_t y = 0; y < m.height; ++y)
            out.mask.insert(out.mask.end(), m.pixels + size_t(y) * m.pitch,
                            m.pixels + size_t(y) * m.pitch + m.width);
        out.columns = terrain.m_columns;
        out.state = netRandomState;
        return out;
    }
};

// Compares raw bytes, which is stricter than ==: two floating-point values that differ only in the
// sign of zero would count as different.
bool sameColumns(const std::vector<TerrainColumn>& a, const std::vector<TerrainColumn>& b)
{
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(TerrainColumn)) == 0;
}

TEST_F(TerrainGenerationTest, EveryTypeIsRepeatableAndShapedWithinItsBounds)
{
    for (int32_t type = 0; type <= 4; ++type)
        for (uint32_t seed = 1; seed <= 50; ++seed)
        {
            SCOPED_TRACE("type " + std::to_string(type) + " seed " + std::to_string(seed));
            // Only the first five seeds are logged; for the others both logs are empty and compare
            // equal.
            const bool logged = seed <= 5;
            const Generated first = generate(type, seed * 7919u, logged);
            const Generated second = generate(type, seed * 7919u, logged);
            ASSERT_EQ(first.mask, second.mask);
            ASSERT_TRUE(sameColumns(first.columns, second.columns));
            // Equal end states show that both runs made their random draws alike, even where a
            // draw left no trace in the field.
            ASSERT_EQ(first.state, second.state);
            ASSERT_EQ(first.log, second.log);
            if (logged)
            {
                ASSERT_NE(first.log.find("file=\"terrain\""), std::string::npos);
                // The random type is drawn first; a fixed type starts with its own profile.
                const bool randomFirst = first.log.rfind("<NETRND num=\"4\" result=", 0) == 0 &&
                                         first.log.find("line=\"114\"") < first.log.find('\n');
                ASSERT_EQ(randomFirst, type == 4);
            }

            ASSERT_EQ(first.columns.size(), 800u);
            // Rows count downwards, so the largest surface value is the lowest ground.
            int32_t deepest = 0;
            for (int32_t x = 0; x < 800; ++x)
            {
                const int32_t surface = first.columns[size_t(x)].y;
                ASSERT_GE(surface, 116) << x;
                ASSERT_LE(surface, 392) << x;
                deepest = std::max(deepest, surface);
                // Every column is solid: 0 above the surface row and 128 from that row to the
                // bottom, with no holes or overhangs.
                for (int32_t y = 0; y < 450; ++y)
                    ASSERT_EQ(first.mask[size_t(y) * 800 + size_t(x)], y < surface ? 0 : 128)
                        << x << "," << y;
            }
            // The per-column limits alone would accept a flat field; at least one column has to
            // reach down to row 373.
            ASSERT_GE(deepest, 373);
        }
}

TEST_F(TerrainGenerationTest, FixedSeedsKeepTheirMasks)
{
    // Both builds and both computers must lay exactly these fields.
    const uint32_t expected[5] = {4108543405u, 2729624535u, 1841913890u, 3431573263u, 3514675490u};
    for (int32_t type = 0; type <= 4; ++type)
    {
        const Generated field = generate(type, 123456789u, false);
        // The sum covers 800 x 450 = 360000 packed bytes. A change in the order of random draws or
        // in rounding that moves a single surface pixel shows up here.
        const uint32_t crc = computeCrc32(0, field.mask.data(), int32_t(field.mask.size()));
        EXPECT_EQ(crc, expected[type]) << "type " << type;
    }
}

TEST_F(TerrainGenerationTest, TypesOutsideTheRowClampAndClearedTerrainIsEmpty)
{
    // The types run from 0 to 4, so 17 must act as 4 and -3 as 0. The shared seed makes the masks
    // comparable.
    const Generated random = generate(4, 99, false);
    const Generated above = generate(17, 99, false);
    EXPECT_EQ(random.mask, above.mask);
    const Generated hill = generate(0, 99, false);
    const Generated below = generate(-3, 99, false);
    EXPECT_EQ(hill.mask, below.mask);

    terrain.DestroyImages();
    EXPECT_EQ(terrain.m_width, -1);
    EXPECT_EQ(terrain.m_height, -1);
    EXPECT_EQ(terrain.m_roughness, 1.0);
    EXPECT_TRUE(terrain.m_columns.empty());
    EXPECT_EQ(terrain.m_image.pixels, nullptr);
    EXPECT_EQ(terrain.m_dirtMask.pixels, nullptr);
    EXPECT_FALSE(terrain.HasField());
}

// The painting as the strata are described: every layer over the whole column below its depth,
// then each layer's rows darkened.
void paintLayerByLayer(Image& target, const std::vector<RockLayer>& layers,
                       const std::vector<const Image*>& art)
{
    // Goes from the top layer to the deepest: each one covers its column down to the bottom, and
    // the next paints over the part below its own depth.
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (!art[i])
            continue;
        PaletteBlock ramp;
        const uint8_t* c = layers[i].rampColour;
        fillColorRamp(255, 0, ramp.paletteEntries, 0, 0, 0, c[0], c[1], c[2]);
        convertPaletteBlock(target.format, ramp.paletteEntries, ramp);
        Image& tile = const_cast<Image&>(*art[i]);
        tile.activePalette = &ramp;
        for (int32_t x = 0; x < target.width; ++x)
        {
            // The source offsets are the target position modulo the tile size, so the pattern is
            // anchored to the field's origin and joins up between columns of different depth. A
            // depth at or past the bottom leaves no rows to draw.
            const int32_t d = layers[i].depth[size_t(x)];
            if (d < target.height)
                tile.BlitTiled(&target.format, 1, target.height - d, target.pixels, target.pitch, x,
                               d, x % tile.width, d % tile.height);
        }
        // The ramp is local to this pass, so the pointer must not outlive it.
        tile.activePalette = nullptr;
    }
    // A layer is darkened from its own depth to that of the layer below, so the last one gets no
    // shade. A layer without a picture still darkens its rows, over whatever shows through from
    // above.
    for (size_t i = 0; i + 1 < layers.size(); ++i)
        for (int32_t x = 0; x < target.width; ++x)
            for (int32_t y = layers[i].depth[size_t(x)];
                 y < layers[i + 1].depth[size_t(x)] && y < target.height; ++y)
                if (y >= 0)
                    blendPixel(target.format, target.pixels, target.pitch, x, y, 0, 0, 0,
                               uint8_t(rockShadeAlpha(layers[i], y, target.height)));
}

// Releases the pixels when it goes out of scope, also when a failed ASSERT returns early.
struct OwnedImage : Image
{
    ~OwnedImage() { Destroy(); }
};

std::unique_ptr<OwnedImage> makeTile(int32_t w, int32_t h, int32_t salt)
{
    // Values run from 141 to 250, since the remainder is 0 to 109. The salt shifts the pattern so
    // that tiles differ from each other.
    auto tile = std::make_unique<OwnedImage>();
    tile->Create(nullptr, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            tile->pixels[size_t(y) * tile->pitch + size_t(x)] =
                uint8_t(141 + (x * 7 + y * 13 + salt * 31) % 110);
    return tile;
}

TEST(RockPainting, OnePassEqualsLayerByLayerAtEveryDepth)
{
    const int32_t width = 800;
    const int32_t height = 450;
    std::vector<RockLayer> layers(6);
    // Thin and thick layers are mixed. The fifth is as thick as the field is high, which pushes
    // the sixth past the bottom edge; the last thickness is not used, as no layer follows.
    const double thickness[6] = {4, 1, 10, 30, height, 1};
    for (size_t i = 0; i < layers.size(); ++i)
    {
        layers[i].rampColour[1] = uint8_t(250 - 25 * i);
        layers[i].shadeEnd = 0.3;
        layers[i].thickness = thickness[i];
    }
    layers[0].depth.resize(width);
    // A jagged surface with a 60-row step after column 400: column 1 is 150 + 37 = 187, and column
    // 401 is 150 + 4 + 60 = 214.
    for (int32_t x = 0; x < width; ++x)
        layers[0].depth[size_t(x)] = 150 + (x * 37 % 91) + (x > 400 ? 60 : 0);
    // Must run from the top down, since each call reads the depth that the call before it wrote.
    for (size_t i = 0; i + 1 < layers.size(); ++i)
        computeLayerDepth(layers[i], layers[i + 1], width, height);

    std::vector<std::unique_ptr<OwnedImage>> tiles;
    tiles.push_back(makeTile(64, 64, 0));
    tiles.push_back(makeTile(37, 20, 1));
    tiles.push_back(makeTile(64, 64, 2));
    tiles.push_back(makeTile(5, 64, 3));
    tiles.push_back(makeTile(64, 3, 4));
    // Layer 1 has no picture: the layer above it shows through.
    const std::vector<const Image*> art = {tiles[0].get(), nullptr,        tiles[1].get(),
                                           tiles[2].get(), tiles[3].get(), tiles[4].get()};

    const struct
    {
        int32_t bits;
        uint32_t r, g, b;
    } formats[] = {
        {16, 0xF800, 0x07E0, 0x001F}, {24, 0xFF0000, 0xFF00, 0xFF}, {32, 0xFF0000, 0xFF00, 0xFF}};
    for (const auto& f : formats)
    {
        SCOPED_TRACE(f.bits);
        PixelFormat format;
        format.Set(f.bits, f.r, f.g, f.b, 0);
        OwnedImage expected;
        OwnedImage painted;
        expected.Create(&format, width, height);
        painted.Create(&format, width, height);
        paintLayerByLayer(expected, layers, art);
        paintRockLayers(painted, layers, art);
        ASSERT_EQ(std::memcmp(expected.pixels, painted.pixels, size_t(expected.pitch) * height), 0);
        // The ground is painted at all, and the air above it stays black.
        const auto pixelAt = [&](int32_t row)
        {
            uint32_t value = 0;
            std::memcpy(&value, painted.pixels + size_t(row) * painted.pitch, size_t(f.bits / 8));
            return value;
        };
        // Guards against two equally blank images passing the comparison. Column 0 has its surface
        // at row 150, so row 449 is ground and row 100 is air.
        ASSERT_NE(pixelAt(449), 0u);
        ASSERT_EQ(pixelAt(100), 0u);
    }
}

TEST(RockPainting, ShadeGrowsWithDepth)
{
    RockLayer layer{};
    layer.shadeEnd = 0.3;
    const int32_t rows[] = {0, 225, 449};
    // The alpha grows evenly with the row: 255 * 0.3 * 225 / 450 = 38.25 gives 38, and row 449
    // gives 76.33, so 76.
    const int32_t alphas[] = {0, 38, 76};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rockShadeAlpha(layer, rows[i], 450), alphas[i]) << rows[i];
}

TEST(RockPainting, LayerDepthFollowsTheLayerAboveByItsThickness)
{
    RockLayer flat{};
    flat.thickness = 10;
    flat.depth.assign(800, 200);
    RockLayer next{};
    // The depth of next starts out empty; computeLayerDepth sizes it to the width. Level ground
    // just moves down by the thickness, 200 + 10 = 210.
    computeLayerDepth(flat, next, 800, 450);
    for (int32_t d : next.depth)
        EXPECT_EQ(d, 210);

    // A single deep notch widens into a bowl of the thickness's radius below it.
    flat.depth[400] = 300;
    computeLayerDepth(flat, next, 800, 450);
    EXPECT_EQ(next.depth[400], 310);
    // Column 395 is 5 from the notch, inside the radius of 10, so it is pulled deeper. Column 380
    // is 20 away and keeps the plain 210.
    EXPECT_GT(next.depth[395], 210);
    EXPECT_EQ(next.depth[380], 210);
}

} // namespace
