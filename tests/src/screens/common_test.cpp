// The shared screen helpers: key repeat, the panel's hot spots, floating numbers, the backdrop
// and panel pixels, the palette line and the palettes, on images made here.
#include "src/screens/common.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "src/core/scenes.h"
#include "src/settings/players.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks the helpers by setting global input, format and scene state, calling a helper and reading
// back what it changed. The callbacks below leave their traces in these three globals, which the
// fixture resets. Key and hot spot tests advance one simulated step per call, so elapsed time is a
// step count times 4 ms. Drawing tests use small images or plain buffers whose colours reveal
// which source pixel or palette entry was used. The hot spot tests build on the common fixture by
// adding a control image of known place.
std::vector<int> actionSteps;
int stepNumber = 0;
int clicks = 0;

// Operations take no arguments, so the step reaches this callback through the global that the test
// uses as its loop counter.
void recordStep()
{
    actionSteps.push_back(stepNumber);
}

void countClick()
{
    ++clicks;
}

// Destroys the list from inside the click, including the node whose callback is running. The
// counter is a global, so it survives to show how many callbacks ran.
void emptyTheList()
{
    ++clicks;
    panelHotspots.Destroy();
}

uint32_t pixelAt(const Image& image, int32_t x, int32_t y)
{
    uint32_t value = 0;
    std::memcpy(&value, image.pixels + size_t(y) * size_t(image.pitch) + size_t(x) * 4, 4);
    return value;
}

// Packs the colour in the image's own format but copies four bytes per pixel, so the image must be
// 32 bits deep.
void fillImage(Image& image, uint8_t r, uint8_t g, uint8_t b)
{
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
        {
            const uint32_t value = packRGB(image.format, r, g, b);
            std::memcpy(image.pixels + size_t(y) * size_t(image.pitch) + size_t(x) * 4, &value, 4);
        }
}

class CommonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &screenPixelFormat;
        buildTrigTables();
        // 250 steps make one second. The step counts expected in the tests below depend on this
        // value.
        stepSeconds = 0.004;
        inputState = InputState{};
        controlsLocked = 0;
        actionSteps.clear();
        stepNumber = 0;
        clicks = 0;
        // With no operation bound, a control does nothing until a test gives it a callback.
        for (ControlOperation& operation : panelControlOperations)
            operation = nullptr;
        // The grid is given its shape before its storage is allocated. Teardown frees that storage
        // again.
        shapeScreenGrid();
        screenGrid.Allocate();
    }
    void TearDown() override
    {
        for (ControlOperation& operation : panelControlOperations)
            operation = nullptr;
        panelHotspots.Destroy();
        keyRepeats.Destroy();
        clearFloatingNumbers();
        // Tests point these at images of their own, which do not outlive the test, so the globals
        // must not keep the addresses.
        backdropSource = nullptr;
        chatButtonImage = nullptr;
        cursorNormal = cursorHover = cursorBusy = currentCursor = nullptr;
        backdropImage.Destroy();
        frameImage.Destroy();
        backgroundImage.Destroy();
        weaponPopupImage.Destroy();
        screenGrid.Free();
    }
};

struct KeyCase
{
    const char* name;
    int heldSteps; // the key is held from step 1 for this many steps
    int locked;
    // The steps of the first seven actions. An empty list means that no action may happen in all
    // 600 steps.
    std::vector<int> firstActions;
};

// The gaps between the listed actions are 87, 75, 62, 50, 38 and 25 steps. At 4 ms a step that is
// 348 ms down to 100 ms, each wait about 50 ms shorter than the one before. From then on the wait
// stays near 50 ms.
TEST_F(CommonTest, KeyRepeatActsOnTheSecondStepThenEverFaster)
{
    const KeyCase cases[] = {
        {"held", 600, 0, {2, 89, 164, 226, 276, 314, 339}},
        {"released after its first step", 1, 0, {}},
        {"controls locked", 600, 1, {}},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        panelControlOperations[CONTROL_ANGLE_LEFT] = recordStep;
        // Built after the operation is set, and again for each case, so a case does not continue
        // the table of the one before.
        buildKeyRepeatTable();
        actionSteps.clear();
        controlsLocked = c.locked;
        for (stepNumber = 1; stepNumber <= 600; ++stepNumber)
        {
            // State 2 is a key that is held and 0 one that is up. In the second case the key is
            // already up at step 2, when the first action would be due.
            inputState.keyStates[37] = stepNumber <= c.heldSteps ? 2 : 0;
            runKeyRepeat();
        }
        if (c.firstActions.empty())
        {
            EXPECT_TRUE(actionSteps.empty());
            continue;
        }
        // There must be more than seven actions: the comparison reads seven, and the loop after it
        // needs at least one further gap to check.
        ASSERT_GT(actionSteps.size(), c.firstActions.size());
        EXPECT_EQ(std::vector<int>(actionSteps.begin(), actionSteps.begin() + 7), c.firstActions);
        for (size_t i = 7; i < actionSteps.size(); ++i)
        {
            const int gap = actionSteps[i] - actionSteps[i - 1];
            // 50 ms is 12.5 steps, so whole-step gaps fall on either side of it.
            EXPECT_TRUE(gap == 12 || gap == 13) << "gap " << gap << " at " << actionSteps[i];
        }
    }
}

TEST_F(CommonTest, SpaceCommaAndPeriodActOncePerPress)
{
    struct PressCase
    {
        int key;
        PanelControl control;
    };
    for (const PressCase& c :
         {PressCase{32, CONTROL_FIRE}, {188, CONTROL_MOVE_LEFT}, {190, CONTROL_MOVE_RIGHT}})
    {
        SCOPED_TRACE(c.key);
        clicks = 0;
        panelControlOperations[c.control] = countClick;
        buildKeyRepeatTable();
        // State 1 is a fresh press. The run turns it into 2 when it acts, and these keys do not
        // act on 2.
        inputState.keyStates[c.key] = 1;
        // Long enough to expose a repeat: a key with the repeat timing of the test above would act
        // at steps 2, 89 and 164.
        for (int step = 0; step < 200; ++step)
            runKeyRepeat();
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(inputState.keyStates[c.key], 2);
        // Unbound again so that the next key's count cannot include this control.
        panelControlOperations[c.control] = nullptr;
        inputState.keyStates[c.key] = 0;
    }
}

// A 20 x 20 control whose every pixel is hit, placed at (100, 500) through the panel's hot spot.
class HotspotTest : public CommonTest
{
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        for (Image& image : images)
        {
            image.Create(nullptr, 20, 20);
            std::memset(image.pixels, 255, size_t(image.pitch) * 20);
            // The hot spot is added to the offset here and taken off again when the image is
            // placed, so the top left corner lands at (100, 500) and the image covers x 100 to 119
            // and y 500 to 519.
            image.xOffset = 100 + kPanelHotspotX;
            image.yOffset = 500 + kPanelHotspotY;
            image.hotspotX = kPanelHotspotX;
            image.hotspotY = kPanelHotspotY;
        }
        // The cursors stay empty images. The tests compare their addresses to see which one was
        // chosen.
        cursorNormal = &cursors[0];
        cursorHover = &cursors[1];
        cursorBusy = &cursors[2];
        frameImage.Create(&screenPixelFormat, 800, 600);
    }
    void TearDown() override
    {
        // The base teardown destroys the hot spots first, as they hold pointers to the images
        // freed below.
        CommonTest::TearDown();
        for (Image& image : images)
            image.Destroy();
    }
    // Appends a node and returns a reference into the list, valid until the list is destroyed. All
    // nodes share the same three images, so two added controls lie exactly on top of each other.
    // The complete flag is set by hand because the images are assigned directly.
    PanelHotspot& add(void (*callback)())
    {
        panelHotspots.Append();
        PanelHotspot& hotspot = panelHotspots.current->element;
        hotspot.state = BUTTON_NORMAL;
        hotspot.complete = 1;
        for (int i = 0; i < 3; ++i)
            hotspot.images[i] = &images[i];
        hotspot.clickCallback = callback;
        return hotspot;
    }
    // One update with the button given as a level, not an event. A click therefore takes two
    // calls: one with the button down over the node, then one with it up.
    void step(int x, int y, int held)
    {
        mousePos = {x, y};
        inputState.leftDown = held;
        updatePanelHotspots();
    }
    Image images[3];
    Image cursors[3];
};

// The button goes down at (10, 10), outside the control, and is still down at (105, 505), inside
// it. That is enough to show it pressed, and the release there clicks.
TEST_F(HotspotTest, APressBegunOutsideShowsPressedOverTheNodeAndClicksOnRelease)
{
    PanelHotspot& hotspot = add(countClick);
    step(10, 10, 1);
    EXPECT_EQ(hotspot.state, BUTTON_NORMAL);
    EXPECT_EQ(currentCursor, cursorNormal);
    step(105, 505, 1);
    EXPECT_EQ(hotspot.state, BUTTON_PRESSED);
    EXPECT_EQ(clicks, 0);
    step(105, 505, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hotspot.state, BUTTON_HOVER);
    EXPECT_EQ(currentCursor, cursorHover);
    // The button is still up, so the same release must not count twice.
    step(105, 505, 0);
    EXPECT_EQ(clicks, 1);
    // Released away from the node: no click.
    step(105, 505, 1);
    step(10, 10, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hotspot.state, BUTTON_NORMAL);
}

TEST_F(HotspotTest, LockedControlsShowNormalImagesAndTheBusyCursorAndNeverClick)
{
    PanelHotspot& hotspot = add(countClick);
    step(105, 505, 1);
    // The press has to be established before the lock, or the test would not show that locking
    // cancels it.
    ASSERT_EQ(hotspot.state, BUTTON_PRESSED);
    controlsLocked = 1;
    step(105, 505, 1);
    EXPECT_EQ(hotspot.state, BUTTON_NORMAL);
    // This release would have clicked had the lock not taken the pressed state away.
    step(105, 505, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(currentCursor, cursorBusy);
}

TEST_F(HotspotTest, ANodeWithAMissingImageIsNeverHitNorDrawn)
{
    PanelHotspot& broken = add(countClick);
    // One missing image of three is enough to rule the node out, even though the normal image is
    // present and the mouse is over it.
    broken.images[1] = nullptr;
    broken.complete = 0;
    step(105, 505, 1);
    step(105, 505, 0);
    EXPECT_EQ(broken.state, BUTTON_NORMAL);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(currentCursor, cursorNormal);
    drawPanelHotspots();
    // The new frame's pixel must still be 0, while the control's image holds 255 in each byte.
    EXPECT_EQ(pixelAt(frameImage, 105, 505), 0u);
    EXPECT_EQ(broken.lastDrawn, BUTTON_HIDDEN);
}

// The point (300, 560) lies inside the extra rectangle but far from the 20 x 20 image, so the
// hover can come from the rectangle alone. A count of 1000 must not lead to reads past the ten
// slots, and -5 counts as none. Coming last, -5 also shows the hover being taken back.
TEST_F(HotspotTest, ExtraRectanglesCountAndTheirCountIsHeldToTen)
{
    PanelHotspot& hotspot = add(countClick);
    hotspot.extraRects[0] = {243, 553, 378, 579};
    for (int32_t count : {1, kMaxExtraHotRects, 1000, -5})
    {
        SCOPED_TRACE(count);
        hotspot.extraCount = count;
        step(300, 560, 0);
        EXPECT_EQ(hotspot.state, count > 0 ? BUTTON_HOVER : BUTTON_NORMAL);
    }
}

TEST_F(HotspotTest, ACallbackThatEmptiesTheListEndsTheWalk)
{
    add(emptyTheList);
    // Lies under the same point as the first node. If the walk went on, its callback would raise
    // the count to 2.
    add(countClick);
    step(105, 505, 1);
    step(105, 505, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(panelHotspots.head, nullptr);
}

TEST_F(CommonTest, WithoutArtEveryHotspotIsIncompleteAndTheTankIndicesAreMissing)
{
    // Emptying both banks makes the image lookups in the load fail, while the list must still
    // receive one node per control.
    artBank.FreeAll();
    art8Bank.FreeAll();
    loadCommonGfx();
    int nodes = 0;
    for (auto* node = panelHotspots.head; node; node = node->next, ++nodes)
        EXPECT_EQ(node->element.complete, 0);
    EXPECT_EQ(nodes, CONTROL_COUNT);
    // In panel order, bound to the operations the match gives them later.
    panelControlOperations[CONTROL_FIRE] = countClick;
    bindPanelControls();
    int order = 0;
    for (auto* node = panelHotspots.head; node; node = node->next, ++order)
    {
        // The position in the list equals the control's number, which lets the loop counter serve
        // as the expected control.
        EXPECT_EQ(node->element.control, order);
        EXPECT_EQ(node->element.clickCallback, order == CONTROL_FIRE ? countClick : nullptr);
        const bool extra = order == CONTROL_WEAPON_DRAG || order == CONTROL_POWER_DRAG;
        EXPECT_EQ(node->element.extraCount, extra ? 1 : 0);
    }
    // -1 stands for an image that was not found.
    EXPECT_EQ(turretImageIndex, -1);
    EXPECT_EQ(grayTankImageIndex, -1);
    EXPECT_EQ(blackTankImageIndex, -1);
    EXPECT_EQ(weaponPopupFrame, nullptr);
    EXPECT_EQ(cursorVisible, 1);
    EXPECT_EQ(playerArrowOffset, 10.0);
    killCommonGfx();
    EXPECT_EQ(panelHotspots.head, nullptr);
}

TEST_F(CommonTest, ColourCodesAreBoundToTheirRampsAndFollowAFormatChange)
{
    artBank.FreeAll();
    art8Bank.FreeAll();
    loadCommonGfx();
    for (Font* font : {&smallFont, &treb11Font, &treb20Font, &iconFont})
    {
        // The table is indexed by character code, so the digit '3' selects ramp 3.
        EXPECT_EQ(font->codePalettes[uint8_t('3')], &colourCodePalettes[3]);
        EXPECT_EQ(font->colourCodesOn, 1);
    }
    // Entries take four bytes each with red first, so bytes 0 and 1 are the red and green of entry
    // 0.
    const uint8_t* red = colourCodePalettes[2].paletteEntries;
    EXPECT_EQ(red[0], 40);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(colourCodePalettes[2].convertedPixels[0], packRGB(screenPixelFormat, 40, 0, 0));
    PixelFormat format16;
    format16.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    // The entries stay as they are and their conversion is made again, now into the 16-bit
    // colours.
    reformatCommonGfx(format16);
    EXPECT_EQ(colourCodePalettes[2].convertedPixels16[0], packRGB(format16, 40, 0, 0));
    const uint8_t* grey = greyTankPalette.paletteEntries;
    // Entry 255 starts at byte 255 * 4 = 1020. Checking the last entry shows that the conversion
    // reaches the end of the palette.
    EXPECT_EQ(greyTankPalette.convertedPixels16[255],
              packRGB(format16, grey[1020], grey[1021], grey[1022]));
    killCommonGfx();
}

TEST_F(CommonTest, TheHighlightRampTurnsOneEntryEveryStepOfFourMilliseconds)
{
    buildHighlightRamp();
    EXPECT_EQ(highlightPalette.paletteEntries[127 * 4], 255);
    EXPECT_EQ(highlightPalette.paletteEntries[0], 100);
    uint8_t before[1024];
    std::memcpy(before, highlightPalette.paletteEntries, sizeof before);
    cycleHighlightRamp();
    // Each entry takes the value of its upper neighbour, so the first 255 entries, 1020 bytes,
    // match the old ones from entry 1 on. The peak at entry 127 moves to 126, for instance, and
    // old entry 0 wraps round to 255.
    EXPECT_EQ(std::memcmp(highlightPalette.paletteEntries, before + 4, 1020), 0);
    EXPECT_EQ(std::memcmp(highlightPalette.paletteEntries + 1020, before, 4), 0);
    // The converted colour has turned too: place 0 now holds the conversion of old entry 1.
    EXPECT_EQ(highlightPalette.convertedPixels[0],
              packRGB(screenPixelFormat, before[4], before[5], before[6]));
}

// The converted colours turn with their entries, whatever the depth: after any number of
// steps they are the conversion of the entries, entry for entry, also when the format in use
// changed after the ramp was built and nothing converted it since.
TEST_F(CommonTest, TheTurnedHighlightRampIsItsOwnConversion)
{
    PixelFormat format32 = screenPixelFormat;
    PixelFormat format16;
    format16.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    const struct
    {
        const PixelFormat* built;
        const PixelFormat* turned;
    } cases[] = {{&format32, &format32}, {&format16, &format16}, {&format32, &format16}};
    for (const auto& c : cases)
    {
        // The global points at this copy, so the assignment after the build changes the format in
        // place, with no call that could reconvert the ramp.
        PixelFormat inUse = *c.built;
        currentPixelFormat = &inUse;
        buildHighlightRamp();
        inUse = *c.turned;
        // 301 steps are one full turn of 256 and 45 more, so the ramp wraps and then stops away
        // from its starting position.
        for (int step = 0; step < 301; ++step)
            cycleHighlightRamp();
        // The copy has the turned entries. Converting them afresh gives the colours that the
        // step-by-step turning must have reached.
        PaletteBlock fresh = highlightPalette;
        convertPalette(inUse, fresh);
        EXPECT_EQ(std::memcmp(fresh.convertedPixels, highlightPalette.convertedPixels,
                              sizeof fresh.convertedPixels),
                  0)
            << c.built->bitsPerPixel << " then " << c.turned->bitsPerPixel << " bits";
    }
    // The local format it pointed at no longer exists here.
    currentPixelFormat = &screenPixelFormat;
}

TEST_F(CommonTest, FloatingNumbersTakeTheirPhasesInTurnAndTheSharedPhaseFallsBack)
{
    // Set by hand so that the expected phases do not depend on numbers added by an earlier test.
    floatingNumberPhase = 0.0;
    floatingNumberClock = 0.0;
    for (int i = 0; i < 3; ++i)
        addFloatingNumber(100, 200, 10);
    std::vector<double> phases;
    for (auto* node = floatingNumbers.head; node; node = node->next)
        phases.push_back(node->element.phase);
    EXPECT_EQ(phases, (std::vector<double>{0, 60, 120}));
    // A new number takes the shared phase and then raises it by 60, so three of them leave it at
    // 180.
    EXPECT_EQ(floatingNumberPhase, 180.0);
    // 0.3 s later the next one starts 60 lower.
    for (int i = 0; i < 76; ++i)
        updateFloatingNumbers();
    addFloatingNumber(100, 200, 10);
    EXPECT_DOUBLE_EQ(floatingNumbers.tail->element.phase, 120.0);
    // Never below 0.
    for (int i = 0; i < 2000; ++i)
        updateFloatingNumbers();
    EXPECT_EQ(floatingNumberPhase, 0.0);
}

// The number starts 15 px above the given y, at 300. Covering 300 px in 8 s means 0.15 px a step,
// which takes 2000 steps. The upper bound leaves two steps for rounding.
TEST_F(CommonTest, ANumberFromY300IsGoneAfterEightSeconds)
{
    std::vector<uint32_t> buffer(800 * 600);
    auto* pixels = reinterpret_cast<uint8_t*>(buffer.data());
    addFloatingNumber(400, 315, -25);
    ASSERT_EQ(floatingNumbers.head->element.y, 300.0);
    int steps = 0;
    // The limit keeps a number that is never removed from hanging the test.
    while (floatingNumbers.head && steps < 5000)
    {
        updateFloatingNumbers();
        drawFloatingNumbers(pixels, 800 * 4);
        ++steps;
    }
    EXPECT_GE(steps, 2000);
    EXPECT_LE(steps, 2002);
}

struct BackdropCase
{
    const char* name;
    int32_t sourceHeight;
    // The source height less the 450 backdrop rows: 100 - 450 = -350 and 600 - 450 = 150.
    int32_t firstSourceRow; // the source row at backdrop row 0; negative: black rows above
};

TEST_F(CommonTest, TheBackdropIsBottomAligned)
{
    for (const BackdropCase& c : {BackdropCase{"short", 100, -350}, {"tall", 600, 150}})
    {
        SCOPED_TRACE(c.name);
        Image source;
        source.Create(&screenPixelFormat, 7, c.sourceHeight);
        for (int32_t y = 0; y < c.sourceHeight; ++y)
            for (int32_t x = 0; x < 7; ++x)
            {
                // The row is stored in red, divided by 3 so that row 599 gives 199 and fits a
                // byte. The fixed green and blue keep source row 0 distinct from the black fill.
                const uint32_t value = packRGB(screenPixelFormat, uint8_t(y / 3), 1, 2);
                std::memcpy(source.pixels + size_t(y) * size_t(source.pitch) + size_t(x) * 4,
                            &value, 4);
            }
        backdropSource = &source;
        buildBackdrop(screenPixelFormat);
        // Rows 349 and 350 straddle the top edge of the short source: they map to source rows -1,
        // which is black, and 0. Columns 6 and 7 straddle the end of the 7 px wide source, which
        // has to repeat to reach column 799.
        for (int32_t row : {0, 349, 350, 449})
            for (int32_t x : {0, 6, 7, 799})
            {
                const int32_t sourceRow = c.firstSourceRow + row;
                const uint32_t expected =
                    sourceRow < 0 ? 0u : packRGB(screenPixelFormat, uint8_t(sourceRow / 3), 1, 2);
                EXPECT_EQ(pixelAt(backdropImage, x, row), expected) << x << "," << row;
            }
        backdropSource = nullptr;
        source.Destroy();
    }
}

TEST_F(CommonTest, TheChatButtonIsDrawnOnlyInTheNetworkScenes)
{
    // With no panel art and no backdrop the frame stays black, so a coloured pixel can come from
    // the button alone.
    artBank.FreeAll();
    Image button;
    button.Create(&screenPixelFormat, 10, 10);
    fillImage(button, 200, 10, 10);
    chatButtonImage = &button;
    backdropSource = nullptr;
    buildBackdrop(screenPixelFormat);
    const uint32_t red = packRGB(screenPixelFormat, 200, 10, 10);
    for (int scene = kFirstScene; scene <= kLastScene; ++scene)
    {
        SCOPED_TRACE(scene);
        requestedScene = scene;
        drawControlPanel();
        // This relies on the network scenes having consecutive numbers from the lobby to the chat.
        const bool network = scene >= SCENE_LOBBY && scene <= SCENE_CHAT;
        EXPECT_EQ(pixelAt(frameImage, 760, 565), network ? red : 0u);
        // The background must match the frame, both when the button appears and when it goes away
        // again.
        EXPECT_EQ(pixelAt(backgroundImage, 760, 565), network ? red : 0u);
        // This column lies just left of the button, so it stays black in the network scenes too.
        EXPECT_EQ(pixelAt(frameImage, 754, 565), 0u);
    }
    chatButtonImage = nullptr;
    button.Destroy();
}

struct LineCase
{
    const char* name;
    int32_t width; // the name's width: the line runs from 5 over it, with it as the period
    // The ramp entries expected from left to right, one for each pixel drawn.
    std::vector<int> entries;
};

// Pixel i of a period p shows entry i * 256 / p. With a width of 4 that gives 0, 64, 128 and 192.
TEST_F(CommonTest, ThePaletteLineRunsOnceThroughTheRampPerPeriod)
{
    PaletteBlock ramp;
    // Ramp colours start at 1000, so none can be mistaken for the fill value of 7.
    for (uint32_t i = 0; i < 256; ++i)
        ramp.convertedPixels[i] = 1000 + i;
    const LineCase cases[] = {
        {"empty name", 0, {}},
        {"one pixel", 1, {0}},
        {"four pixels", 4, {0, 64, 128, 192}},
    };
    constexpr uint32_t kUntouched = 7;
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> buffer(800 * 600, kUntouched);
        // The end column is inclusive, hence the -1. An empty name gives a span from 5 to 4, which
        // must draw nothing, and a period of 0, which must not be divided by.
        drawPaletteLine(reinterpret_cast<uint8_t*>(buffer.data()), 800 * 4, ramp, 5,
                        5 + c.width - 1, c.width);
        for (int32_t x = 0; x < 20; ++x)
        {
            const int32_t i = x - 5;
            const uint32_t expected = i >= 0 && i < int32_t(c.entries.size())
                                          ? 1000u + uint32_t(c.entries[size_t(i)])
                                          : kUntouched;
            // The line is drawn in row 31. Columns on both sides of it are checked as well, so an
            // overrun would show.
            EXPECT_EQ(buffer[31 * 800 + size_t(x)], expected) << x;
        }
        // A period of 0 draws nothing even over a span.
        drawPaletteLine(reinterpret_cast<uint8_t*>(buffer.data()), 800 * 4, ramp, 5, 700, 0);
        EXPECT_EQ(buffer[31 * 800 + 300], kUntouched);
    }
}

// Zero and negative counts both give an image of height 0. The row calls then have no row to draw,
// and row -1 lies outside any pop-up, so the test is that they return without touching pixels.
TEST_F(CommonTest, APopUpWithoutChoicesIsEmptyAndDrawsNoRow)
{
    PlayerRecord player;
    for (int32_t count : {0, -4})
    {
        SCOPED_TRACE(count);
        player.weaponCount = count;
        buildWeaponPopup(player, 0);
        EXPECT_EQ(weaponPopupRows, 0);
        EXPECT_EQ(weaponPopupImage.height, 0);
        drawWeaponPopupRow(0, player, 0);
        drawWeaponPopupRow(-1, player, 0);
    }
    // A count beyond the ten slots is read as ten.
    player.weaponCount = 99;
    buildWeaponPopup(player, 0);
    EXPECT_EQ(weaponPopupRows, kWeaponSlotCount);
    EXPECT_EQ(weaponPopupImage.height, kPopupRowHeight * kWeaponSlotCount);
}

TEST_F(CommonTest, TheNetworkCountsAsStartedEvenWhenTheBindFails)
{
    // Cleared first, so the flag can be 1 afterwards only if the call set it.
    networkStarted = 0;
    getLocalIpText();
    EXPECT_EQ(networkStarted, 1);
    unsigned a = 0, b = 0, c = 0, d = 0;
    // A result of 4 means that all four numbers and the dots between them were read, so the text
    // must have the form of an address whether or not the bind worked.
    EXPECT_EQ(std::sscanf(localIpText, "%u.%u.%u.%u", &a, &b, &c, &d), 4) << localIpText;
}

} // namespace
