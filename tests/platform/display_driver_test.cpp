// The display set-up's driver path on the null layer, with a driver of the test's own.
#include "platform/display.h"
#include "tests/platform/shell_fixture.h"
#include "tests/support/display_start.h"
#include "tests/support/driver_fixtures.h"

namespace {

// Gives each test a started display, an empty driver registry and displayMode 3, the mode in which
// these tests expect setDisplay to open a driver.
class DisplayDriverTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_EQ(driverRegistry.count, 0);
        cpConfig.bdgLog = 1;
        ASSERT_EQ(startTestDisplay(0, 0), 1);
        shellState.displayMode = 3;
        startLog();
    }
    void TearDown() override
    {
        closeDriver();
        ShellTest::TearDown();
    }

    // Turns the ProcessExit thrown out of setDisplay into its code. A normal return gives -1, so a
    // set-up that succeeds cannot be mistaken for the expected failure.
    int exitCodeOfSetDisplay()
    {
        try
        {
            setDisplay();
        }
        catch (const os::ProcessExit& exit)
        {
            return exit.code;
        }
        return -1;
    }
};

} // namespace

TEST_F(DisplayDriverTest, TakesTheScreenFormatFromTheOpenDriver)
{
    TestDriver driver("directx7");
    registerDriver(&driver);
    ASSERT_EQ(setDisplay(), 1);
    EXPECT_EQ(driverRegistry.current, &driver);
    EXPECT_EQ(screenPixelFormat.bitsPerPixel, 16);
    EXPECT_EQ(screenPixelFormat.greenMask, 0x07E0u);
    EXPECT_TRUE(
        logHasInOrder({"  set display 3D successful [", "  set display reformat successful ["}));
    EXPECT_EQ(logText().find("set display palette stuff"), std::string::npos);

    // Back to the back buffer: the driver is closed on the way.
    ASSERT_EQ(setupGraphicsMode(), 1);
    // driver is a local that ends with the test body, before TearDown calls closeDriver, so it has
    // to be closed by this point.
    EXPECT_EQ(driver.shutdowns, 1);
    EXPECT_EQ(driverRegistry.current, nullptr);
    EXPECT_EQ(screenPixelFormat.bitsPerPixel, 32);
}

TEST_F(DisplayDriverTest, NoDriverOrAFailedOneEndsWithCode24)
{
    EXPECT_EQ(exitCodeOfSetDisplay(), kDriverSelectFailedExit);
    TestDriver broken("directx7", 0);
    registerDriver(&broken);
    EXPECT_EQ(exitCodeOfSetDisplay(), kDriverSelectFailedExit);
    // Both failed attempts add a box to the same record, first the one with no driver registered,
    // then the one with the broken driver, so index 1 belongs to the second.
    ASSERT_EQ(os::messageBoxRecord.shown.size(), 2u);
    EXPECT_EQ(os::messageBoxRecord.shown[1].text, "800x600 32bit screen could not be opened");
    EXPECT_EQ(os::messageBoxRecord.shown[1].caption, "Screen Setup Failed");
    EXPECT_TRUE(logHasInOrder({"  set display 3D failed [", "  set display 3D failed ["}));
}
