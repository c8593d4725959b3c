#include "platform/dirtygrid.h"

#include "platform/shell.h"

#include <algorithm>
#include <cstring>
#include <new>

DirtyRectGrid screenGrid;
DirtyRectGrid presentGrid;

namespace {

constexpr int32_t kBackBufferPath = 2;

// Larger than any coordinate, so that the first union takes the rectangle as it is.
constexpr Rect kInvertedBox{999999, 999999, -999999, -999999};

int64_t area(const Rect& r)
{
    return (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top);
}

bool meets(const Rect& a, const Rect& b)
{
    return a.right >= b.left && a.left <= b.right && a.bottom >= b.top && a.top <= b.bottom;
}

// A list cell takes the cut rectangle into the first one it meets when the union covers no more
// than the two did; a full cell collapses into the whole cell.
void addToList(DirtyCell& cell, const Rect& cut, const Rect& wholeCell, int32_t maxRects)
{
    if (cell.count >= maxRects)
    {
        cell.rects[0] = wholeCell;
        cell.count = 1;
        return;
    }
    for (int32_t i = 0; i < cell.count; ++i)
    {
        Rect& r = cell.rects[i];
        if (!meets(r, cut))
            continue;
        const Rect u = uniteRects(r, cut);
        if (area(u) <= area(r) + area(cut))
        {
            r = u;
            return;
        }
    }
    cell.rects[cell.count++] = cut;
}

void reportGrown(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (shellState.displayMode == kBackBufferPath)
        presentGrid.AddRect(x - kPresentGrowth, y - kPresentGrowth, width + 2 * kPresentGrowth,
                            height + 2 * kPresentGrowth);
}

void report(const Rect& clip, DirtyRectGrid& grid, int32_t x, int32_t y, int32_t width,
            int32_t height, bool grown)
{
    int32_t outX, outY, srcX, srcY, outW, outH;
    if (!clipBlitRect(x, y, width, height, clip, outX, outY, srcX, srcY, outW, outH))
        return;
    if (grown)
        reportGrown(outX, outY, outW, outH);
    grid.AddRect(outX, outY, outW, outH);
}

} // namespace

void DirtyRectGrid::AddRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!HasCells() || width <= 0 || height <= 0)
        return;
    // Cut to the grid first: nothing left of or above it has a cell, so a rectangle ending there
    // records nothing and one starting there begins at cell 0. The cells it covers then run from
    // the one holding its first pixel for as long as they start inside it: two divisions on the
    // path every report takes.
    const int64_t gridRight = std::min<int64_t>(int64_t(columns) * cellWidth, INT32_MAX) - 1;
    const int64_t gridBottom = std::min<int64_t>(int64_t(rows) * cellHeight, INT32_MAX) - 1;
    const int32_t left = std::max(x, 0);
    const int32_t top = std::max(y, 0);
    const int32_t right = int32_t(std::min(int64_t(x) + width - 1, gridRight));
    const int32_t bottom = int32_t(std::min(int64_t(y) + height - 1, gridBottom));
    if (right < left || bottom < top)
        return;
    const uint32_t firstColumn = uint32_t(left) / uint32_t(cellWidth);
    const uint32_t firstRow = uint32_t(top) / uint32_t(cellHeight);
    const int64_t firstCellLeft = int64_t(firstColumn) * cellWidth;
    int64_t cellTop = int64_t(firstRow) * cellHeight;
    for (uint32_t row = firstRow; cellTop <= bottom; ++row, cellTop += cellHeight)
    {
        const int32_t cutTop = int32_t(std::max<int64_t>(top, cellTop));
        const int32_t cutBottom = int32_t(std::min<int64_t>(bottom, cellTop + cellHeight - 1));
        int64_t cellLeft = firstCellLeft;
        for (uint32_t column = firstColumn; cellLeft <= right; ++column, cellLeft += cellWidth)
        {
            const Rect cut{int32_t(std::max<int64_t>(left, cellLeft)), cutTop,
                           int32_t(std::min<int64_t>(right, cellLeft + cellWidth - 1)), cutBottom};
            const uint32_t index = uint32_t(row * uint32_t(columns) + column);
            DirtyCell& cell = cells[size_t(index)];
            if (cell.count == 0)
                m_touched.push_back(int32_t(index));
            if (mode == kDirtyBoundingBoxMode)
            {
                cell.rects[0] = uniteRects(cell.rects[0], cut);
                cell.count = 1;
            }
            else
            {
                const Rect wholeCell{int32_t(cellLeft), int32_t(cellTop),
                                     int32_t(cellLeft + cellWidth - 1),
                                     int32_t(cellTop + cellHeight - 1)};
                addToList(cell, cut, wholeCell, maxRects);
            }
        }
    }
}

const std::vector<int32_t>& DirtyRectGrid::TouchedCells()
{
    std::sort(m_touched.begin(), m_touched.end());
    return m_touched;
}

void DirtyRectGrid::Reset()
{
    for (const int32_t index : m_touched)
    {
        DirtyCell& cell = cells[size_t(index)];
        cell.count = 0;
        if (mode == kDirtyBoundingBoxMode)
            cell.rects[0] = kInvertedBox;
    }
    m_touched.clear();
}

void DirtyRectGrid::Allocate()
{
    Free();
    if (columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return;
    const size_t count = size_t(columns) * size_t(rows);
    const size_t perCell = size_t(std::max(maxRects, 1));
    try
    {
        m_rectStore.assign(count * perCell, Rect{});
        cells.assign(count, DirtyCell{});
    }
    catch (const std::bad_alloc&)
    {
        // Nothing to report to: the grid stays without cells and ignores every report.
        Free();
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        cells[i].rects = &m_rectStore[i * perCell];
        if (mode == kDirtyBoundingBoxMode)
            cells[i].rects[0] = kInvertedBox;
    }
    cellCount = int32_t(count);
    m_touched.clear();
}

void DirtyRectGrid::Free()
{
    cells = {};
    m_rectStore = {};
    m_touched = {};
    cellCount = 0;
}

void DirtyRectGrid::Clear()
{
    Free();
    cellWidth = cellHeight = columns = rows = mode = maxRects = 0;
}

void shapeScreenGrid()
{
    screenGrid.Free();
    screenGrid.cellWidth = 20;
    screenGrid.cellHeight = 20;
    screenGrid.columns = 40;
    screenGrid.rows = 30;
    screenGrid.mode = kDirtyBoundingBoxMode;
    screenGrid.maxRects = 5;
    screenGrid.Allocate();
}

void addDirtyCorners(const Rect& rect, const Rect& clip, DirtyRectGrid& grid)
{
    report(clip, grid, rect.left, rect.top, int32_t(int64_t(rect.right) - rect.left + 1),
           int32_t(int64_t(rect.bottom) - rect.top + 1), true);
}

void addDirtyRect(const Rect& clip, DirtyRectGrid& grid, int32_t x, int32_t y, int32_t width,
                  int32_t height)
{
    report(clip, grid, x, y, width, height, true);
}

void addDirtyScreen()
{
    report(ScreenRect, screenGrid, ScreenRect.left, ScreenRect.top,
           ScreenRect.right - ScreenRect.left + 1, ScreenRect.bottom - ScreenRect.top + 1, false);
}

void addScreenDirtyRect(const Rect& clip, int32_t x, int32_t y, int32_t width, int32_t height)
{
    report(clip, screenGrid, x, y, width, height, false);
}

namespace {

void copyAndReport(const FramePixels& frame, uint8_t* target, int32_t targetPitch, const Rect& r)
{
    const int32_t bytesPerPixel = frame.bitsPerPixel / 8;
    const int64_t rowBytes = (int64_t(r.right) - r.left + 1) * bytesPerPixel;
    const int64_t rowCount = int64_t(r.bottom) - r.top + 1;
    if (rowBytes <= 0 || rowCount <= 0)
        return;
    for (int64_t row = 0; row < rowCount; ++row)
    {
        const int64_t y = r.top + row;
        std::memcpy(target + y * targetPitch + int64_t(r.left) * bytesPerPixel,
                    frame.pixels + y * frame.pitch + int64_t(r.left) * bytesPerPixel,
                    size_t(rowBytes));
    }
    reportGrown(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

} // namespace

void flushDirtyRects(const FramePixels& frame, uint8_t* target, int32_t targetPitch)
{
    if (!frame.pixels || !target)
        return;
    // The grid may be shaped larger than the frame; nothing outside the frame is copied.
    const Rect frameBounds{0, 0, frame.width - 1, frame.height - 1};
    // A change wider than a cell comes back as one piece per cell. Pieces that continue each
    // other along a row of cells, over the same rows of pixels, are copied and reported as one:
    // the same pixels, with a row copy and a report for the run instead of one per cell.
    // In the order of the cells, so that the pieces of a row of cells come one after another.
    const std::vector<int32_t>& touched = screenGrid.TouchedCells();
    Rect run{};
    bool pending = false;
    for (const int32_t index : touched)
    {
        const DirtyCell& cell = screenGrid.cells[size_t(index)];
        for (int32_t i = 0; i < cell.count; ++i)
        {
            const Rect r = intersectRects(cell.rects[i], frameBounds);
            if (isEmptyRect(r))
                continue;
            if (pending && r.top == run.top && r.bottom == run.bottom && r.left == run.right + 1)
            {
                run.right = r.right;
                continue;
            }
            if (pending)
                copyAndReport(frame, target, targetPitch, run);
            run = r;
            pending = true;
        }
    }
    if (pending)
        copyAndReport(frame, target, targetPitch, run);
    screenGrid.Reset();
}
