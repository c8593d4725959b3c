// The graphics driver in a binary linked as the game is: registered before main, released at
// exit.
#include "engine/h3ddirectx7.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/shell.h"
#include "tests/support/display_start.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Tells the parent of a death test that exit shut it down.
struct ProbeDriver : H3DDriver
{
    int GetName(char* name) override
    {
        snprintf(name, kDriverNameBytes, "probe");
        return 1;
    }
    int Init(int, int, int, int, int) override { return 1; }
    void Shutdown() override { fprintf(stderr, "probe released\n"); }
    int DrawTextureMatrix(int, int, int, int, int, const Matrix4&, double, double, double,
                          double) override
    {
        return 0;
    }
    void DrawEllipse(int, int, int, int, double, double, double, double) override {}
    void FillEllipse(int, int, int, int, double, double, double, double) override {}
};

} // namespace

TEST(DriverLifetime, DirectX7IsRegisteredBeforeMain)
{
    ASSERT_EQ(driverRegistry.initialised, 1);
    ASSERT_GE(driverRegistry.count, 1);
    char name[kDriverNameBytes] = {};
    EXPECT_EQ(driverRegistry.drivers[0]->GetName(name), 1);
    EXPECT_STREQ(name, "directx7");
    EXPECT_EQ(driverRegistry.drivers[0], &h3dDirectX7);
}

TEST(DriverLifetime, ExitReleasesTheOpenDriver)
{
    EXPECT_EXIT(
        {
            auto* probe = new ProbeDriver; // lives on past main, as a registered driver does
            registerDriver(probe);
            snprintf(cpConfig.gfxDriver, sizeof cpConfig.gfxDriver, "probe");
            if (selectDriver() == 1)
                std::exit(0);
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "probe released");
}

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
