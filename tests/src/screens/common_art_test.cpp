// The shared helpers on the banks the build made: every panel control, the pop-up frame and
// the arrow are found, and the backdrop and panel land where the screens expect them.
#include "src/screens/common.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/dirtygrid.h"
#include "src/core/scenes.h"
#include "src/core/startup.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Runs the shared screen code on real art through global state. Setup enters the game folder
// first, since the banks are loaded after that change, then sets a 32-bit format, loads the banks,
// binds the fonts and loads the common graphics. The tests read the resulting hot spots, cursors
// and images, or draw the panel and sample pixels. Teardown undoes this and returns to the old
// folder, because these globals outlive the fixture.
class CommonArtTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        before = std::filesystem::current_path();
        std::filesystem::current_path(gameFolder());
        screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &screenPixelFormat;
        loadArtBanks();
        bindFonts();
        loadCommonGfx();
    }
    void TearDown() override
    {
        killCommonGfx();
        artBank.FreeAll();
        art8Bank.FreeAll();
        for (Font* font :
             {&smallFont, &largeFont, &mediumFont, &treb11Font, &treb20Font, &iconFont})
            font->Construct();
        // Cleared after the banks are freed, so no later test in the process can follow a pointer
        // to art from this one.
        backdropSource = chatButtonImage = weaponPopupFrame = playerArrowImage = nullptr;
        cursorNormal = cursorHover = cursorBusy = currentCursor = nullptr;
        backdropImage.Destroy();
        frameImage.Destroy();
        backgroundImage.Destroy();
        std::filesystem::current_path(before);
    }
    std::filesystem::path before;
};

uint32_t pixelAt(const Image& image, int32_t x, int32_t y)
{
    uint32_t value = 0;
    std::memcpy(&value, image.pixels + size_t(y) * size_t(image.pitch) + size_t(x) * 4, 4);
    // Drops the top byte, so comparisons see the three colour channels alone.
    return value & 0xFFFFFF;
}

TEST_F(CommonArtTest, EveryPanelControlHasItsThreeImagesOnThePanel)
{
    int nodes = 0;
    for (auto* node = panelHotspots.head; node; node = node->next, ++nodes)
    {
        const PanelHotspot& hotspot = node->element;
        EXPECT_EQ(hotspot.complete, 1) << nodes;
        ASSERT_NE(hotspot.images[0], nullptr);
        const Image& image = *hotspot.images[0];
        EXPECT_EQ(image.hotspotX, kPanelHotspotX);
        // The offset includes the hot spot, so subtracting it gives the screen row of the image's
        // top edge. The panel covers rows 450 to 599.
        const int32_t top = image.yOffset - image.hotspotY;
        EXPECT_GE(top, 450) << nodes;
        EXPECT_LE(top + image.height, 600) << nodes;
    }
    EXPECT_EQ(nodes, CONTROL_COUNT);
    ASSERT_NE(weaponPopupFrame, nullptr);
    EXPECT_EQ(weaponPopupFrame->hotspotY, kPanelHotspotY);
    EXPECT_NE(playerArrowImage, nullptr);
    EXPECT_NE(art8Bank.Find("crosshair"), nullptr);
    EXPECT_NE(cursorBusy, nullptr);
}

TEST_F(CommonArtTest, TheBackdropFillsThePlayFieldAndThePanelLiesBelowIt)
{
    ASSERT_NE(backdropSource, nullptr);
    // Row 449 is the last one above the panel.
    EXPECT_NE(pixelAt(backdropImage, 400, 449), 0u);
    requestedScene = SCENE_MENU;
    drawControlPanel();
    ASSERT_NE(frameImage.pixels, nullptr);
    EXPECT_EQ(pixelAt(frameImage, 400, 300), pixelAt(backdropImage, 400, 300));
    EXPECT_NE(pixelAt(frameImage, 400, 455), 0u) << "the panel";
    // Sampled in a scene without the chat button, then compared with the same pixel in the lobby.
    const uint32_t menuChatCorner = pixelAt(frameImage, 760, 566);
    requestedScene = SCENE_LOBBY;
    drawControlPanel();
    EXPECT_NE(pixelAt(frameImage, 760, 566), menuChatCorner) << "the chat button";
}

} // namespace
