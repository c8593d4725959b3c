// What a dirty-rectangle grid holds, for tests that check what drawing code reported.
#pragma once
#include "platform/dirtygrid.h"

#include <algorithm>
#include <vector>

// One cell over the whole screen that keeps every rectangle apart (as far as list mode does), so
// reports can be checked one by one.
inline void shapeOneListCell(DirtyRectGrid& grid)
{
    grid.Free();
    grid.cellWidth = 800;
    grid.cellHeight = 600;
    grid.columns = grid.rows = 1;
    grid.mode = kDirtyListMode;
    grid.maxRects = 400;
    grid.Allocate();
}

inline std::vector<Rect> cellRects(const DirtyRectGrid& grid)
{
    std::vector<Rect> out;
    for (const DirtyCell& cell : grid.cells)
        for (int32_t i = 0; i < cell.count; ++i)
            out.push_back(cell.rects[i]);
    return out;
}

// The union of every rectangle of a grid; (0, 0, -1, -1) when it holds none.
inline Rect extent(const DirtyRectGrid& grid)
{
    Rect all{0, 0, -1, -1};
    bool first = true;
    for (const Rect& r : cellRects(grid))
    {
        all = first ? r : uniteRects(all, r);
        first = false;
    }
    return all;
}
