/*
 * Keeps the game's picture in memory and hands it to the window, whole or as the rectangles
 * collected in presentGrid. InitWindow must succeed before SetBufferMode, which shapes the grid,
 * settles the display mode and makes the pixels. Drawing then goes between Lock and Unlock, and
 * Present turns the touched grid cells into blocks for the display. lockCount ties these together:
 * while it is above 0, InitWindow, SetBufferMode and Present refuse with 0. Destroy drops the
 * buffer and the mode, after which InitWindow has to run again.
 */
#include "platform/bbuf.h"

#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/os/window.h"
#include "platform/shell.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Its constructor and destructor touch only its own members, so the order in which globals of
// other files are set up does not matter to it.
BBuf bbuf;

namespace {

// Declared apart from its body because the attribute, which lets the compiler check the arguments
// against the format, belongs on a declaration.
void logStep(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logStep(const char* format, ...)
{
    // Only the value 1 turns the trace on. The arguments are evaluated by the caller either way.
    if (bbuf.logEnabled != 1)
        return;
    va_list args;
    va_start(args, format);
    logMessageV(format, args);
    va_end(args);
}

void shapePresentGrid(int32_t width, int32_t height)
{
    // The old cells go first, as the fields below change the layout they were allocated for.
    presentGrid.Free();
    // The cell size is at least 1 even for a size of 0 or less, so the divisions below cannot be
    // by zero. For 640x480 the cells are 64x48, which makes 10 columns and 10 rows with nothing
    // left over.
    presentGrid.cellWidth = presentCellSize(width);
    presentGrid.cellHeight = presentCellSize(height);
    presentGrid.columns = width / presentGrid.cellWidth;
    presentGrid.rows = height / presentGrid.cellHeight;
    presentGrid.mode = kDirtyBoundingBoxMode;
    // One rectangle per cell is what CreateBuffer counts on when it reserves m_blocks; a higher
    // limit needs a larger reservation there.
    presentGrid.maxRects = 1;
    presentGrid.Allocate();
}

// Returns 0 so that SetBufferMode can log the failure and leave in one statement.
int bufferFailed()
{
    logStep("BBSBM failed and end [%d]\n", logTimestamp());
    return 0;
}

void clearRows(uint8_t* row, int32_t pitch, int32_t rows, int32_t bytes)
{
    // A negative count would turn into a huge size_t in memset. A negative number of rows needs no
    // test, because the loop then never starts.
    if (bytes <= 0)
        return;
    for (int32_t i = 0; i < rows; ++i, row += pitch)
        std::memset(row, 0, size_t(bytes));
}

// Makes `r` exclusive and clips it to the source rectangle (right and bottom exclusive).
void clipPresentRect(Rect& r, const Rect& source, Rect& clipped)
{
    // Reported rectangles include their last pixel: columns 10 to 19 become 10 to 20, so right
    // minus left gives the width of 10. This changes the caller's rectangle, so it must run once
    // per copy.
    r.right += 1;
    r.bottom += 1;
    clipped = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, source.right),
               std::min(r.bottom, source.bottom)};
}

} // namespace

int32_t presentCellSize(int32_t size)
{
    // For 800 the numbers 41 to 49 all leave a remainder and 50 is returned. Sizes up to 41 skip
    // the loop and come back as they are, but never below 1.
    for (int32_t cell = 41; cell < size; ++cell)
        if (size % cell == 0)
            return cell;
    return std::max(size, 1);
}

void clipAndScaleRect(Rect& r, const Rect& source, const Rect& dest, Rect& clipped, Rect& scaled)
{
    clipPresentRect(r, source, clipped);
    // The products are formed in 64 bits so that large sizes cannot overflow, and the lower limit
    // of 1 keeps an empty source from dividing by zero.
    const int64_t sourceRight = std::max(source.right, 1);
    const int64_t sourceBottom = std::max(source.bottom, 1);
    // Edges are scaled, not widths: two rectangles that share an edge still share it after
    // rounding down, so no gap opens between them. With a source 640 wide and a destination 1280
    // wide, left 10 becomes 20.
    scaled = {int32_t(dest.right * int64_t(clipped.left) / sourceRight),
              int32_t(dest.bottom * int64_t(clipped.top) / sourceBottom),
              int32_t(dest.right * int64_t(clipped.right) / sourceRight),
              int32_t(dest.bottom * int64_t(clipped.bottom) / sourceBottom)};
}

const char* ddErrorName(os::DisplayResult result)
{
    switch (result)
    {
    case os::DisplayResult::Ok:
        return "DD_OK";
    case os::DisplayResult::NoDisplay:
        return "DDERR_NODIRECTDRAWHW";
    case os::DisplayResult::NoWindow:
        return "DDERR_NOHWND";
    case os::DisplayResult::UnsupportedMode:
        return "DDERR_UNSUPPORTEDMODE";
    case os::DisplayResult::Refused:
        return "DDERR_GENERIC";
    }
    // Reached only by a value outside the enumeration. The text lives in one static buffer that
    // the next such call overwrites, so it has to be used before then.
    static char number[16];
    snprintf(number, sizeof number, "%d", int(result));
    return number;
}

int DibSection::Create(int32_t depth, int32_t newHeight, int32_t newWidth)
{
    // Freeing first means that a refused size or depth leaves no buffer, not the previous one.
    // Pointers into the old pixels are dead from here on.
    Free();
    // Whole bytes only: 33 is cut to 32, while anything below 8 becomes 0 and is refused.
    const int32_t bits8 = depth / 8 * 8;
    if ((bits8 != 8 && bits8 != 16 && bits8 != 24 && bits8 != 32) || newWidth <= 0 ||
        newHeight <= 0)
        return 0;
    bitsPerPixel = bits8;
    width = newWidth;
    height = newHeight;
    // Rounds the row up to 4 bytes: 5 pixels of 24 bits take 15 bytes and get a pitch of 16.
    pitch = (width * (bitsPerPixel / 8) + 3) & ~3;
    bits.assign(size_t(pitch) * size_t(height), 0);
    return 1;
}

void DibSection::Free()
{
    // HasBits is false from here on, which is how Lock, Present and SetPalette notice a missing
    // buffer. The colours are left as they were.
    bits = {};
    pitch = bitsPerPixel = width = height = 0;
}

// Shared by the constructor and Destroy. It leaves the pixels, the game area's size and logEnabled
// alone, so logging carries on after a Destroy.
void BBuf::ResetState()
{
    fullscreenActive = 0;
    // With this at 0 SetBufferMode refuses until InitWindow has reached the display again.
    directDraw = 0;
    std::memset(paletteTable, 0, sizeof paletteTable);
    lockInfo = LockInfo{};
    lockCount = 0;
    desktopWidth = desktopHeight = 0;
    offsetX = offsetY = 0;
    fullRepaintPending = 0;
    windowedStyle = 0x00CF0000;
}

int BBuf::InitWindow()
{
    if (lockCount > 0)
        return 0;
    logStep("BBIW start [%d]\n", logTimestamp());
    // A missing window is only noted here and does not fail the call; SetBufferMode is the one
    // that refuses without it.
    window = shellState.mainWindow != 0;
    int width = 0;
    int height = 0;
    const bool reached = os::screenSize(width, height);
    desktopWidth = width;
    desktopHeight = height;
    logStep("BBIW dw=%d dh=%d [%d]\n", desktopWidth, desktopHeight, logTimestamp());
    const os::DisplayResult result = reached ? os::DisplayResult::Ok : os::DisplayResult::NoDisplay;
    logStep("BBIW DDC returncode=%s [%d]\n", ddErrorName(result), logTimestamp());
    if (!reached)
    {
        logStep("BBIW DDC !DD_OK, returning with Destroy() [%d]\n", logTimestamp());
        // Brings the state back to its starting values, so a failed call leaves no buffer and no
        // full-screen mode behind.
        Destroy();
        return 0;
    }
    directDraw = 1;
    logStep("BBIW setcoop returncode=%s [%d]\n",
            ddErrorName(window ? os::DisplayResult::Ok : os::DisplayResult::NoWindow),
            logTimestamp());
    logStep("BBIW end [%d]\n", logTimestamp());
    return 1;
}

void BBuf::FreeDib()
{
    logStep("BBFDIB [%d]\n", logTimestamp());
    dib.Free();
}

int BBuf::CreateBuffer(int32_t depth, int32_t width, int32_t height)
{
    logStep(fullscreenActive ? "BBIDD start [%d]\n" : "BBIDIB start [%d]\n", logTimestamp());
    os::showWindow();
    os::focusWindow();
    // Create takes the height before the width, the reverse of this method's own order.
    if (!dib.Create(depth, height, width))
        return 0;
    switch (depth)
    {
    case 8:
        // Starts from a fresh format so that no masks of an earlier, deeper buffer remain; 8-bit
        // pixels get their colour from dib.colours.
        pixelFormat = PixelFormat{};
        pixelFormat.bitsPerPixel = 8;
        break;
    case 16:
        // Five bits for each colour, with the top bit unused.
        pixelFormat.Set(16, 0x7C00, 0x3E0, 0x1F, 0);
        break;
    case 24:
        pixelFormat.Set(24, 0xFF0000, 0xFF00, 0xFF, 0);
        break;
    case 32:
        pixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        break;
    default:
        break;
    }
    // One block per present cell at most, so a present allocates nothing.
    m_blocks.reserve(size_t(std::max(presentGrid.cellCount, 1)));
    logStep("BBIDIB end [%d]\n", logTimestamp());
    return 1;
}

int BBuf::SetBufferMode(PixelFormat* format)
{
    logStep("BBSBM start ow=%d oh=%d [%d]\n", shellState.gameWidth, shellState.gameHeight,
            logTimestamp());
    // The area, the offsets and the grid are set before the checks, so they change even when the
    // call is then refused. The existing buffer is kept in that case.
    areaWidth = shellState.gameWidth;
    areaHeight = shellState.gameHeight;
    offsetX = offsetY = 0;
    shapePresentGrid(areaWidth, areaHeight);
    if (lockCount > 0 || !directDraw || !window || areaWidth < 1 || areaWidth % 4 != 0 ||
        areaHeight < 1 || shellState.gameDepth < 1)
        return 0;
    // From here on a failure leaves no buffer, and Lock and Present return 0 until a later call
    // succeeds.
    FreeDib();
    logStep("BBFDD [%d]\n", logTimestamp());

    if (cpConfig.fullscreen)
    {
        logStep("BBSBM set to fullscreen [%d]\n", logTimestamp());
        int32_t modeWidth = areaWidth;
        int32_t modeHeight = areaHeight;
        bool overDesktop = false;
        if (cpConfig.desktopResolution)
        {
            if (desktopWidth < areaWidth || desktopHeight < areaHeight)
            {
                // Centring in a smaller desktop would place the area before the buffer.
                logStep("BBSBM desktop %dx%d is smaller than the game area, using %dx%d [%d]\n",
                        desktopWidth, desktopHeight, areaWidth, areaHeight, logTimestamp());
            }
            else
            {
                modeWidth = desktopWidth;
                modeHeight = desktopHeight;
                // Centres the area: on a 1920x1080 desktop an 800x600 game starts at 960 - 400 =
                // 560 and 540 - 300 = 240.
                offsetX = desktopWidth / 2 - areaWidth / 2;
                offsetY = desktopHeight / 2 - areaHeight / 2;
                overDesktop = true;
            }
        }
        logStep("BBSBM fullscreen sw=%d sh=%d xo=%d yo=%d dres=%d [%d]\n", modeWidth, modeHeight,
                offsetX, offsetY, cpConfig.desktopResolution, logTimestamp());
        logStep("BBSBM SCL returncode=%s [%d]\n", ddErrorName(os::DisplayResult::Ok),
                logTimestamp());

        bool found = false;
        // Tries the game's depth first and then one byte less each time: 16 bits, then 8. A depth
        // below 8 gives no round at all and ends as not found.
        for (int32_t b = shellState.gameDepth / 8; b >= 1 && !found; --b)
        {
            logStep("BBSBM testing BPP=%d [%d]\n", b, logTimestamp());
            const os::DisplayResult result =
                os::setFullscreenMode(modeWidth, modeHeight, 8 * b, overDesktop);
            logStep("BBSBM SDM returncode=%s [%d]\n", ddErrorName(result), logTimestamp());
            if (result == os::DisplayResult::Ok)
            {
                logStep("BBSBM SDM found a good screendepth BytesPerPixel=%d [%d]\n", b,
                        logTimestamp());
                found = true;
            }
            else if (os::setFullscreenMode(areaWidth, areaHeight, 8 * b, false) ==
                     os::DisplayResult::Ok)
            {
                logStep("BBSBM (special case) ignore the desktop resolution and try for this "
                        "bitdepth before trying a lower bitdepth (succeeded with w=%d h=%d "
                        "BytesPerPixel=%d) [%d]\n",
                        areaWidth, areaHeight, b, logTimestamp());
                // The buffer now has just the size of the game area, so the centring offsets have
                // to go with the desktop size.
                modeWidth = areaWidth;
                modeHeight = areaHeight;
                offsetX = offsetY = 0;
                found = true;
            }
        }
        if (!found)
        {
            logStep("BBSBM no color depth available... (failed) [%d]\n", logTimestamp());
            return 0;
        }
        // Set before CreateBuffer, which chooses its log line by it. Destroy and the windowed
        // branch use it to know that a display mode has to be restored.
        fullscreenActive = 1;
        os::setCursorVisible(false);
        // The buffer keeps the game's depth even when the display settled for a lower one.
        if (!CreateBuffer(shellState.gameDepth, modeWidth, modeHeight))
            return bufferFailed();
        if (format)
            *format = pixelFormat;
        // Makes the next Present show the whole buffer, margins included, whatever flags it is
        // given.
        fullRepaintPending = 1;
        return 1;
    }

    logStep("BBSBM set to windowed [%d]\n", logTimestamp());
    if (fullscreenActive)
    {
        const os::DisplayResult result = os::restoreDisplayMode();
        if (result != os::DisplayResult::Ok)
        {
            logStep("BBSBM RestoreDisplayMode failed returncode=%s returning FALSE [%d]\n",
                    ddErrorName(result), logTimestamp());
            // fullscreenActive is still set, so the next call tries the restore again.
            return 0;
        }
        fullscreenActive = 0;
        os::setCursorVisible(true);
    }
    if (!CreateBuffer(shellState.gameDepth, areaWidth, areaHeight))
        return bufferFailed();
    if (format)
        *format = pixelFormat;
    logStep("BBSBM set windowed successful [%d]\n", logTimestamp());
    return 1;
}

// Passes paletteTable on to the buffer, where presents pick it up. It does so only for a windowed
// buffer; in full screen or without pixels it returns 0 and changes nothing.
int BBuf::SetPalette()
{
    logStep("BBSP start [%d]\n", logTimestamp());
    if (fullscreenActive || !dib.HasBits())
    {
        logStep("BBSP end [%d]\n", logTimestamp());
        return 0;
    }
    std::memcpy(dib.colours, paletteTable, sizeof dib.colours);
    logStep("BBSP succeeded 1 [%d]\n", logTimestamp());
    return 1;
}

// The colours go with every present, so realising them needs nothing more of the display.
int BBuf::RealizePalette()
{
    logStep("BBRP start [%d]\n", logTimestamp());
    if (!fullscreenActive)
        logStep("BBRP fullscreen so realized the palette [%d]\n", logTimestamp());
    logStep("BBRP end [%d]\n", logTimestamp());
    return 1;
}

// Locks nest: the first one works out the description, further ones hand out the same copy and
// only count. The pixel pointer holds until the buffer is freed, which SetBufferMode will not do
// while a lock is held but Destroy will.
int BBuf::Lock(LockInfo& out)
{
    if (lockCount < 0)
        lockCount = 0;
    if (lockCount == 0)
    {
        if (!dib.HasBits())
            return 0;
        lockInfo.pixels = dib.bits.data();
        lockInfo.pitch = dib.pitch;
        lockInfo.bytesPerPixel = dib.bitsPerPixel / 8;
        if (fullscreenActive)
        {
            // Moves to the game area's first pixel. With offsets 560 and 240 in a 16-bit buffer
            // 1920 wide this is 240 * 3840 + 2 * 560 = 922720 bytes. The pitch stays that of the
            // whole buffer.
            lockInfo.pixels +=
                int64_t(offsetY) * dib.pitch + int64_t(lockInfo.bytesPerPixel) * offsetX;
            lockInfo.width = areaWidth;
            lockInfo.height = areaHeight;
        }
        else
        {
            lockInfo.width = dib.width;
            lockInfo.height = dib.height;
        }
    }
    ++lockCount;
    out = lockInfo;
    return 1;
}

void BBuf::Unlock()
{
    // Surplus unlocks stop at 0, so they cannot cancel a later lock.
    lockCount = lockCount > 0 ? lockCount - 1 : 0;
}

// Zeroes the four margins around the game area and shows the whole buffer unscaled. The area
// itself is not touched.
void BBuf::PresentFull()
{
    if (!dib.HasBits())
        return;
    const int32_t bytes = pixelFormat.bitsPerPixel / 8;
    const int32_t w = dib.width;
    const int32_t h = dib.height;
    uint8_t* bits = dib.bits.data();
    // The limits to the buffer's size keep the margin lengths from going negative or past the end.
    // For 800x600 centred in 1920x1080 the area ends at row 840, leaving 240 rows above and below.
    const int32_t areaBottom = std::min(offsetY + areaHeight, h);
    clearRows(bits, dib.pitch, std::min(offsetY, h), w * bytes);
    clearRows(bits + int64_t(areaBottom) * dib.pitch, dib.pitch, h - areaBottom, w * bytes);
    const int32_t areaRight = std::min(offsetX + areaWidth, w);
    // Beside the area each row has a left and a right strip, 560 pixels each in that example.
    for (int32_t y = offsetY; y < areaBottom; ++y)
    {
        uint8_t* row = bits + int64_t(y) * dib.pitch;
        std::memset(row, 0, size_t(std::min(offsetX, w) * bytes));
        std::memset(row + int64_t(areaRight) * bytes, 0, size_t((w - areaRight) * bytes));
    }
    const os::PresentRect whole{0, 0, w, h, 0, 0, w, h};
    os::presentRects({bits, dib.pitch, w, h, dib.bitsPerPixel, dib.colours}, &whole, 1);
}

int BBuf::Present(int flags, int full)
{
    if (lockCount > 0 || !presentGrid.HasCells())
        return 0;
    // Without kPresentReported the whole grid counts as touched. The growth reaches past the
    // edges, and the clipping below cuts it off again.
    if (!(flags & kPresentReported) || fullRepaintPending)
        presentGrid.AddRect(-kPresentGrowth, -kPresentGrowth,
                            presentGrid.cellWidth * presentGrid.columns + 2 * kPresentGrowth,
                            presentGrid.cellHeight * presentGrid.rows + 2 * kPresentGrowth);
    if (fullscreenActive && (full || fullRepaintPending))
        PresentFull();
    fullRepaintPending = 0;
    // The grid is not reset here, so what was reported is kept.
    if (!window || !dib.HasBits())
        return 0;

    const Rect source{offsetX, offsetY, dib.width, dib.height};
    const bool stretch = flags & kPresentStretch;
    Rect dest = source;
    if (stretch)
    {
        int width = 0;
        int height = 0;
        os::clientSize(width, height);
        dest = {0, 0, width, height};
    }
    // Keeps the reserved room, so filling the list again needs no new memory.
    m_blocks.clear();
    for (const int32_t index : presentGrid.TouchedCells())
    {
        const DirtyCell& cell = presentGrid.cells[size_t(index)];
        for (int32_t i = 0; i < cell.count; ++i)
        {
            // A copy, because clipping widens it by one. The cell's own rectangle must stay as
            // reported, or it would grow with each present that fails and is repeated.
            Rect r = cell.rects[i];
            Rect a, b;
            // Unscaled, the destination is the clipped rectangle itself: no divisions.
            if (stretch)
                clipAndScaleRect(r, source, dest, a, b);
            else
                clipPresentRect(r, source, a);
            if (a.right <= a.left || a.bottom <= a.top)
                continue;
            const int32_t w = a.right - a.left;
            const int32_t h = a.bottom - a.top;
            if (stretch)
                m_blocks.push_back(
                    {a.left, a.top, w, h, b.left, b.top, b.right - b.left, b.bottom - b.top});
            else
                m_blocks.push_back({a.left + offsetX, a.top + offsetY, w, h, a.left + offsetX,
                                    a.top + offsetY, w, h});
        }
    }
    // What the window could not take stays reported for the next present.
    if (!os::presentRects(
            {dib.bits.data(), dib.pitch, dib.width, dib.height, dib.bitsPerPixel, dib.colours},
            m_blocks.data(), int(m_blocks.size())))
        return 0;
    // Only after the display took the blocks; the touched cells are now up to date.
    presentGrid.Reset();
    return 1;
}

int BBuf::Destroy()
{
    FreeDib();
    logStep("BBFDD [%d]\n", logTimestamp());
    // Has to come before ResetState, which clears the flag tested here.
    if (fullscreenActive)
        os::restoreDisplayMode();
    ResetState();
    // The result is 0 on every path and says nothing about success.
    return 0;
}
