// The changed areas of a frame. Drawing code reports each rectangle it changed; at the end of
// the frame only those areas are copied to the back buffer and, grown by a margin, presented.
#pragma once
#include "platform/mathutil.h"

#include <cstdint>
#include <vector>

constexpr int32_t kDirtyListMode = 0;        // each cell keeps up to maxRects rectangles
constexpr int32_t kDirtyBoundingBoxMode = 1; // each cell keeps one box around all it got

// The margin added on every side of what goes to the present grid, so that a blit never
// leaves a seam at the edge of a changed area.
constexpr int32_t kPresentGrowth = 20;

// The whole game area: the clip of addDirtyScreen and of most reports.
constexpr Rect ScreenRect{0, 0, 799, 599};

struct DirtyCell
{
    Rect* rects = nullptr; // room for the grid's maxRects (at least 1), in the grid's store
    int32_t count = 0;
};

// The screen divided into cells (index row x columns + column); each cell keeps its changed
// rectangles in corner form. Without cells (before Allocate) every report is ignored.
struct DirtyRectGrid
{
    std::vector<DirtyCell> cells;
    int32_t cellWidth = 800;
    int32_t cellHeight = 600;
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t mode = kDirtyListMode;
    int32_t maxRects = 400;
    int32_t cellCount = 0;

    DirtyRectGrid() = default;
    DirtyRectGrid(const DirtyRectGrid&) = delete;
    DirtyRectGrid& operator=(const DirtyRectGrid&) = delete;
    ~DirtyRectGrid() { Clear(); }

    bool HasCells() const { return cellCount > 0; }

    // Records the rectangle in every cell it covers, cut to each cell. What lies left of or
    // above the grid, and empty rectangles, record nothing.
    void AddRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Empties every cell; a bounding box becomes inverted so that the first rectangle sets it.
    void Reset();
    // The indices of the cells that hold something since the last Reset, in index order: a
    // frame touches a few of the grid's cells, and walks only those.
    const std::vector<int32_t>& TouchedCells();
    // Cells for the shape set in the fields, emptied. Without memory, or for a shape without
    // area, the grid stays without cells.
    void Allocate();
    // The cells go; the shape stays.
    void Free();
    // The cells go and every field becomes 0.
    void Clear();

private:
    std::vector<Rect> m_rectStore;
    std::vector<int32_t> m_touched;
};

// The frame's grid (20x20 cells over the 800x600 frame image, bounding boxes) and the back
// buffer's grid of rectangles still to be shown, shaped by the back buffer.
extern DirtyRectGrid screenGrid;
extern DirtyRectGrid presentGrid;

// Gives screenGrid its shape for the whole run: 20x20-pixel cells, 40 columns, 30 rows, one
// bounding box per cell.
void shapeScreenGrid();

// Reporting. Each clips its rectangle first and reports nothing when nothing is left. The
// functions that take a grid also report the clipped rectangle, grown by kPresentGrowth on
// every side, to presentGrid while frames go through the back buffer.
void addDirtyCorners(const Rect& rect, const Rect& clip, DirtyRectGrid& grid);
void addDirtyRect(const Rect& clip, DirtyRectGrid& grid, int32_t x, int32_t y, int32_t width,
                  int32_t height);
void addDirtyScreen();
void addScreenDirtyRect(const Rect& clip, int32_t x, int32_t y, int32_t width, int32_t height);

// The pixels the scenes drew this frame.
struct FramePixels
{
    const uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};

// Copies every rectangle of screenGrid from the frame into the target (same format, same
// coordinates), hands each grown rectangle to presentGrid while frames go through the back
// buffer, then empties screenGrid.
void flushDirtyRects(const FramePixels& frame, uint8_t* target, int32_t targetPitch);
