// The pointer in game coordinates for each display state, and the raw-mouse records.
#include "platform/input.h"
#include "platform/os/null/window_records.h"
#include "platform/rawmouse.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

namespace {

// Starts each test with an 800x600 game on a 1024x768 screen, the window's client area at (100,
// 50) and no raw mice. The shell state and the window record are globals, so without the reset one
// test's display mode or pointer would leak into the next.
class MouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shellState = ShellState{};
        shellState.gameWidth = 800;
        shellState.gameHeight = 600;
        os::windowRecord = os::WindowRecord{};
        os::windowRecord.open = true;
        os::windowRecord.screenWidth = 1024;
        os::windowRecord.screenHeight = 768;
        os::windowRecord.clientX = 100;
        os::windowRecord.clientY = 50;
        releaseRawMice();
    }
    void TearDown() override { releaseRawMice(); }
};

// Builds one mouse report. In flags, 0 makes x and y a movement and 1 makes them a position.
os::RawMouseReport report(uintptr_t device, int flags, int buttons, int x, int y, int data = 0)
{
    os::RawMouseReport out;
    out.device = device;
    out.flags = flags;
    out.buttonFlags = buttons;
    out.lastX = x;
    out.lastY = y;
    out.buttonData = data;
    return out;
}

} // namespace

TEST_F(MouseTest, GameCoordinatesForEachDisplayState)
{
    const struct
    {
        const char* name;
        int fullscreen, stretch, minimized, winWidth, winHeight;
        int screenX, screenY;
        int x, y;
        // Set where the pointer must be moved back, which happens only in active full screen when
        // the position had to be clamped. For x = 1000 the offset (1024 - 800) / 2 = 112 leaves
        // 888, which is clamped to 799.
        bool warped;
    } cases[] = {
        // A window: relative to the client area, never clamped.
        {"window", 0, 0, 0, 800, 600, 150, 80, 50, 30, false},
        {"window outside", 0, 0, 0, 800, 600, 20, 900, -80, 850, false},
        // Full screen over a 1024x768 desktop: the area starts at (112, 84).
        {"full screen", 1, 0, 0, 800, 600, 112, 84, 0, 0, false},
        {"full screen right edge", 1, 0, 0, 800, 600, 1000, 300, 799, 216, true},
        {"full screen above", 1, 0, 0, 800, 600, 500, 10, 388, 0, true},
        {"full screen inactive", 1, 0, 1, 800, 600, 1000, 10, 888, -74, false},
        // Stretched window 1600x1200: halved, returned unclamped.
        {"stretched window", 0, 1, 0, 1600, 1200, 300, 250, 100, 100, false},
        {"stretched zero window", 0, 1, 0, 0, 0, 101, 51, 800, 600, false},
        // Stretched full screen: scaled to the screen, then clamped.
        {"stretched full screen", 1, 1, 0, 800, 600, 624, 468, 400, 300, false},
    };
    // The stretched window gives (300 - 100) x 800 / 1600 = 100. A window size of 0 counts as 1,
    // so one pixel into the client area becomes 800. Stretched full screen takes off the 112
    // first: (624 - 112) x 800 / 1024 = 400.
    for (const auto& c : cases)
    {
        shellState.fullScreenShown = c.fullscreen;
        shellState.stretchFlag = c.stretch;
        shellState.minimizedFlag = c.minimized;
        shellState.winWidth = c.winWidth;
        shellState.winHeight = c.winHeight;
        os::windowRecord.mouseX = c.screenX;
        os::windowRecord.mouseY = c.screenY;
        // Cleared for each case, so a move from an earlier row is not counted again.
        os::windowRecord.warpCalls = 0;
        MousePos mouse;
        getMousePos(mouse);
        EXPECT_EQ(mouse.x, c.x) << c.name;
        EXPECT_EQ(mouse.y, c.y) << c.name;
        EXPECT_EQ(os::windowRecord.warpCalls != 0, c.warped) << c.name;
        if (c.warped) // pulled back onto the clamped game pixel
        {
            MousePos again;
            getMousePos(again);
            EXPECT_EQ(again.x, c.x) << c.name;
            EXPECT_EQ(again.y, c.y) << c.name;
        }
    }
}

TEST_F(MouseTest, SetMousePosPutsThePointerOnTheGamePixel)
{
    const struct
    {
        int fullscreen, stretch, winWidth, winHeight, x, y, screenX, screenY;
    } cases[] = {
        {0, 0, 800, 600, 10, 20, 110, 70},
        {1, 0, 800, 600, 10, 20, 122, 104},
        {0, 1, 1600, 1200, 10, 20, 120, 90},
        {1, 1, 800, 600, 400, 300, 112 + 512, 84 + 384},
    };
    // The reverse of the reading above: x = 10 in the stretched window lands on 100 + 10 x 1600 /
    // 800 = 120, and x = 400 in stretched full screen on 112 + 400 x 1024 / 800 = 624.
    for (const auto& c : cases)
    {
        shellState.fullScreenShown = c.fullscreen;
        shellState.stretchFlag = c.stretch;
        shellState.winWidth = c.winWidth;
        shellState.winHeight = c.winHeight;
        setMousePos(c.x, c.y);
        EXPECT_EQ(os::windowRecord.mouseX, c.screenX);
        EXPECT_EQ(os::windowRecord.mouseY, c.screenY);
    }
}

TEST_F(MouseTest, RawMiceKeepARecordEach)
{
    os::windowRecord.rawNames = {{7, "mouse-a"}, {9, "mouse-b"}};
    startRawMice();
    EXPECT_EQ(rawMouse.enabled, 0); // this system cannot tell mice apart
    os::windowRecord.rawMice = true;
    startRawMice();
    EXPECT_EQ(rawMouse.enabled, 1);
    centreRawMice();

    handleRawInput(report(7, 0, 0x0001, 5, -3)); // relative, left down
    handleRawInput(report(7, 0, 0x0400, 2, 2, -120));
    handleRawInput(report(9, 1, 0x0004, 10, 20)); // absolute, right down
    handleRawInput(report(9, 1, 0x0008, 30, 40));
    ASSERT_EQ(rawMouse.devices.size(), 2u);
    const RawMouseDevice& a = *rawMouse.devices[0];
    // Movements add up from the centre of the game area: 400 + 5 + 2 across and 300 - 3 + 2 down.
    EXPECT_EQ(a.x, 407);
    EXPECT_EQ(a.y, 299);
    EXPECT_EQ(a.buttons, kRawLeftButton);
    EXPECT_EQ(a.pressed, kRawLeftButton);
    EXPECT_EQ(a.wheel, -120);
    EXPECT_EQ(a.name, "mouse-a");
    const RawMouseDevice& b = *rawMouse.devices[1];
    // Absolute reports replace the position, so only the last one counts.
    EXPECT_EQ(b.x, 30);
    EXPECT_EQ(b.y, 40);
    EXPECT_EQ(b.buttons, 0);
    // The release clears buttons but leaves pressed set, so a click that begins and ends between
    // two looks at the record is not lost.
    EXPECT_EQ(b.pressed, kRawRightButton);

    // Plugged in again under a new handle, a device keeps its record by its name.
    os::windowRecord.rawNames.push_back({11, "mouse-a"});
    // Handle 11 reports the name of the first mouse and so leads to its record.
    EXPECT_EQ(findRawMouseDevice(11), rawMouse.devices[0].get());
    // Without a readable name the handle names it; a null handle has no record.
    ASSERT_NE(findRawMouseDevice(0x2a), nullptr);
    EXPECT_EQ(findRawMouseDevice(0x2a)->name, "0x2a");
    EXPECT_EQ(findRawMouseDevice(0), nullptr);
    // 0x0002 is the left button's release. It comes from a device that is not a mouse, so the
    // button must stay down.
    os::RawMouseReport keyboard = report(7, 0, 0x0002, 0, 0);
    keyboard.fromMouse = false;
    handleRawInput(keyboard);
    EXPECT_EQ(rawMouse.devices[0]->buttons, kRawLeftButton);

    shellState.gameWidth = 640;
    shellState.gameHeight = 480;
    centreRawMice();
    // Centring follows the current game size and reaches every record, including the one made for
    // handle 0x2a.
    for (const auto& device : rawMouse.devices)
    {
        EXPECT_EQ(device->x, 320);
        EXPECT_EQ(device->y, 240);
    }
}
