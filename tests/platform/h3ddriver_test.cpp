// The driver registry with drivers of the test's own.
#include "platform/cpconfig.h"
#include "platform/h3ddriver.h"
#include "platform/shell.h"
#include "tests/support/driver_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Owns the drivers it registers. The registry is global and holds plain pointers, so each test has
// to leave it empty.
class DriverRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A driver left behind by another test would shift the indexes and change what the
        // fallback picks.
        ASSERT_EQ(driverRegistry.count, 0);
        shellState = ShellState{};
        shellState.gameWidth = 800;
        shellState.gameHeight = 600;
        shellState.gameDepth = 32;
        cpConfig = CpConfig{};
        cpConfig.fullscreen = 0;
    }
    void TearDown() override
    {
        // The open driver is shut while it still exists; the drivers are destroyed after that.
        closeDriver();
        drivers.clear(); // each leaves the registry as it goes
    }
    // The returned reference stays good as more drivers are added: the vector holds pointers, and
    // growing it does not move the drivers.
    TestDriver& add(const char* name, int initResult = 1)
    {
        drivers.push_back(std::make_unique<TestDriver>(name, initResult));
        registerDriver(drivers.back().get());
        return *drivers.back();
    }
    std::vector<std::unique_ptr<TestDriver>> drivers;
};

} // namespace

TEST_F(DriverRegistryTest, SelectsByExactNameAndFallsBackToDriverZero)
{
    TestDriver& first = add("first");
    TestDriver& second = add("second");
    const struct
    {
        const char* configured;
        TestDriver* opened;
    } cases[] = {{"second", &second}, {"first", &first}, {"Second", &first}, {"", &first}};
    for (const auto& c : cases)
    {
        // Without this close, a name that matches nothing would keep the driver from the previous
        // row instead of falling back to driver zero.
        closeDriver();
        snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "%s", c.configured);
        EXPECT_EQ(selectDriver(), 1) << c.configured;
        EXPECT_EQ(driverRegistry.current, c.opened) << c.configured;
    }
    // Width, height and depth come from shellState; the fourth value is cpConfig.fullscreen.
    EXPECT_EQ(second.inits.back(), (std::vector<int>{800, 600, 32, 0, 0}));
}

TEST_F(DriverRegistryTest, NoMatchWithADriverOpenKeepsTheSelectedOneAndShutsItFirst)
{
    add("first");
    TestDriver& second = add("second");
    snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "second");
    ASSERT_EQ(selectDriver(), 1);
    snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "none");
    cpConfig.fullscreen = 1;
    // "none" matches nothing, so the second driver is shut once and then initialised again, now
    // with full screen set.
    EXPECT_EQ(selectDriver(), 1);
    EXPECT_EQ(driverRegistry.current, &second);
    EXPECT_EQ(second.shutdowns, 1);
    EXPECT_EQ(second.inits.back()[3], 1);
}

TEST_F(DriverRegistryTest, ReportsTheDriversInitResult)
{
    add("broken", 0);
    EXPECT_EQ(selectDriver(), 0);
}

TEST_F(DriverRegistryTest, NothingRegisteredSelectsNothing)
{
    EXPECT_EQ(selectDriver(), 0);
    EXPECT_EQ(driverRegistry.current, nullptr);
}

TEST_F(DriverRegistryTest, NinthRegistrationIsIgnored)
{
    for (int i = 0; i < kMaxDrivers; ++i)
        add("one of eight");
    TestDriver ninth("ninth");
    registerDriver(&ninth);
    EXPECT_EQ(driverRegistry.count, kMaxDrivers);
    // Each registration moves the selection to the newest driver, so the refused ninth leaves it
    // on index 7.
    EXPECT_EQ(driverRegistry.selected, kMaxDrivers - 1);
    snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "ninth");
    selectDriver();
    // The refused driver cannot be found by name, so the choice falls back to driver zero.
    EXPECT_EQ(driverRegistry.current, drivers[0].get());
}

TEST_F(DriverRegistryTest, CloseAndFreeShutTheOpenDriverOnce)
{
    TestDriver& only = add("only");
    closeDriver();
    freeDriverRegistry();
    // With nothing open, neither call shuts a driver down.
    EXPECT_EQ(only.shutdowns, 0);
    ASSERT_EQ(selectDriver(), 1);
    freeDriverRegistry();
    closeDriver();
    // The free already closed the driver, so the close after it must not shut it a second time.
    EXPECT_EQ(only.shutdowns, 1);
    EXPECT_EQ(driverRegistry.current, nullptr);
    EXPECT_EQ(driverRegistry.currentIndex, -1);
    EXPECT_EQ(driverRegistry.width, 0);
}

TEST_F(DriverRegistryTest, ADestroyedDriverLeavesTheRegistry)
{
    add("kept");
    auto gone = std::make_unique<TestDriver>("gone");
    registerDriver(gone.get());
    snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "gone");
    ASSERT_EQ(selectDriver(), 1);
    // Destroying the open driver both removes it from the count and clears current, which would
    // otherwise dangle.
    gone.reset();
    EXPECT_EQ(driverRegistry.count, 1);
    EXPECT_EQ(driverRegistry.current, nullptr);
}

TEST_F(DriverRegistryTest, BasePixelFormatIsAllZeros)
{
    TestDriver& driver = add("plain");
    PixelFormat format;
    // Filled first, so that the zeros found later must have been written by the call.
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // The qualified name calls the base version, whatever TestDriver overrides.
    driver.H3DDriver::GetPixelFormat(format);
    PixelFormat zeros;
    // Clearing the whole object also zeroes any padding, which memcmp compares too.
    std::memset(static_cast<void*>(&zeros), 0, sizeof zeros);
    EXPECT_EQ(std::memcmp(&format, &zeros, sizeof zeros), 0);
    EXPECT_EQ(driver.H3DDriver::Init(1, 1, 1, 0, 0), 0);
    EXPECT_EQ(driver.CreateTexture(nullptr, 32), -1);
}
