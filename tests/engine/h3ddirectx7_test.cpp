// The graphics driver on the null layer: the primitives it hands to the device, recorded, and
// the pixels the device's rasteriser makes of them, worked out by hand.
#include "engine/h3ddirectx7.h"
#include "platform/os/null/messagebox_records.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/window_records.h"
#include "platform/shell.h"
#include "tests/support/driver_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The driver under test is one global object, so every test opens it afresh and shuts it down
// again. Its primitives go to the sink, which records each draw and, once rasterise is set, has it
// turned into pixels as well.
class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These records and shellState are shared by the whole process. They are cleared before
        // this test's window and device leave their marks in them.
        os::windowRecord = os::WindowRecord{};
        os::presentRecord = os::PresentRecord{};
        os::messageBoxRecord = os::MessageBoxRecord{};
        shellState = ShellState{};
        ASSERT_TRUE(os::openWindow(kWidth, kHeight, "driver"));
        // Init fails at SetCooperativeLevel while this is 0.
        shellState.mainWindow = 1;
        driver.ClearFields(); // a fresh slot array for each test
        ASSERT_EQ(driver.Init(kWidth, kHeight, 32, 0, 0), 1);
        driver.SetPrimitiveSink(&sink);
    }
    void TearDown() override
    {
        driver.Shutdown();
        // The sink dies with the fixture while the driver lives on, so the driver must not keep
        // the pointer.
        driver.SetPrimitiveSink(nullptr);
        os::destroyWindow();
    }

    // Draws through the rasteriser from here on, onto a cleared back buffer in a scene.
    void rasterise(int blendMode = 0)
    {
        sink.rasterise = true;
        driver.Clear(0, 0, 0, 0);
        driver.SetBlendMode(blendMode);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(driver.BeginScene(), 1);
    }

    // Reads from the surface the sink draws to, which is the texture while rendering into one.
    // Rows are found by the surface's pitch in bytes, not by the width. A failed lock is reported
    // and gives 0.
    uint32_t pixel(int x, int y) const
    {
        uint8_t* pixels = nullptr;
        EXPECT_EQ(os::lockSurface(sink.target, pixels), os::DeviceResult::Ok);
        uint32_t value = 0;
        if (pixels)
            std::memcpy(&value, pixels + y * os::surfacePitch(sink.target) + x * 4, 4);
        os::unlockSurface(sink.target);
        return value;
    }

    int texture(const std::vector<uint32_t>& pixels, int size)
    {
        return driver.CreateTexture(pixels.data(), size);
    }

    H3DDirectX7& driver = h3dDirectX7;
    RecordingSink sink;
};

// Compares floats exactly, which works because the expected corners are small whole numbers.
bool sameVertex(const os::DeviceVertex& v, float x, float y, uint32_t colour)
{
    return v.x == x && v.y == y && v.diffuse == colour;
}

} // namespace

TEST(DriverColours, PackClampedPerChannel)
{
    const struct
    {
        double r, g, b, a;
        // Alpha is the top byte, then red, green and blue. Values are clamped to 0..1 and scaled
        // by 255; the fraction is dropped, so 0.5 gives 127 or 0x7F, and 0.2 gives 51 or 0x33.
        uint32_t packed;
    } cases[] = {
        {1.5, -0.2, 0.5, 1.0, 0xFFFF007F},
        {0.0, 0.0, 0.0, 0.0, 0x00000000},
        {1.0, 1.0, 1.0, 2.0, 0xFFFFFFFF},
        {0.2, 0.4, 0.6, -1.0, 0x00336699},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packVertexColour(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g;
}

TEST_F(DriverTest, RegisteredAtStartUpByName)
{
    bool found = false;
    for (int i = 0; i < driverRegistry.count; ++i)
    {
        // Emptied for each driver, so a name left by the previous one cannot match.
        char name[kDriverNameBytes] = {};
        found |=
            driverRegistry.drivers[i]->GetName(name) == 1 && std::strcmp(name, "directx7") == 0;
    }
    EXPECT_TRUE(found);
}

TEST_F(DriverTest, FillRectOrdersItsCornersIntoOneStrip)
{
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.FillRect(5, 8, 10, 20, 1, 1, 1, 1);
    // The same rectangle with its corners swapped has to give the same four vertices.
    driver.FillRect(10, 20, 5, 8, 1, 1, 1, 1);
    ASSERT_EQ(sink.draws.size(), 2u);
    for (const RecordedDraw& draw : sink.draws)
    {
        EXPECT_EQ(draw.kind, os::PrimitiveKind::TriangleStrip);
        EXPECT_EQ(draw.state.shade, os::ShadeMode::Flat);
        EXPECT_EQ(draw.state.texture, nullptr);
        ASSERT_EQ(draw.vertices.size(), 4u);
        // Order in the strip: bottom-left, top-left, bottom-right, top-right. Device y points up
        // and both corners belong to the rectangle, so the right edge is 10 + 1 = 11, the top edge
        // 1 - 8 = -7 and the bottom edge -20.
        EXPECT_TRUE(sameVertex(draw.vertices[0], 5, -20, 0xFFFFFFFF));
        EXPECT_TRUE(sameVertex(draw.vertices[1], 5, -7, 0xFFFFFFFF));
        EXPECT_TRUE(sameVertex(draw.vertices[2], 11, -20, 0xFFFFFFFF));
        EXPECT_TRUE(sameVertex(draw.vertices[3], 11, -7, 0xFFFFFFFF));
    }
}

TEST_F(DriverTest, GradientKeepsItsFirstColourTopLeftAndShadesOnlyWhileDrawing)
{
    ASSERT_EQ(driver.BeginScene(), 1);
    const double c0[4] = {1, 0, 0, 1}, c1[4] = {0, 1, 0, 1}, c2[4] = {0, 0, 1, 1},
                 c3[4] = {1, 1, 1, 1};
    // The corners come reversed, but the colours do not turn with them: the first is still
    // top-left, then top-right, bottom-left and bottom-right.
    driver.FillRectGradient(10, 20, 5, 8, c0, c1, c2, c3);
    // Shows that the gradient's shading does not stay on for the next primitive.
    driver.FillRect(0, 0, 1, 1, 1, 1, 1, 1);
    ASSERT_EQ(sink.draws.size(), 2u);
    const auto& v = sink.draws[0].vertices;
    EXPECT_TRUE(sameVertex(v[1], 5, -7, 0xFFFF0000));   // top-left
    EXPECT_TRUE(sameVertex(v[3], 11, -7, 0xFF00FF00));  // top-right
    EXPECT_TRUE(sameVertex(v[0], 5, -20, 0xFF0000FF));  // bottom-left
    EXPECT_TRUE(sameVertex(v[2], 11, -20, 0xFFFFFFFF)); // bottom-right
    EXPECT_EQ(sink.draws[0].state.shade, os::ShadeMode::Gouraud);
    EXPECT_EQ(sink.draws[1].state.shade, os::ShadeMode::Flat);
}

TEST_F(DriverTest, SpriteBatchFlushesAtFiveHundredTwelveAndRedrawsAfterAManualFlush)
{
    const int index = driver.CreateTexture(nullptr, 32);
    ASSERT_GE(index, 0);
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.SelectBatchTexture(index);
    // One sprite short of a full batch, so nothing may be drawn yet; the next one fills it and
    // sets off the flush.
    for (int i = 0; i < kBatchItems - 1; ++i)
        driver.AddSprite(0, 0, 4, 4, 10, 10, 1, 1, 1, 1);
    EXPECT_TRUE(sink.draws.empty());
    driver.AddSprite(0, 0, 4, 4, 10, 10, 1, 1, 1, 1);
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(sink.draws[0].kind, os::PrimitiveKind::TriangleList);
    // Two triangles of three vertices for each sprite.
    EXPECT_EQ(sink.draws[0].vertices.size(), size_t(kBatchItems) * 6);
    EXPECT_NE(sink.draws[0].state.texture, nullptr);
    driver.FlushSprites(); // emptied by the automatic flush
    EXPECT_EQ(sink.draws.size(), 1u);

    driver.AddSprite(0, 0, 4, 4, 10, 10, 1, 1, 1, 1);
    driver.AddSprite(0, 0, 3, 3, 20, 20, 1, 1, 1, 1);
    driver.FlushSprites();
    // A manual flush keeps its sprites, so this third one is drawn together with the first two: 3
    // * 6 = 18 vertices. Only the automatic flush empties the batch.
    driver.AddSprite(0, 0, 4, 4, 30, 30, 1, 1, 1, 1);
    driver.FlushSprites();
    ASSERT_EQ(sink.draws.size(), 3u);
    EXPECT_EQ(sink.draws[1].vertices.size(), 12u);
    EXPECT_EQ(sink.draws[2].vertices.size(), 18u);
    // The odd 3x3 sprite: left 20 - 1 - 0.5, top 1 - 20 + 1 + 0.5, texture corners by 1/32.
    const os::DeviceVertex& topLeft = sink.draws[2].vertices[6];
    EXPECT_EQ(topLeft.x, 18.5f);
    EXPECT_EQ(topLeft.y, -17.5f);
    EXPECT_EQ(sink.draws[2].vertices[8].u, 3.0f / 32.0f);
}

TEST_F(DriverTest, PointsStayAfterAFlushButLinesGo)
{
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.BeginPoints();
    driver.AddPoint(1, 2, 1, 1, 1, 1);
    driver.AddPoint(3, 4, 1, 1, 1, 1);
    driver.FlushPoints();
    // Draws the same two points a second time, while the second FlushLines below finds nothing.
    // That makes three draws in all.
    driver.FlushPoints();
    driver.BeginLines();
    driver.AddLine(1, 2, 3, 4, 1, 1, 1, 1);
    driver.FlushLines();
    driver.FlushLines();
    ASSERT_EQ(sink.draws.size(), 3u);
    EXPECT_EQ(sink.draws[0].kind, os::PrimitiveKind::PointList);
    EXPECT_EQ(sink.draws[1].vertices.size(), 2u);
    EXPECT_TRUE(sameVertex(sink.draws[1].vertices[0], 2, -2, 0xFFFFFFFF));
    EXPECT_EQ(sink.draws[2].kind, os::PrimitiveKind::LineList);
    EXPECT_TRUE(sameVertex(sink.draws[2].vertices[0], 2, -2, 0xFFFFFFFF));
    // The two ends are placed differently: the start (1, 2) becomes (2, -2), with x moved by one,
    // and the end (3, 4) becomes (3, -3), with y moved by one.
    EXPECT_TRUE(sameVertex(sink.draws[2].vertices[1], 3, -3, 0xFFFFFFFF));
}

TEST_F(DriverTest, EllipsesCloseTheirOutlineAndDrawInTheirOwnPlace)
{
    ASSERT_EQ(driver.BeginScene(), 1);
    const struct
    {
        int segments;
        bool filled;
        // An outline needs one vertex per segment and one to close it; a filled ellipse has its
        // centre in front as well. Zero or negative counts draw nothing, and 5000 is held to 1024
        // segments, hence 1025.
        size_t vertices; // 0: nothing drawn
    } cases[] = {{4, false, 5}, {4, true, 6}, {0, false, 0}, {-3, true, 0}, {5000, false, 1025}};
    for (const auto& c : cases)
    {
        sink.draws.clear();
        if (c.filled)
            driver.FillEllipse(30, 20, 10, c.segments, 1, 1, 1, 1);
        else
            driver.DrawEllipse(30, 20, 10, c.segments, 1, 1, 1, 1);
        if (c.vertices == 0)
        {
            EXPECT_TRUE(sink.draws.empty()) << c.segments;
            continue;
        }
        ASSERT_EQ(sink.draws.size(), 1u) << c.segments;
        const RecordedDraw& draw = sink.draws[0];
        EXPECT_EQ(draw.kind,
                  c.filled ? os::PrimitiveKind::TriangleFan : os::PrimitiveKind::LineStrip);
        ASSERT_EQ(draw.vertices.size(), c.vertices);
        // Vertex 0 of a fan is the centre, so the rim begins at 1.
        const os::DeviceVertex& first = draw.vertices[c.filled ? 1 : 0];
        EXPECT_EQ(first.x, 10.0f);
        // Compared exactly: the closing vertex has to equal the first one, not just come near it,
        // or the outline could show a gap.
        EXPECT_EQ(draw.vertices.back().x, first.x);
        EXPECT_EQ(draw.vertices.back().y, first.y);
        // The vertices lie around the origin and the world matrix carries the centre, (30, -20) in
        // device space.
        EXPECT_EQ(draw.state.world.m[3][0], 30.0f);
        EXPECT_EQ(draw.state.world.m[3][1], -20.0f);
    }
    driver.FillRect(0, 0, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(sink.draws.back().state.world.m[3][0], 0.0f); // restored
}

TEST_F(DriverTest, PolylineWithoutPointsDrawsNothing)
{
    ASSERT_EQ(driver.BeginScene(), 1);
    // A count of 0 must be enough to stop, whether the pointer is null or valid.
    driver.DrawPolyline(nullptr, 0, 1, 1, 1, 1, 1);
    const Point points[2] = {{1, 2}, {5, 6}};
    driver.DrawPolyline(points, 0, 1, 1, 1, 1, 1);
    EXPECT_TRUE(sink.draws.empty());
    driver.DrawPolyline(points, 2, 1, 1, 1, 1, 1);
    ASSERT_EQ(sink.draws.size(), 3u); // the strip, then a point at each corner
    // Two points give three vertices because the strip returns to its start: the last y is 0.5 - 2
    // = -1.5, the row of the first point.
    ASSERT_EQ(sink.draws[0].vertices.size(), 3u);
    EXPECT_EQ(sink.draws[0].vertices[2].y, -1.5f);
}

TEST_F(DriverTest, DrawTextureConditionsAndFilters)
{
    const int index = driver.CreateTexture(nullptr, 32);
    const int freed = driver.CreateTexture(nullptr, 32);
    driver.DeleteTexture(freed);
    EXPECT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 0); // no scene
    ASSERT_EQ(driver.BeginScene(), 1);
    // Zero opacity here and a zero scale in the next two calls count as success although nothing
    // is drawn. A missing texture is a failure and gives 0.
    EXPECT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 0), 1);
    EXPECT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 0, 1, 1, 1, 1, 1), 1);
    EXPECT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 1, 0, 1, 1, 1, 1), 1);
    EXPECT_TRUE(sink.draws.empty());
    EXPECT_EQ(driver.DrawTexture(freed, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 0);
    EXPECT_EQ(driver.DrawTexture(0, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 0); // the probe's
    EXPECT_EQ(driver.DrawTexture(99, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 0);

    EXPECT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 1);
    // A turned texture is filtered linearly by default, an unturned one by point. Filter mode 1
    // forces point for the turned one too.
    EXPECT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 90, 1, 1, 1, 1, 1, 1), 1);
    driver.SetFilterMode(1);
    EXPECT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 90, 1, 1, 1, 1, 1, 1), 1);
    ASSERT_EQ(sink.draws.size(), 3u);
    const RecordedDraw& plain = sink.draws[0];
    EXPECT_EQ(plain.kind, os::PrimitiveKind::TriangleFan);
    EXPECT_NE(plain.state.texture, nullptr);
    EXPECT_EQ(plain.state.filter, os::TextureFilter::Point);
    // The 4 x 4 picture is centred on (10, 10): left 10 - 2 = 8, top 1 - 8 = -7, and 4 further on
    // the opposite corner (12, -11).
    EXPECT_TRUE(sameVertex(plain.vertices[0], 8, -7, 0xFFFFFFFF));
    EXPECT_TRUE(sameVertex(plain.vertices[2], 12, -11, 0xFFFFFFFF));
    EXPECT_EQ(plain.vertices[2].u, 4.0f / 32.0f);
    EXPECT_EQ(sink.draws[1].state.filter, os::TextureFilter::Linear);
    EXPECT_EQ(sink.draws[1].state.world.m[3][0], 10.0f);
    // Turning happens around the origin, so here the position sits in the world matrix: y is 1 -
    // 10 = -9.
    EXPECT_EQ(sink.draws[1].state.world.m[3][1], -9.0f);
    EXPECT_EQ(sink.draws[2].state.filter, os::TextureFilter::Point);
}

TEST_F(DriverTest, TextureSizesAndIndices)
{
    // Refused are sizes below 2, sizes that are no power of two, and 4096 as too large.
    for (int size : {1, 0, -2, 3, 48, 4096})
        EXPECT_EQ(driver.CreateTexture(nullptr, size), -1) << size;
    std::vector<int> indices;
    for (int size : {2, 32, 256})
        indices.push_back(driver.CreateTexture(nullptr, size));
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 3})); // slot 0 went to the device's probe
    EXPECT_EQ(driver.GetTextureCount(), 3);
    driver.DeleteTexture(2);
    EXPECT_EQ(driver.GetTextureCount(), 2);
    // The freed slot 2 is not used again, so an old index can't come to mean a new texture.
    EXPECT_EQ(driver.CreateTexture(nullptr, 2), 4);
    int size = 0, bytes = 0;
    EXPECT_EQ(driver.GetTextureSize(2, size, bytes), 1); // a freed slot keeps its figures
    EXPECT_EQ(size, 32);
    // 32 * 32 texels of 4 bytes.
    EXPECT_EQ(bytes, 32 * 128);
    EXPECT_EQ(driver.GetTextureSize(5, size, bytes), 0);
    EXPECT_EQ(driver.GetTextureSize(-1, size, bytes), 0);
    const uint32_t pixels[4] = {};
    EXPECT_EQ(driver.UpdateTexture(2, pixels, 2, 2, 0, 0), 0);
    EXPECT_EQ(driver.UpdateTexture(-1, pixels, 2, 2, 0, 0), 0);
    EXPECT_EQ(driver.UpdateTexture(9, pixels, 2, 2, 0, 0), 0);
    // The live textures of 2, 256 and 2 texels a side at 4 bytes a texel, plus a fixed 1024 x 768
    // screen that does not follow the real window size. The deleted texture no longer counts.
    EXPECT_EQ(driver.GetVideoMemoryUsed(), 2 * 8 + 256 * 1024 + 2 * 8 + 1024 * 768 * 4);
}

TEST_F(DriverTest, PresentOnlyAfterAFinishedScene)
{
    EXPECT_EQ(driver.Present(), 0);
    EXPECT_EQ(os::presentRecord.presentCalls, 0);
    ASSERT_EQ(driver.BeginScene(), 1);
    // Scenes do not nest, and an open one cannot be presented.
    EXPECT_EQ(driver.BeginScene(), 0);
    EXPECT_EQ(driver.Present(), 0);
    driver.EndScene();
    EXPECT_EQ(driver.Present(), 1);
    EXPECT_EQ(os::presentRecord.presentCalls, 1);
    EXPECT_EQ(os::presentRecord.lastSource.bitsPerPixel, 32);
    EXPECT_EQ(os::presentRecord.lastRects[0].dstWidth, kWidth);
    const int target = driver.CreateTexture(nullptr, 16);
    // Rendering into a texture shuts out both a scene and a present until it is ended.
    ASSERT_EQ(driver.BeginRenderToTexture(target), 1);
    EXPECT_EQ(driver.BeginScene(), 0);
    EXPECT_EQ(driver.Present(), 0);
    driver.EndRenderToTexture();
}

TEST_F(DriverTest, UnknownBlendModesChangeNothing)
{
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.SetBlendMode(2);
    driver.SetBlendMode(8);
    driver.SetBlendMode(-1);
    driver.FillRect(0, 0, 1, 1, 1, 1, 1, 1);
    ASSERT_EQ(sink.draws.size(), 1u);
    // One and One is the blend the device starts with, since this test sets no valid mode.
    EXPECT_EQ(sink.draws[0].state.sourceBlend, os::BlendFactor::One);
    EXPECT_EQ(sink.draws[0].state.destinationBlend, os::BlendFactor::One);
}

TEST_F(DriverTest, AModeChangeRebuildsTheDeviceInFullScreen)
{
    driver.Shutdown();
    ASSERT_EQ(driver.Init(800, 600, 32, 1, 0), 1);
    driver.SetPrimitiveSink(&sink);
    ASSERT_EQ(os::presentRecord.requests.size(), 1u);
    // At least 1, because slot 0 has gone to the device's probe here too.
    EXPECT_GE(driver.CreateTexture(nullptr, 8), 1);
    os::windowRecord.clientWidth = 1024; // the display went to another mode
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.EndScene();
    // Present notices that the client width is no longer 800. It shows nothing this time but asks
    // for the mode again and builds a new device, which loses all textures; the caller has to
    // create them anew.
    EXPECT_EQ(driver.Present(), 0);
    EXPECT_EQ(os::presentRecord.requests.size(), 2u);
    EXPECT_EQ(driver.GetTextureCount(), 0);
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.EndScene();
    EXPECT_EQ(driver.Present(), 1);
    // TearDown calls Shutdown once more, so a second call must do no harm.
    driver.Shutdown();
    EXPECT_FALSE(os::presentRecord.fullscreen);
}

TEST_F(DriverTest, DeviceFailuresNameTheStep)
{
    driver.Shutdown();
    // Refuses only the change of display mode. The windowed attempts below never ask for one and
    // get as far as their own failing step.
    os::presentRecord.refuseSwitch = true;
    EXPECT_EQ(driver.Init(800, 600, 32, 1, 0), 0);
    ASSERT_EQ(os::messageBoxRecord.shown.size(), 1u);
    EXPECT_EQ(os::messageBoxRecord.shown[0].text, "SetDisplayMode error=DDERR_GENERIC");
    EXPECT_EQ(os::messageBoxRecord.shown[0].caption, "DX7 Error");
    // A width of 0 passes the first steps and fails only when the back buffer is created.
    EXPECT_EQ(driver.Init(0, 600, 32, 0, 0), 0);
    EXPECT_EQ(os::messageBoxRecord.shown[1].text,
              "CreateSurface(back/win) error=DDERR_INVALIDPARAMS");
    shellState.mainWindow = 0;
    EXPECT_EQ(driver.Init(800, 600, 32, 0, 0), 0);
    EXPECT_EQ(os::messageBoxRecord.shown[2].text, "SetCooperativeLevel(win) error=DDERR_NOHWND");
    // After a failed Init the driver stays closed: no scene can begin and the pixel format is
    // empty.
    EXPECT_EQ(driver.BeginScene(), 0);
    PixelFormat format;
    EXPECT_EQ(driver.GetPixelFormat(format).bitsPerPixel, 0);
}

// The pixels, worked out by hand: centres on whole coordinates, top-left fill rule.

TEST_F(DriverTest, FillRectCoversExactlyItsPixels)
{
    rasterise();
    driver.FillRect(10, 20, 5, 8, 1, 1, 1, 1);
    // The loop reaches two pixels past each side, so a rectangle that is too large fails just as
    // one that is too small.
    for (int y = 6; y <= 22; ++y)
        for (int x = 3; x <= 12; ++x)
        {
            const bool inside = x >= 5 && x <= 10 && y >= 8 && y <= 20;
            EXPECT_EQ(pixel(x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
}

TEST_F(DriverTest, PointLightsItsOwnPixel)
{
    rasterise();
    driver.DrawPoint(3, 4, 1, 0, 0, 1);
    for (int y = 2; y <= 6; ++y)
        for (int x = 1; x <= 5; ++x)
            EXPECT_EQ(pixel(x, y), x == 3 && y == 4 ? 0xFFFF0000u : 0u) << x << "," << y;
}

TEST_F(DriverTest, EvenTextureAtScaleOneCopiesItsSource)
{
    std::vector<uint32_t> texels(16);
    // Gives each texel its own colour without a carry between channels: the largest, 15 *
    // 0x0F0D0B, is 0xE1C3A5.
    for (int i = 0; i < 16; ++i)
        texels[size_t(i)] = 0xFF000000u | uint32_t(i * 0x0F0D0B);
    const int index = texture(texels, 4);
    rasterise(1);
    driver.SetFilterMode(1);
    ASSERT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 1);
    for (int y = 7; y <= 12; ++y)
        for (int x = 7; x <= 12; ++x)
        {
            const bool inside = x >= 8 && x <= 11 && y >= 8 && y <= 11;
            // Pixel (9, 10), for example, must show texel 2 * 4 + 1 = 9.
            EXPECT_EQ(pixel(x, y), inside ? texels[size_t((y - 8) * 4 + x - 8)] : 0u)
                << x << "," << y;
        }
}

TEST_F(DriverTest, ClipRectKeepsExactlyItsPixels)
{
    rasterise();
    // The corners are given in reverse and are part of the clip, which leaves columns 10 to 12 and
    // rows 10 to 11.
    driver.SetClipRect(12, 11, 10, 10);
    driver.EnableClipRect(1);
    driver.FillRect(0, 0, kWidth - 1, kHeight - 1, 1, 1, 1, 1);
    for (int y = 8; y <= 13; ++y)
        for (int x = 8; x <= 14; ++x)
        {
            const bool inside = x >= 10 && x <= 12 && y >= 10 && y <= 11;
            EXPECT_EQ(pixel(x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
}

TEST_F(DriverTest, BlendModesOnAllFourChannels)
{
    sink.rasterise = true;
    for (const BlendCase& c : kBlendCases)
    {
        // Cleared for every case, or the results would build up on each other.
        driver.Clear(unit(102), unit(153), unit(204), 1);
        driver.SetBlendMode(c.mode);
        ASSERT_EQ(driver.BeginScene(), 1);
        // Covers 2 x 2 pixels, so both triangles of the strip are blended; pixel (2, 0) next to it
        // has to keep the cleared colour.
        driver.FillRect(0, 0, 1, 1, kBlendSource[0], kBlendSource[1], kBlendSource[2],
                        kBlendSource[3]);
        driver.EndScene();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(pixel(x, y), c.result) << "mode " << c.mode;
        EXPECT_EQ(pixel(2, 0), kBlendDestination) << "mode " << c.mode;
    }
}

TEST_F(DriverTest, GouraudCornersInterpolate)
{
    rasterise();
    const double topLeft[4] = {1, 0, 0, 1}, topRight[4] = {0, 1, 0, 1},
                 bottomLeft[4] = {0, 0, 1, 1}, bottomRight[4] = {0, 0, 0, 1};
    // The triangles share the edge from top-left to bottom-right, so pixels (0, 0) and (1, 1) mix
    // only those two corners and the others mix three. Bottom-right is black and adds nothing but
    // alpha. 3/4 of 255 is 0xBF, 1/4 is 0x40 and half is 0x80.
    driver.FillRectGradient(0, 0, 1, 1, topLeft, topRight, bottomLeft, bottomRight);
    EXPECT_EQ(pixel(0, 0), 0xFFBF0000u); // 3/4 top-left, on the diagonal
    EXPECT_EQ(pixel(1, 1), 0xFF400000u); // 1/4 top-left
    EXPECT_EQ(pixel(0, 1), 0xFF400080u); // half bottom-left
    EXPECT_EQ(pixel(1, 0), 0xFF408000u); // half top-right
}

TEST_F(DriverTest, BilinearFilterBlendsNeighbouringTexels)
{
    const int index = texture({0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}, 2);
    rasterise();
    driver.SetFilterMode(2);
    ASSERT_EQ(driver.DrawTexture(index, 0, 0, 2, 2, 10, 10, 0, 2, 2, 1, 1, 1, 1), 1);
    // Doubled in size, each texel covers two columns, sampled at 0.25, 0.75, 1.25 and 1.75 texels.
    // With texel centres at 0.5 and 1.5 the share of white is 0, 1/4, 3/4 and 1. The outer columns
    // stay pure because the filter does not wrap to the opposite edge.
    const uint32_t row[4] = {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF};
    for (int y = 8; y <= 11; ++y)
        for (int x = 8; x <= 11; ++x)
            EXPECT_EQ(pixel(x, y), row[x - 8]) << x << "," << y;
    EXPECT_EQ(pixel(7, 8), 0u);
    EXPECT_EQ(pixel(12, 8), 0u);
}

TEST_F(DriverTest, ReadBackbufferGivesOpaquePixels)
{
    // Cleared with alpha 0, while the copy must come back with alpha 0xFF.
    driver.Clear(unit(0x12), unit(0x34), unit(0x56), 0);
    BackbufferCopy copy;
    ASSERT_EQ(driver.ReadBackbuffer(copy), 1);
    ASSERT_NE(copy.pixels, nullptr);
    EXPECT_EQ(copy.width, kWidth);
    EXPECT_EQ(copy.rowLength, kWidth);
    EXPECT_EQ(copy.format.bitsPerPixel, 32);
    uint32_t last = 0;
    // The last pixel, found without any padding between rows, shows that the copy is packed
    // tightly whatever the pitch of the surface.
    std::memcpy(&last, copy.pixels + (kWidth * kHeight - 1) * 4, 4);
    EXPECT_EQ(last, 0xFF123456u);
    // The pixels are released through the driver, so they must not be read after this call.
    driver.FreeBackbufferCopy();
}

TEST_F(DriverTest, CopyBackbufferToTextureCopiesRowsOneToOne)
{
    rasterise();
    // Gives every row its own red, so a copied row tells where it came from.
    for (int y = 0; y < 16; ++y)
        driver.FillRect(0, y, kWidth - 1, y, unit(y * 10), 0, 0, 1);
    // The copy is refused inside a scene.
    driver.EndScene();
    const int index = driver.CreateTexture(nullptr, 8);
    int out = -1;
    ASSERT_EQ(driver.CopyBackbufferToTexture(index, 2, 3, 9, 10, out), 1);
    EXPECT_EQ(out, 0);
    // A block reaching past the texture and the back buffer is cut, not overrun.
    EXPECT_EQ(driver.CopyBackbufferToTexture(index, 60, 40, 80, 70, out), 1);
    // Copies the first block again, so the texture holds known rows after the cut copy.
    EXPECT_EQ(driver.CopyBackbufferToTexture(index, 2, 3, 9, 10, out), 1);

    driver.Clear(0, 0, 0, 0);
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.SetBlendMode(0);
    ASSERT_EQ(driver.DrawTexture(index, 0, 0, 8, 8, 40, 30, 0, 1, 1, 1, 1, 1, 1), 1);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            // Texture row 0 shows back buffer row 4, which has red 40, and row 6 shows row 10 with
            // red 100. Row 7 received nothing and stays 0.
            const uint32_t expected = row < 7 ? 0xFF000000u | uint32_t((4 + row) * 10) << 16 : 0u;
            EXPECT_EQ(pixel(36 + column, 26 + row), expected) << column << "," << row;
        }
}

TEST_F(DriverTest, UpdateTextureWritesOnlyInsideTheTexture)
{
    const int index = driver.CreateTexture(nullptr, 4);
    std::vector<uint32_t> block(16, 0xFFFFFFFF);
    // Placed at (2, 2), only the first 2 x 2 texels of the block fit. At (-3, -3) only its last
    // texel lands, on (0, 0). A block that is partly or wholly outside still counts as success.
    EXPECT_EQ(driver.UpdateTexture(index, block.data(), 4, 4, 2, 2), 1);
    EXPECT_EQ(driver.UpdateTexture(index, block.data(), 4, 4, -3, -3), 1);
    // Offsets at the ends of the range: adding the block size in 32 bits would wrap, and the block
    // could seem to lie inside.
    EXPECT_EQ(driver.UpdateTexture(index, block.data(), 4, 4, INT_MIN, INT_MAX), 1);
    EXPECT_EQ(driver.UpdateTexture(index, block.data(), 4, 4, INT_MAX, INT_MIN), 1);
    rasterise();
    ASSERT_EQ(driver.DrawTexture(index, 0, 0, 4, 4, 10, 10, 0, 1, 1, 1, 1, 1, 1), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool written = (x >= 2 && y >= 2) || (x == 0 && y == 0);
            EXPECT_EQ(pixel(8 + x, 8 + y), written ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
}

TEST_F(DriverTest, RenderToTextureDrawsIntoTheTexture)
{
    const int index = driver.CreateTexture(nullptr, 4);
    sink.rasterise = true;
    driver.SetBlendMode(0);
    // Drawing into a texture needs no BeginScene of its own.
    ASSERT_EQ(driver.BeginRenderToTexture(index), 1);
    driver.FillRect(1, 1, 2, 2, 0, 1, 0, 1);
    // The viewport shrinks to the texture and has to be back at the window's width in the scene
    // below.
    EXPECT_EQ(sink.draws.back().state.viewportWidth, 4);
    EXPECT_EQ(pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(0, 0), 0u);
    driver.EndRenderToTexture();
    driver.DeleteTexture(index);
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.FillRect(0, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(sink.draws.back().state.viewportWidth, kWidth);
}

TEST_F(DriverTest, ExtremeCoordinatesDrawOnlyWhatIsVisible)
{
    const int index = driver.CreateTexture(nullptr, 4);
    rasterise();
    driver.DrawLine(INT_MIN, 5, INT_MAX, 5, 1, 1, 1, 1);
    EXPECT_EQ(pixel(0, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(kWidth - 1, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(0, 6), 0u);
    // The right and bottom edges lie one past INT_MAX, so they cannot be worked out in 32-bit
    // integers.
    driver.FillRect(INT_MIN, 30, INT_MAX, INT_MAX, 1, 0, 0, 1);
    EXPECT_EQ(pixel(0, 30), 0xFFFF0000u);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), 0xFFFF0000u);
    EXPECT_EQ(pixel(0, 29), 0u);
    EXPECT_EQ(
        driver.DrawTexture(index, INT_MIN, 0, INT_MAX, 4, INT_MAX, INT_MIN, 0, 1, 1, 1, 1, 1, 1),
        1);
    driver.SelectBatchTexture(index);
    // For the sprite and the point nothing is compared; they only have to get through the
    // arithmetic without failing.
    driver.AddSprite(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, 1, 1, 1, 1);
    driver.FlushSprites();
    driver.DrawPoint(INT_MAX, INT_MIN, 1, 1, 1, 1);
}

TEST_F(DriverTest, RectAndQuadBatchesShadeByTheirGradients)
{
    ASSERT_EQ(driver.BeginScene(), 1);
    const double c0[4] = {1, 0, 0, 1}, c1[4] = {0, 1, 0, 1}, c2[4] = {0, 0, 1, 1},
                 c3[4] = {1, 1, 1, 1};
    driver.BeginRects();
    driver.AddRectGradient(10, 20, 5, 8, c0, c1, c2, c3);
    driver.AddRect(0, 0, 1, 1, 1, 1, 1, 1);
    driver.FlushRects();
    // Draws the same two rectangles again, this time flat.
    driver.FlushRects();
    const Point corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    driver.BeginQuads();
    driver.AddQuad(corners, 1, 1, 1, 1);
    driver.FlushQuads();
    // Joins the plain quad still held from the flush before, so the draw has 12 vertices and the
    // new quad starts at vertex 6. One gradient shades the whole batch.
    driver.AddQuadGradient(corners, c0, c1, c2, c3);
    driver.FlushQuads();
    ASSERT_EQ(sink.draws.size(), 4u);
    EXPECT_EQ(sink.draws[0].state.shade, os::ShadeMode::Gouraud);
    EXPECT_EQ(sink.draws[1].state.shade, os::ShadeMode::Flat); // the flag went with the draw
    EXPECT_EQ(sink.draws[1].vertices.size(), 12u);             // the items did not
    EXPECT_TRUE(sameVertex(sink.draws[0].vertices[1], 5, -7, 0xFFFF0000));
    EXPECT_TRUE(sameVertex(sink.draws[0].vertices[5], 11, -20, 0xFFFFFFFF));
    EXPECT_EQ(sink.draws[2].state.shade, os::ShadeMode::Flat);
    const auto& quad = sink.draws[3].vertices;
    ASSERT_EQ(quad.size(), 12u);
    // The colours of a quad follow its corners around, so the third belongs to bottom-right and
    // the fourth to bottom-left, unlike in a rectangle. Corner 3 at (0, 10) lies at y = 1 - 10 =
    // -9.
    EXPECT_TRUE(sameVertex(quad[6], 0, -9, 0xFFFFFFFF)); // corner 3 in its own colour
    EXPECT_TRUE(sameVertex(quad[7], 0, 1, 0xFFFF0000));
    EXPECT_TRUE(sameVertex(quad[11], 10, 1, 0xFF00FF00));
    EXPECT_EQ(sink.draws[3].state.shade, os::ShadeMode::Gouraud);
}

TEST_F(DriverTest, DeletingTheRenderTargetDrawsOnIntoTheBackBuffer)
{
    const int index = driver.CreateTexture(nullptr, 8);
    ASSERT_EQ(driver.BeginRenderToTexture(index), 1);
    // Deleted while still the target and without EndRenderToTexture, so the driver itself has to
    // go back to the back buffer. If it did not, BeginScene below would be refused.
    driver.DeleteTexture(index);
    EXPECT_EQ(driver.GetTextureCount(), 0);
    EXPECT_EQ(driver.BeginRenderToTexture(index), 0);
    sink.rasterise = true;
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.FillRect(0, 0, 3, 3, 1, 1, 1, 1);
    EXPECT_EQ(sink.draws.back().state.viewportWidth, kWidth);
    EXPECT_EQ(sink.draws.back().state.texture, nullptr);
}

TEST_F(DriverTest, OpeningAnOpenDriverAgainStartsAFreshDevice)
{
    EXPECT_GE(driver.CreateTexture(nullptr, 8), 0);
    // Called without a Shutdown in between: the old device and its textures go first.
    ASSERT_EQ(driver.Init(kWidth, kHeight, 32, 0, 0), 1);
    EXPECT_EQ(driver.GetTextureCount(), 0);
    ASSERT_EQ(driver.BeginScene(), 1);
    driver.EndScene();
    EXPECT_EQ(driver.Present(), 1);
}

TEST_F(DriverTest, AnEmptyCopyRectangleIsAnError)
{
    const int index = driver.CreateTexture(nullptr, 8);
    int out = -1;
    // The right side lies left of the left side. In the next call the bottom merely equals the
    // top, and that counts as empty too.
    EXPECT_EQ(driver.CopyBackbufferToTexture(index, 5, 5, 4, 9, out), 0);
    EXPECT_EQ(driver.CopyBackbufferToTexture(index, 5, 5, 9, 5, out), 0);
    ASSERT_EQ(os::messageBoxRecord.shown.size(), 2u);
    EXPECT_EQ(os::messageBoxRecord.shown[0].text,
              "CopyBackbufferToTexture error=DDERR_INVALIDPARAMS");
    ASSERT_EQ(driver.BeginScene(), 1);
    // Unlike an empty rectangle this is refused without a message box, so the count stays at 2.
    EXPECT_EQ(driver.CopyBackbufferToTexture(index, 0, 0, 4, 4, out), 0); // not inside a scene
    EXPECT_EQ(os::messageBoxRecord.shown.size(), 2u);
}
