// What a dirty-rectangle grid holds, for tests that check what drawing code reported.
#pragma once
#include "platform/dirtygrid.h"

#include <algorithm>
#include <vector>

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
