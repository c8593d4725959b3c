// Plasma layers: an 8-bit intensity field that weapon parts stamp shapes into and that a small
// in-place smoothing kernel spreads, drifts and lets die away at a fixed rate. Work stays in the
// areas that hold intensity (tiles switched on and off as the glow comes and goes, or shrinking
// rectangles); draw callbacks blend the live areas onto the frame.
#pragma once
#include "engine/image.h"
#include "platform/linkedlist.h"
#include "platform/mathutil.h"

#include <cstdint>
#include <vector>

constexpr int32_t kPlasmaRectangleMode = 0;
constexpr int32_t kPlasmaTileMode = 1;

// The exit code when a rectangle split off in the rectangle mode cannot be allocated.
constexpr int32_t kPlasmaSplitFailedExit = 4;

using PlasmaStepCallback = void (*)();
// Intensity pixels and pitch, then the area: x, y, width, height.
using PlasmaDrawCallback = void (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

// The in-place kernels: every pixel of rows y1..y2, columns x1..x2 (one pixel inside the
// image's edge at least) becomes a truncated average of itself and some of its four neighbours,
// row by row from the top and left to right, so the left and upper neighbours are already new.
// Mode 1 (U + D + L + C + R) / 5, 2 (D + L + C + R) / 4, 3 (U + L + C + R) / 4,
// 4 (U + D + C + R) / 4, 5 (U + D + L + C) / 4; any other mode changes nothing. Returns the sum
// of the new values.
int64_t blurPlasmaRect(int32_t kernelMode, uint8_t* pixels, int32_t pitch, const Rect& area);

struct PlasmaLayer
{
    Image intensity; // (width + 2) x (height + 2): a border the kernels read, stamps never write
    int32_t mode;    // kPlasmaRectangleMode or kPlasmaTileMode; others step nothing
    int32_t tileColumns, tileRows;
    int32_t tileWidth, tileHeight;
    Image tileActivity; // one byte per tile: 1 active, 0 idle
    int32_t tileCount;
    int32_t tileTableBytes;
    std::vector<Rect> tiles;         // row-major; each tile's pixels in intensity coordinates
    LinkedList<Rect> dirtyRects;     // touched by stamps since the last step
    LinkedList<Rect> processedRects; // rectangle mode: blurred in the last step
    LinkedList<PlasmaStepCallback> stepCallbacks;      // before every step
    LinkedList<PlasmaStepCallback> afterStepCallbacks; // once after an Update that stepped
    LinkedList<PlasmaDrawCallback> drawCallbacks;
    double stepInterval; // seconds
    double accumulator;
    int32_t blurPasses;
    int32_t kernelMode;

    PlasmaLayer() { Construct(); }
    ~PlasmaLayer() { Destroy(); }
    PlasmaLayer(const PlasmaLayer&) = delete;
    PlasmaLayer& operator=(const PlasmaLayer&) = delete;

    void Construct();
    void Destroy();
    // A zeroed field of width x height play-field pixels in rectangle mode, no tiles, no
    // callbacks.
    void Setup(int32_t width, int32_t height, double stepsPerSecond, int32_t newKernelMode);
    // The tile grid over the whole intensity image; the caller switches tile mode on.
    void BuildTiles(int32_t newTileWidth, int32_t newTileHeight);

    // Write an image into the field at play-field (x, y), offsets and hot spot applied, and
    // record the touched area: every pixel, the non-zero (or masked) ones, or `value` where
    // the image is set.
    void StampCopy(const Image& image, int32_t x, int32_t y);
    void StampTransparent(const Image& image, int32_t x, int32_t y);
    void StampSilhouette(const Image& image, int32_t x, int32_t y, uint8_t value);

    // Runs the steps that dt completes, each after the step callbacks.
    void Update(double dt);
    void BlurActiveTiles();
    void BlurDirtyRects();
    // Hand the live areas to the draw callbacks.
    void DrawActiveTiles();
    void DrawDirtyRects();
};

// The battlefield's three layers.
extern PlasmaLayer fireLayer;
extern PlasmaLayer gasLayer;
extern PlasmaLayer fogLayer;
