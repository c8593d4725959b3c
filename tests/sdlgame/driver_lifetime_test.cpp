// The graphics driver in a binary linked as the game is: registered before main, released at
// exit.
#include "engine/h3ddirectx7.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/shell.h"
#include "tests/support/display_start.h"
#include "tests/support/driver_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The test registers nothing itself, so what it finds was put there by static initialisation.
TEST(DriverLifetime, DirectX7IsRegisteredBeforeMain)
{
    ASSERT_EQ(driverRegistry.initialised, 1);
    // Asserted, since with an empty registry the drivers[0] read below would be no driver to call.
    ASSERT_GE(driverRegistry.count, 1);
    char name[kDriverNameBytes] = {};
    EXPECT_EQ(driverRegistry.drivers[0]->GetName(name), 1);
    EXPECT_STREQ(name, "directx7");
    EXPECT_EQ(driverRegistry.drivers[0], &h3dDirectX7);
}

// The child process keeps the extra registration away from other tests. Exit code 0 proves only
// that selectDriver() succeeded; the text on stderr proves that exit then shut the probe down.
TEST(DriverLifetime, ExitReleasesTheOpenDriver)
{
    EXPECT_EXIT(
        {
            auto* probe =
                new TestDriver("probe"); // lives on past main, as a registered driver does
            registerDriver(probe);
            snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "probe");
            if (selectDriver() == 1)
                std::exit(0);
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "probe shut down");
}

// The empty pattern matches whatever stderr holds, so the exit code alone decides: a crash while
// the process exits would end the child by signal, not with 0.
TEST(DriverLifetime, ExitWithDirectX7OpenEndsCleanly)
{
    TestHome home{"driver-exit"};
    EXPECT_EXIT(
        {
            shellState = ShellState{};
            cpConfig = CpConfig{};
            if (startTestDisplay(0, 0) != 1 || selectDriver() != 1 ||
                driverRegistry.current != &h3dDirectX7 ||
                h3dDirectX7.CreateTexture(nullptr, 64) < 0)
                std::exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
