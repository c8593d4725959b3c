// The back buffer, the display modes and the display set-up on the null layer.
#include "platform/bbuf.h"
#include "platform/display.h"
#include "tests/platform/shell_fixture.h"
#include "tests/support/display_start.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

using os::MessageKind;

// Shared by the two recorders below. The hooks are plain function pointers that can carry no
// state, so they write here, and SetUp empties it to keep one test's calls out of the next.
std::vector<std::string> hookCalls;
void recordReformat(const PixelFormat*)
{
    hookCalls.push_back("reformat");
}
void recordRedraw()
{
    hookCalls.push_back("redraw");
}

// Adds the hook log and two set-up helpers to ShellTest. Tests call useDesktop before
// startDisplay, since the modes on offer decide what the start ends up with.
class DisplayTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        hookCalls.clear();
    }

    // The assertion leaves just this helper when it fails, not the test that called it. Tests that
    // go on to read full-screen state therefore assert fullscreenActive themselves.
    static void startDisplay(int fullscreen, int desktopResolution)
    {
        ASSERT_EQ(startTestDisplay(fullscreen, desktopResolution), 1);
    }

    // A display offering `modes` whose desktop is `desktop`; the window layer reports a screen
    // of the desktop's size.
    static void useDesktop(const os::DisplayModeInfo& desktop,
                           std::vector<os::DisplayModeInfo> modes)
    {
        os::presentRecord.desktop = desktop;
        os::presentRecord.modes = std::move(modes);
        os::windowRecord.screenWidth = desktop.width;
        os::windowRecord.screenHeight = desktop.height;
    }
};

} // namespace

TEST_F(DisplayTest, WindowedBufferLocksNestedAndShapesThePresentGrid)
{
    // Neither full screen nor desktop resolution: a plain 800x600 window at 32 bits.
    startDisplay(0, 0);
    EXPECT_EQ(cpConfig.fullscreen, 0);
    EXPECT_EQ(bbuf.fullscreenActive, 0);
    EXPECT_EQ(screenPixelFormat.bitsPerPixel, 32);
    EXPECT_EQ(screenPixelFormat.alphaMask, 0xFF000000u);
    // 800 / 50 gives 16 columns and 600 / 50 gives 12 rows, so the cells cover the game area with
    // no part cell at an edge.
    EXPECT_EQ(presentGrid.cellWidth, 50);
    EXPECT_EQ(presentGrid.cellHeight, 50);
    EXPECT_EQ(presentGrid.columns, 16);
    EXPECT_EQ(presentGrid.rows, 12);
    EXPECT_EQ(presentGrid.mode, kDirtyBoundingBoxMode);

    LockInfo first, second;
    ASSERT_EQ(bbuf.Lock(first), 1);
    EXPECT_EQ(first.bytesPerPixel, 4);
    EXPECT_EQ(first.width, 800);
    EXPECT_EQ(first.height, 600);
    // 800 pixels of 4 bytes each make a row of 3200 bytes, with no padding after it.
    EXPECT_EQ(first.pitch, 3200);
    EXPECT_EQ(first.pixels, bbuf.dib.bits.data());
    // A second Lock while the first is held succeeds, hands out the same pixels and raises the
    // count. Each Lock needs its own Unlock before a present can go through.
    ASSERT_EQ(bbuf.Lock(second), 1);
    EXPECT_EQ(second.pixels, first.pixels);
    EXPECT_EQ(bbuf.lockCount, 2);

    // Locked, the present refuses and keeps what was reported.
    presentGrid.AddRect(100, 100, 10, 10);
    EXPECT_EQ(bbuf.Present(kPresentReported, 0), 0);
    // Three unlocks answer two locks: the extra one leaves the count at 0 instead of taking it to
    // -1, which would upset the next Lock and Present.
    bbuf.Unlock();
    bbuf.Unlock();
    bbuf.Unlock();
    EXPECT_EQ(bbuf.lockCount, 0);
    // Counting starts again here, so the refused attempt cannot affect the number checked below.
    os::presentRecord.presentCalls = 0;
    // No AddRect comes between the refusal and this call, so the single rectangle shown is the one
    // reported while the buffer was locked.
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    EXPECT_EQ(os::presentRecord.presentCalls, 1);
    ASSERT_EQ(os::presentRecord.lastRects.size(), 1u);
    const os::PresentRect& r = os::presentRecord.lastRects[0];
    EXPECT_EQ(r.srcX, 100);
    EXPECT_EQ(r.srcY, 100);
    EXPECT_EQ(r.srcWidth, 10);
    EXPECT_EQ(r.dstX, 100);
    EXPECT_EQ(r.dstHeight, 10);

    // Nothing reported: nothing shown; a whole present shows every cell.
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    EXPECT_TRUE(os::presentRecord.lastRects.empty());
    ASSERT_EQ(bbuf.Present(0, 0), 1);
    EXPECT_EQ(os::presentRecord.lastRects.size(), 16u * 12u);
    // A whole present is made of 16 * 12 = 192 blocks. Their areas must add up to 192 * 2500 =
    // 480000 pixels, the full 800x600, which a block of the wrong size would break.
    int64_t area = 0;
    for (const os::PresentRect& block : os::presentRecord.lastRects)
        area += int64_t(block.srcWidth) * block.srcHeight;
    EXPECT_EQ(area, 800 * 600);
}

TEST_F(DisplayTest, APresentTheWindowRefusesFailsAndKeepsTheRectangles)
{
    startDisplay(0, 0);
    ASSERT_EQ(bbuf.Present(0, 0), 1); // the first whole present is out of the way
    presentGrid.AddRect(100, 100, 10, 10);
    // Here the buffer is unlocked and the window layer itself turns the present down. Present has
    // to pass that on as 0 and may drop the reported rectangles after a success, not before.
    os::presentRecord.refusePresent = true;
    EXPECT_EQ(bbuf.Present(kPresentReported, 0), 0);

    os::presentRecord.refusePresent = false;
    // The rectangle is not reported again, so seeing it at x 100 with width 10 shows that it
    // survived the refusal.
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    ASSERT_EQ(os::presentRecord.lastRects.size(), 1u);
    EXPECT_EQ(os::presentRecord.lastRects[0].srcX, 100);
    EXPECT_EQ(os::presentRecord.lastRects[0].srcWidth, 10);
}

TEST_F(DisplayTest, DesktopFullScreenCentresTheAreaAndClearsTheMargins)
{
    // The desktop is larger than the 800x600 game area, so the game area has to be centred in a
    // buffer of the desktop's size.
    useDesktop({1280, 1024, 32}, {{800, 600, 32}, {1280, 1024, 32}});
    startDisplay(1, 1);
    ASSERT_EQ(bbuf.fullscreenActive, 1);
    EXPECT_EQ(shellState.fullScreenShown, 1);
    EXPECT_FALSE(os::windowRecord.cursorVisible);
    // Half of what is left over on each axis: (1280 - 800) / 2 = 240 and (1024 - 600) / 2 = 212.
    EXPECT_EQ(bbuf.offsetX, 240);
    EXPECT_EQ(bbuf.offsetY, 212);
    EXPECT_EQ(bbuf.dib.width, 1280);
    EXPECT_EQ(bbuf.dib.height, 1024);
    ASSERT_FALSE(os::presentRecord.requests.empty());
    EXPECT_TRUE(os::presentRecord.requests[0].overDesktop);

    LockInfo lock;
    ASSERT_EQ(bbuf.Lock(lock), 1);
    // Lock points at the first pixel of the game area, not of the buffer: 212 rows down and 240 *
    // 4 = 960 bytes in. Width and height are those of the game area too, so drawing code needs no
    // knowledge of the margins, but it must step rows by the pitch.
    EXPECT_EQ(lock.pixels, bbuf.dib.bits.data() + 212 * bbuf.dib.pitch + 240 * 4);
    EXPECT_EQ(lock.width, 800);
    EXPECT_EQ(lock.height, 600);
    bbuf.Unlock();

    // Anything in the margins goes at the first present, which shows the whole buffer.
    std::memset(bbuf.dib.bits.data(), 0x7F, bbuf.dib.bits.size());
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    const auto pixelAt = [&](int x, int y)
    {
        // Copying the four bytes out reads a whole pixel from the byte buffer without an aligned
        // or aliased pointer.
        uint32_t value;
        std::memcpy(&value, &bbuf.dib.bits[size_t(y) * bbuf.dib.pitch + size_t(x) * 4], 4);
        return value;
    };
    // The game area covers x 240 to 1039 and y 212 to 811. After the corner, the probes lie one
    // pixel outside it on the left, right, top and bottom, so a margin cleared one pixel short
    // shows up.
    EXPECT_EQ(pixelAt(0, 0), 0u);
    EXPECT_EQ(pixelAt(239, 500), 0u);
    EXPECT_EQ(pixelAt(1040, 500), 0u);
    EXPECT_EQ(pixelAt(600, 211), 0u);
    EXPECT_EQ(pixelAt(600, 812), 0u);
    // The first and last pixels of the game area keep the fill, so the clearing does not reach one
    // pixel too far either.
    EXPECT_EQ(pixelAt(240, 212), 0x7F7F7F7Fu);
    EXPECT_EQ(pixelAt(1039, 811), 0x7F7F7F7Fu);
    // With the flag down, later presents go back to showing just what was reported.
    EXPECT_EQ(bbuf.fullRepaintPending, 0);
    // The reported rectangles land at the offsets.
    presentGrid.AddRect(0, 0, 10, 10);
    ASSERT_EQ(bbuf.Present(kPresentReported, 0), 1);
    ASSERT_EQ(os::presentRecord.lastRects.size(), 1u);
    // Callers report in game coordinates and the offsets are added at the present. The buffer
    // contains the margins as well, so source and destination both move: (0, 0) becomes (240,
    // 212).
    EXPECT_EQ(os::presentRecord.lastRects[0].dstX, 240);
    EXPECT_EQ(os::presentRecord.lastRects[0].srcY, 212);
}

TEST_F(DisplayTest, DepthSearchFallsBackToTheGameAreaAndLowerDepths)
{
    // The desktop's size is offered at 16 bits only, while 32 bits exist at 800x600 only. The
    // search has to choose between keeping the size and keeping the depth.
    useDesktop({1280, 1024, 16}, {{800, 600, 32}, {1280, 1024, 16}, {800, 600, 16}});
    cpConfig.bdgLog = 1;
    bbuf.logEnabled = 1;
    startDisplay(1, 1);
    ASSERT_EQ(bbuf.fullscreenActive, 1);
    // The mode found is exactly the game area, so nothing is left to centre and both offsets are
    // 0.
    EXPECT_EQ(bbuf.offsetX, 0);
    EXPECT_EQ(bbuf.offsetY, 0);
    EXPECT_EQ(bbuf.dib.width, 800);
    EXPECT_EQ(bbuf.dib.bitsPerPixel, 32); // the buffer keeps the asked depth
    // The order of the lines is the order of the search: 32 bits at the desktop's size is refused,
    // then the same depth is tried at 800x600 and succeeds. A lower depth is not reached.
    EXPECT_TRUE(
        logHasInOrder({"BBSBM testing BPP=4 [", "BBSBM SDM returncode=DDERR_UNSUPPORTEDMODE [",
                       "BBSBM (special case) ignore the desktop resolution and try for "
                       "this bitdepth before trying a lower bitdepth (succeeded with "
                       "w=800 h=600 BytesPerPixel=4) ["}));

    // Exclusive full screen: 32 bits refused, 24 missing, 16 offered.
    bbuf.Destroy();
    os::presentRecord.modes = {{800, 600, 16}};
    // The requests of the first half are dropped so that the count below covers this search alone.
    os::presentRecord.requests.clear();
    cpConfig.desktopResolution = 0;
    bbuf.InitWindow();
    bbuf.logEnabled = 1;
    ASSERT_EQ(bbuf.SetBufferMode(nullptr), 1);
    // The 16-bit request is the last of the five, so the search ends at the first depth the
    // display accepts. The log gives that depth in bytes: 16 / 8 = 2.
    ASSERT_EQ(os::presentRecord.requests.size(), 5u);
    EXPECT_EQ(os::presentRecord.requests.back().bitsPerPixel, 16);
    EXPECT_TRUE(logHasInOrder({"BBSBM SDM found a good screendepth BytesPerPixel=2 ["}));
}

TEST_F(DisplayTest, ADesktopSmallerThanTheGameAreaGetsNoNegativeOffsets)
{
    // Plain centring would give (640 - 800) / 2 = -80 and (480 - 600) / 2 = -60. Negative offsets
    // would put the start of the game area before the start of the buffer, so they are held at 0.
    useDesktop({640, 480, 32}, {{800, 600, 32}, {640, 480, 32}});
    bbuf.logEnabled = 1;
    cpConfig.bdgLog = 1;
    startDisplay(1, 1);
    ASSERT_EQ(bbuf.fullscreenActive, 1);
    EXPECT_EQ(bbuf.offsetX, 0);
    EXPECT_EQ(bbuf.offsetY, 0);
    EXPECT_EQ(bbuf.dib.width, 800);
    EXPECT_EQ(bbuf.dib.height, 600);
    EXPECT_TRUE(logHasInOrder({"BBSBM desktop 640x480 is smaller than the game area"}));
    ASSERT_EQ(bbuf.Present(0, 1), 1);
    // The buffer is 800x600 here, so a block that starts left of it or ends past its right or
    // bottom edge would read outside the pixels.
    for (const os::PresentRect& r : os::presentRecord.lastRects)
    {
        EXPECT_GE(r.srcX, 0);
        EXPECT_LE(r.srcX + r.srcWidth, 800);
        EXPECT_LE(r.srcY + r.srcHeight, 600);
    }
}

TEST_F(DisplayTest, NoFullScreenModeGivesAWindowThatCpCfgKeeps)
{
    // None of the three is 800x600 at 32 bits: the first has the wrong size, the other two the
    // wrong depth.
    os::presentRecord.modes = {{1024, 768, 32}, {800, 600, 16}, {800, 600, 64}};
    startDisplay(1, 0);
    EXPECT_EQ(cpConfig.fullscreen, 0);
    EXPECT_EQ(bbuf.fullscreenActive, 0);
    // The choice of a window is made from the mode list, before the display is asked to switch at
    // all.
    EXPECT_TRUE(os::presentRecord.requests.empty());
    // The fallback is written to the settings file as well, not just to cpConfig in memory.
    EXPECT_NE(readFile(userFolder() / "cp.cfg").find("fullscreen=\"0\""), std::string::npos);

    // A depth outside 8 to 32 bits keeps its place with zeros.
    DisplayModeEntry entry;
    // Entry 2 is the 64-bit mode. The call still returns 1, so a caller counting up until 0 does
    // not stop early, and must skip entries of zero width itself.
    ASSERT_EQ(getDisplayMode(2, entry), 1);
    EXPECT_EQ(entry.width, 0);
    EXPECT_EQ(entry.depth, 0);
    ASSERT_EQ(getDisplayMode(1, entry), 1);
    EXPECT_EQ(entry.width, 800);
    EXPECT_EQ(entry.depth, 16);
    // Three modes give the indexes 0 to 2. The first index past the end and a negative one both
    // return 0.
    EXPECT_EQ(getDisplayMode(3, entry), 0);
    EXPECT_EQ(getDisplayMode(-1, entry), 0);
}

// Over the desktop the display is not switched, so the desktop's own mode serves without an
// 800x600 one (an exclusive mode still needs it, as the test above shows).
TEST_F(DisplayTest, DesktopFullScreenNeedsOnlyTheDesktopsMode)
{
    // No 800x600 mode is offered. The start must succeed on the 1280x1024 entry, with the game
    // area centred in it as usual.
    useDesktop({1280, 1024, 32}, {{1280, 1024, 32}, {640, 480, 32}});
    startDisplay(1, 1);
    EXPECT_EQ(cpConfig.fullscreen, 1);
    EXPECT_EQ(bbuf.fullscreenActive, 1);
    EXPECT_EQ(bbuf.dib.width, 1280);
    EXPECT_EQ(bbuf.dib.height, 1024);
    EXPECT_EQ(bbuf.offsetX, 240);
}

TEST_F(DisplayTest, ABufferThatCannotBeMadeFailsTheModeWithItsLine)
{
    startDisplay(0, 0);
    bbuf.logEnabled = 1;
    shellState.gameDepth = 7; // no pixel buffer of under 8 bits
    EXPECT_EQ(bbuf.SetBufferMode(nullptr), 0);
    // The windowed buffer from the start above is gone too: a failed mode change leaves no pixels
    // behind, so the old buffer must not be used after a 0.
    EXPECT_FALSE(bbuf.dib.HasBits());
    EXPECT_TRUE(logHasInOrder({"BBSBM set to windowed [", "BBSBM failed and end ["}));
}

TEST_F(DisplayTest, HooksRunOnceEachInOrderAfterTheFirstDisplay)
{
    // The first set-up runs with a null reformatHook, which has to be accepted.
    shellState.reformatHook = nullptr;
    startDisplay(0, 0);
    EXPECT_TRUE(hookCalls.empty());
    shellState.reformatHook = recordReformat;
    shellState.redrawHook = recordRedraw;
    switchFullscreen();
    // Reformat comes before redraw, so the redraw already finds things in the new pixel format.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"reformat", "redraw"}));
    EXPECT_EQ(bbuf.fullscreenActive, 1);
    switchFullscreen();
    // Each switch adds one pair of calls, in either direction: two switches make four.
    EXPECT_EQ(hookCalls.size(), 4u);
    EXPECT_EQ(bbuf.fullscreenActive, 0);
    // Entering full screen restores nothing; the one call comes from going back to the window.
    EXPECT_EQ(os::presentRecord.restoreCalls, 1);
    EXPECT_TRUE(os::windowRecord.cursorVisible);
    EXPECT_EQ(setupGraphicsMode(), 1); // a second set-up changes nothing
    EXPECT_EQ(hookCalls.size(), 4u);
}

TEST_F(DisplayTest, TheMouseStaysOnItsGamePixelAcrossASwitch)
{
    startDisplay(0, 1);
    const os::WindowPlacement& placed = os::windowRecord.placements.back();
    // The pointer's screen position is the window's corner plus (123, 45), which puts it on that
    // game pixel.
    os::windowRecord.mouseX = placed.x + 123;
    os::windowRecord.mouseY = placed.y + 45;
    switchFullscreen();
    ASSERT_EQ(bbuf.fullscreenActive, 1);
    // The game area now starts at (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84, so the pointer
    // is moved to (235, 129) to stay on the same game pixel.
    EXPECT_EQ(os::windowRecord.mouseX, 112 + 123); // centred in 1024x768
    EXPECT_EQ(os::windowRecord.mouseY, 84 + 45);
    switchFullscreen();
    MousePos mouse;
    getMousePos(mouse);
    EXPECT_EQ(mouse.x, 123);
    EXPECT_EQ(mouse.y, 45);
}

TEST_F(DisplayTest, InAnExclusiveModeThePointerIsMeasuredFromTheModesCorner)
{
    // With desktopResolution 0 the coming switch changes the display mode itself instead of
    // covering the desktop.
    startDisplay(0, 0);
    const os::WindowPlacement& placed = os::windowRecord.placements.back();
    os::windowRecord.mouseX = placed.x + 123;
    os::windowRecord.mouseY = placed.y + 45;
    switchFullscreen(); // the display switches to 800x600: the game area is the whole screen
    ASSERT_EQ(bbuf.fullscreenActive, 1);
    EXPECT_EQ(os::windowRecord.mouseX, 123);
    EXPECT_EQ(os::windowRecord.mouseY, 45);
    // The far right of the top row. Subtracting the old centring offset of 112 would give 687
    // here, so 799 shows that the measuring starts from the new mode's own corner.
    os::windowRecord.mouseX = 799;
    os::windowRecord.mouseY = 0;
    MousePos mouse;
    getMousePos(mouse);
    EXPECT_EQ(mouse.x, 799);
    EXPECT_EQ(mouse.y, 0);

    switchFullscreen(); // the desktop's own size again centres the window
    EXPECT_EQ(os::windowRecord.screenWidth, 1024);
    EXPECT_EQ(os::windowRecord.placements.back().x, (1024 - 800) / 2);
}

TEST_F(DisplayTest, AScreenThatCannotBeOpenedEndsWithCode23AndItsText)
{
    startDisplay(0, 0);
    shellState.gameWidth = 802; // a buffer row must be a whole number of 4-pixel groups
    // Stays -1 if setDisplay returns normally, which keeps a missing exit apart from a wrong code.
    int code = -1;
    try
    {
        // In these tests the end of the process arrives as an os::ProcessExit exception, so the
        // code can be read and the test can go on.
        setDisplay();
    }
    catch (const os::ProcessExit& exit)
    {
        code = exit.code;
    }
    EXPECT_EQ(code, 23);
    ASSERT_EQ(os::messageBoxRecord.shown.size(), 1u);
    // The numbers come from the state that failed, including the changed width: 802 is 200 groups
    // of four and two pixels over.
    EXPECT_EQ(os::messageBoxRecord.shown[0].text, "802x600 32bit screen could not be opened");
    EXPECT_EQ(os::messageBoxRecord.shown[0].caption, "Screen Setup Failed");
}

TEST_F(DisplayTest, ABufferThatCannotBeMadeEndsTheSetUp)
{
    // setupGraphicsMode is called directly here, without startDisplay, so the sizes are filled in
    // by hand.
    shellState.gameWidth = shellState.winWidth = 800;
    shellState.gameHeight = shellState.winHeight = 600;
    cpConfig.fullscreen = 0;
    bbuf.lockCount = 1; // InitWindow refuses while locked
    // This failure is returned as 0 after its message box, unlike setDisplay above, which ends the
    // process.
    EXPECT_EQ(setupGraphicsMode(), 0);
    ASSERT_EQ(os::messageBoxRecord.shown.size(), 1u);
    EXPECT_EQ(os::messageBoxRecord.shown[0].text, "BBuf could not be created");
    EXPECT_EQ(os::messageBoxRecord.shown[0].caption, "setupGraphicsMode Failed");
    // No Lock was taken, so the count is put back by hand; bbuf is shared with the tests that
    // follow.
    bbuf.lockCount = 0;
}

TEST(BackBufferArithmetic, ClipAndScaleTable)
{
    const struct
    {
        // The right and bottom of r are inclusive, those of the other rectangles exclusive, so 149
        // becomes 150 before clipping. Scaling then multiplies by destination over source: 100 *
        // 1600 / 800 = 200. When shrinking, 1 * 400 / 800 truncates to 0 and 3 * 400 / 800 to 1.
        Rect r, source, dest, clipped, scaled;
    } cases[] = {
        // Stretched from an 800x600 buffer onto a 1600x1200 client area.
        {{100, 100, 149, 149},
         {0, 0, 800, 600},
         {0, 0, 1600, 1200},
         {100, 100, 150, 150},
         {200, 200, 300, 300}},
        // Unscaled: the destination is the source.
        {{-20, -20, 49, 49}, {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 50, 50}, {0, 0, 50, 50}},
        {{750, 550, 819, 619},
         {0, 0, 800, 600},
         {0, 0, 800, 600},
         {750, 550, 800, 600},
         {750, 550, 800, 600}},
        // Shrunk to a 400x300 client area, truncating.
        {{1, 1, 2, 2}, {0, 0, 800, 600}, {0, 0, 400, 300}, {1, 1, 3, 3}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases)
    {
        Rect r = c.r;
        Rect clipped, scaled;
        clipAndScaleRect(r, c.source, c.dest, clipped, scaled);
        EXPECT_EQ(clipped, c.clipped);
        EXPECT_EQ(scaled, c.scaled);
    }
}

TEST(BackBufferArithmetic, PresentCellsAndErrorNames)
{
    const struct
    {
        // A cell size divides its length evenly: 1024 / 64 = 16, 480 / 48 = 10, 600 / 50 = 12. The
        // last two lengths, 83 and 30, become one cell of the full length.
        int size, cell;
    } cells[] = {{800, 50}, {600, 50}, {1024, 64}, {640, 64}, {480, 48}, {83, 83}, {30, 30}};
    for (const auto& c : cells)
        EXPECT_EQ(presentCellSize(c.size), c.cell) << c.size;
    EXPECT_STREQ(ddErrorName(os::DisplayResult::Ok), "DD_OK");
    EXPECT_STREQ(ddErrorName(os::DisplayResult::UnsupportedMode), "DDERR_UNSUPPORTEDMODE");
    // A result with no name of its own comes out as its decimal number, so a log line still
    // identifies it.
    EXPECT_STREQ(ddErrorName(os::DisplayResult(12345)), "12345");
}

TEST_F(DisplayTest, ShellPresentsOnPaintAndActivationAndRealisesPalettes)
{
    startDisplay(0, 0);
    cpConfig.msgLog = 1;
    bbuf.logEnabled = 1;
    os::presentRecord.presentCalls = 0;
    WindowProc(message(MessageKind::Paint));
    EXPECT_EQ(os::presentRecord.presentCalls, 1);
    // A paint shows the whole buffer although nothing was reported.
    EXPECT_EQ(os::presentRecord.lastRects.size(), 16u * 12u);
    os::WindowMessage activated = message(MessageKind::ActivateApp);
    activated.active = 1;
    WindowProc(activated);
    EXPECT_EQ(os::presentRecord.presentCalls, 2);

    os::WindowMessage ours = message(MessageKind::PaletteChanged);
    // With active set, the palette change is taken as this window's own and is not answered.
    ours.active = 1;
    WindowProc(ours);
    EXPECT_FALSE(logHasInOrder({"BBRP start ["}));
    WindowProc(message(MessageKind::PaletteChanged));
    // A change from elsewhere is handled through the query step, hence the second message name in
    // the log before the palette work starts.
    EXPECT_TRUE(logHasInOrder({"WM_PALETTECHANGED [", "WM_QUERYNEWPALETTE [", "BBRP start ["}));
    startLog();
    WindowProc(message(MessageKind::QueryNewPalette));
    EXPECT_TRUE(logHasInOrder({"WM_QUERYNEWPALETTE [", "BBRP start [", "BBRP end ["}));
}

TEST_F(DisplayTest, BackBufferLogFollowsBdgLogInCpCfg)
{
    std::filesystem::create_directories(userFolder());
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // cp_loadConfig reads it. The folder has to exist first, since a stream creates none.
    std::ofstream(userFolder() / "cp.cfg") << "<CP_CONFIG fullscreen=\"0\" bdgLog=\"1\" />\n";
    cp_loadConfig();
    EXPECT_EQ(bbuf.logEnabled, 1);
    bbuf.logEnabled = 0;
    applyCommandLineWord("bdgLog_on"); // the word alone does not turn it on
    EXPECT_EQ(bbuf.logEnabled, 0);
}

TEST_F(DisplayTest, RawReportsReachTheRecordsOnlyWhileEnabled)
{
    os::WindowMessage raw = message(MessageKind::RawInput);
    raw.raw.device = 3;
    raw.raw.buttonFlags = 0x0001;
    WindowProc(raw); // SDL's case: no raw mice
    EXPECT_TRUE(rawMouse.devices.empty());
    // The layer must report raw mice before startRawMice is called; after that the very same
    // message is recorded.
    os::windowRecord.rawMice = true;
    startRawMice();
    WindowProc(raw);
    ASSERT_EQ(rawMouse.devices.size(), 1u);
    EXPECT_EQ(rawMouse.devices[0]->buttons, kRawLeftButton);
    // A display change puts every record at the centre of the game area.
    startDisplay(0, 0);
    // The centre of 800x600, whatever the records held before the display change.
    EXPECT_EQ(rawMouse.devices[0]->x, 400);
    EXPECT_EQ(rawMouse.devices[0]->y, 300);
}
