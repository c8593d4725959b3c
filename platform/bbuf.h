// The back buffer: our own pixel buffer in the depth the game asked for, which the frame is
// copied into and which is shown rectangle by rectangle, scaled, or in full screen with the
// game area centred in black margins.
#pragma once
#include "platform/mathutil.h"
#include "platform/os/present.h"
#include "platform/pixelformat.h"

#include <cstdint>
#include <vector>

// What a lock hands out: the first pixel of the game area and how to walk it.
struct LockInfo
{
    int32_t bytesPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
};

// The buffer's pixels, top row first, rows padded to a multiple of 4 bytes.
struct DibSection
{
    int32_t pitch = 0;
    int32_t bitsPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bits;  // empty: no buffer
    uint8_t colours[1024] = {}; // red, green, blue, unused: the colours of 8-bit pixels

    // 1 for a depth of 8, 16, 24 or 32 (cut down to a multiple of 8) and a size above 0.
    int Create(int32_t depth, int32_t newHeight, int32_t newWidth);
    void Free();
    bool HasBits() const { return !bits.empty(); }
};

constexpr int kPresentStretch = 1;  // scale to the window's client area
constexpr int kPresentReported = 2; // only the rectangles reported to presentGrid

struct BBuf
{
    int32_t fullscreenActive = 0; // a full-screen display mode is set
    int32_t window = 0;           // the window was found by InitWindow
    DibSection dib;
    int32_t directDraw = 0; // the display was reached by InitWindow
    uint8_t paletteTable[1024] = {};
    PixelFormat pixelFormat;
    LockInfo lockInfo;
    int32_t lockCount = 0;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    int32_t offsetX = 0; // the game area's top-left pixel in the buffer
    int32_t offsetY = 0;
    int32_t areaWidth = 0;
    int32_t areaHeight = 0;
    int32_t fullRepaintPending = 0;
    int32_t logEnabled = 0; // from "bdgLog" in "cp.cfg"
    uint32_t windowedStyle = 0x00CF0000;

    BBuf() { ResetState(); }
    // At exit only the memory goes: the log and the display may already be closed.
    ~BBuf() { dib.Free(); }
    BBuf(const BBuf&) = delete;
    BBuf& operator=(const BBuf&) = delete;

    int InitWindow();
    // Shapes presentGrid, switches the display for "fullscreen" and "desktopResolution" and
    // makes the buffer; its format goes to `format` (may be null).
    int SetBufferMode(PixelFormat* format);
    int SetPalette();
    int RealizePalette();
    int Lock(LockInfo& out);
    void Unlock();
    int Present(int flags, int full);
    int Destroy();

    void ResetState();
    // 0 when the pixel buffer cannot be made.
    int CreateBuffer(int32_t depth, int32_t width, int32_t height);
    void FreeDib();
    void PresentFull();

private:
    std::vector<os::PresentRect> m_blocks; // room for one block per present cell
};

extern BBuf bbuf;

// The symbolic name of a display result for the log lines.
const char* ddErrorName(os::DisplayResult result);

// The present grid's cell size along one side: the smallest whole number above 40 that
// divides the size (the size itself when none below it does).
int32_t presentCellSize(int32_t size);

// Makes `r` exclusive, clips it to the source rectangle `source` (left, top, right, bottom;
// right and bottom exclusive) into `clipped` and scales that to the destination `dest`.
void clipAndScaleRect(Rect& r, const Rect& source, const Rect& dest, Rect& clipped, Rect& scaled);
