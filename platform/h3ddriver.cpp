/*
 * Keeps a table of graphics drivers and opens one at a time. registerDriver fills the shared
 * driverRegistry, and selectDriver compares the names the drivers report with the configured one,
 * shuts down whatever is open and runs Init on its choice. closeDriver and the destructor both
 * bring the record back to the state where none is open. The remaining methods are base defaults
 * that do nothing or report 0, so a driver overrides what it supports.
 */
#include "platform/h3ddriver.h"

#include "platform/cpconfig.h"
#include "platform/shell.h"

#include <cstdlib>
#include <cstring>

DriverRegistry driverRegistry;

namespace {

// Resets just the fields that describe the open driver. The table, count and selected survive, so
// selectDriver can open a driver again later.
void clearCurrent()
{
    driverRegistry.current = nullptr;
    driverRegistry.currentIndex = -1;
    driverRegistry.width = driverRegistry.height = driverRegistry.depth = 0;
    driverRegistry.fullscreen = driverRegistry.desktopResolution = 0;
}

} // namespace

// A driver that goes away leaves the registry, so nothing calls into it afterwards.
H3DDriver::~H3DDriver()
{
    // The derived part is already destroyed here, so a Shutdown call would reach only the empty
    // base version. The record is therefore just cleared.
    if (driverRegistry.current == this)
        clearCurrent();
    // Closes the gap in place and keeps the order: with A, B, C registered and B destroyed, A and
    // C move to slots 0 and 1, kept ends at 2 and slot 2 becomes null.
    int kept = 0;
    for (int i = 0; i < driverRegistry.count; ++i)
        if (driverRegistry.drivers[i] != this)
            driverRegistry.drivers[kept++] = driverRegistry.drivers[i];
    for (int i = kept; i < driverRegistry.count; ++i)
        driverRegistry.drivers[i] = nullptr;
    driverRegistry.count = kept;
    if (driverRegistry.selected >= kept)
        driverRegistry.selected = kept > 0 ? kept - 1 : 0;
}

int H3DDriver::GetName(char* /*name*/)
{
    // selectDriver accepts a name only with a result of 1, so a driver that keeps this default is
    // never matched by name, though the fallback can still pick it.
    return 0;
}

int H3DDriver::Init(int, int, int, int, int)
{
    return 0;
}

PixelFormat& H3DDriver::GetPixelFormat(PixelFormat& format)
{
    std::memset(static_cast<void*>(&format), 0, sizeof format); // every field, the losses too
    return format;
}

int H3DDriver::UpdateTexture(int, const uint32_t*, int, int, int, int)
{
    return 0;
}

int H3DDriver::GetTextureSize(int, int&, int&)
{
    return 0;
}

int H3DDriver::DrawTexture(int, int, int, int, int, int, int, double, double, double, double,
                           double, double, double)
{
    return 0;
}

int H3DDriver::CopyBackbufferToTexture(int, int, int, int, int, int&)
{
    return 0;
}

void H3DDriver::DrawPoint(int, int, double, double, double, double) {}
void H3DDriver::DrawLine(int, int, int, int, double, double, double, double) {}
void H3DDriver::FillRect(int, int, int, int, double, double, double, double) {}
void H3DDriver::FillRectGradient(int, int, int, int, const double*, const double*, const double*,
                                 const double*)
{
}
void H3DDriver::FillQuadGradient(const Point*, const double*, const double*, const double*,
                                 const double*)
{
}
void H3DDriver::DrawPolyline(const Point*, int, int, double, double, double, double) {}
void H3DDriver::AddSprite(int, int, int, int, int, int, double, double, double, double) {}
void H3DDriver::AddSpriteTransformed(int, int, int, int, int, int, double, double, double, double,
                                     double, double, double)
{
}
void H3DDriver::AddPoint(int, int, double, double, double, double) {}
void H3DDriver::AddRect(int, int, int, int, double, double, double, double) {}
void H3DDriver::AddRectGradient(int, int, int, int, const double*, const double*, const double*,
                                const double*)
{
}
void H3DDriver::AddQuad(const Point*, double, double, double, double) {}
void H3DDriver::AddQuadGradient2(const Point*, const double*, const double*) {}
void H3DDriver::AddQuadGradient(const Point*, const double*, const double*, const double*,
                                const double*)
{
}
void H3DDriver::AddLine(int, int, int, int, double, double, double, double) {}

void registerDriver(H3DDriver* driver)
{
    // The flag is zero in static storage before any constructor runs, so the first registration
    // does this set-up whichever driver comes first. Zeroed storage alone would leave currentIndex
    // naming driver 0.
    if (!driverRegistry.initialised)
    {
        for (H3DDriver*& slot : driverRegistry.drivers)
            slot = nullptr;
        driverRegistry.initialised = 1;
        driverRegistry.currentIndex = -1;
        std::atexit(freeDriverRegistry);
    }
    if (!driver || driverRegistry.count >= kMaxDrivers)
        return;
    driverRegistry.drivers[driverRegistry.count] = driver;
    // The index is taken before the count grows: the first driver gets selected 0 and count 1. The
    // latest registration is thus the selected one.
    driverRegistry.selected = driverRegistry.count++;
}

int selectDriver()
{
    // With nothing registered there is no driver 0 to fall back on.
    if (driverRegistry.count == 0)
        return 0;
    int chosen = -1;
    for (int i = 0; i < driverRegistry.count && chosen < 0; ++i)
    {
        // Zeroed anew for each driver, so no text from the previous name can take part in the
        // comparison.
        char name[kDriverNameBytes] = {};
        if (driverRegistry.drivers[i]->GetName(name) == 1 &&
            std::strncmp(name, cpConfig.gfxDriver, sizeof name) == 0)
            chosen = i;
    }
    if (chosen < 0)
        chosen = driverRegistry.current ? driverRegistry.selected : 0;
    driverRegistry.selected = chosen;
    // The open driver is shut down before Init runs, even when the same one is chosen again, so a
    // driver is not initialised twice without a Shutdown between.
    if (driverRegistry.current)
    {
        driverRegistry.current->Shutdown();
        driverRegistry.desktopResolution = 0;
    }
    // The record is filled before Init and stays set whatever Init returns, so closeDriver still
    // calls Shutdown after a failed opening.
    driverRegistry.current = driverRegistry.drivers[chosen];
    driverRegistry.currentIndex = chosen;
    driverRegistry.width = shellState.gameWidth;
    driverRegistry.height = shellState.gameHeight;
    driverRegistry.depth = shellState.gameDepth;
    driverRegistry.fullscreen = cpConfig.fullscreen;
    return driverRegistry.current->Init(driverRegistry.width, driverRegistry.height,
                                        driverRegistry.depth, driverRegistry.fullscreen,
                                        driverRegistry.desktopResolution);
}

void closeDriver()
{
    // Makes a repeated close harmless: after an explicit close, the exit handler finds no current
    // driver and does nothing.
    if (!driverRegistry.current)
        return;
    driverRegistry.current->Shutdown();
    clearCurrent();
}

// The display-mode list is not freed here: its own global empties it at exit.
void freeDriverRegistry()
{
    closeDriver();
}
