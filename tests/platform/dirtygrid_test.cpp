#include "platform/dirtygrid.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

// Test output shows rectangles in corner form.
static void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Every non-empty cell of a grid by index, with its rectangles in list order.
using Contents = std::map<int, std::vector<Rect>>;

Contents contents(const DirtyRectGrid& grid)
{
    Contents result;
    for (int i = 0; i < grid.cellCount; ++i)
        for (int k = 0; k < grid.cells[i].count; ++k)
            result[i].push_back(grid.cells[i].rects[k]);
    return result;
}

void shape(DirtyRectGrid& grid, int cell, int columns, int rows, int mode, int maxRects)
{
    grid.cellWidth = cell;
    grid.cellHeight = cell;
    grid.columns = columns;
    grid.rows = rows;
    grid.mode = mode;
    grid.maxRects = maxRects;
    grid.Allocate();
}

// The two grids as the game shapes them for an 800x600 window: 20-pixel screen cells and
// 50-pixel present cells.
class DirtyGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shellState.displayMode = 2;
        shapeScreenGrid();
        shape(presentGrid, 50, 16, 12, kDirtyBoundingBoxMode, 1);
    }
    void TearDown() override
    {
        screenGrid.Clear();
        presentGrid.Clear();
        shellState.displayMode = 0;
    }
};

} // namespace

TEST(DirtyRectGrid, ShapeAllocateFreeAndClear)
{
    DirtyRectGrid grid;
    EXPECT_FALSE(grid.HasCells());
    grid.AddRect(0, 0, 10, 10); // no cells yet: ignored
    EXPECT_EQ(grid.cellWidth, 800);
    EXPECT_EQ(grid.maxRects, 400);
    EXPECT_EQ(grid.mode, kDirtyListMode);

    shape(grid, 20, 3, 2, kDirtyListMode, 4);
    EXPECT_EQ(grid.cellCount, 6);
    EXPECT_TRUE(contents(grid).empty());
    grid.AddRect(0, 0, 60, 40);
    EXPECT_EQ(contents(grid).size(), 6u);
    grid.Reset();
    EXPECT_TRUE(contents(grid).empty());

    grid.AddRect(0, 0, 5, 5);
    grid.Free();
    EXPECT_FALSE(grid.HasCells());
    EXPECT_EQ(grid.columns, 3); // the shape stays
    grid.AddRect(0, 0, 5, 5);
    grid.Clear();
    EXPECT_EQ(grid.cellWidth + grid.cellHeight + grid.columns + grid.rows + grid.mode +
                  grid.maxRects + grid.cellCount,
              0);

    shape(grid, 0, 3, 2, kDirtyListMode, 4); // a shape without area gets no cells
    EXPECT_FALSE(grid.HasCells());
    grid.AddRect(0, 0, 5, 5);
}

TEST_F(DirtyGridTest, BoundingBoxesUniteAndSplitAtCells)
{
    EXPECT_EQ(screenGrid.cellCount, 40 * 30);
    screenGrid.AddRect(3, 4, 8, 9);
    EXPECT_EQ(contents(screenGrid), (Contents{{0, {{3, 4, 10, 12}}}}));
    screenGrid.AddRect(0, 10, 6, 10);
    EXPECT_EQ(contents(screenGrid), (Contents{{0, {{0, 4, 10, 19}}}}));

    const struct
    {
        int x, y, w, h;
        Contents expected;
    } cases[] = {
        {0, 0, 20, 20, {{0, {{0, 0, 19, 19}}}}},
        {10,
         10,
         20,
         20,
         {{0, {{10, 10, 19, 19}}},
          {1, {{20, 10, 29, 19}}},
          {40, {{10, 20, 19, 29}}},
          {41, {{20, 20, 29, 29}}}}},
        // Past the last column and row: only the cells inside, each cut to its cell.
        {790, 590, 30, 30, {{1199, {{790, 590, 799, 599}}}}},
        {795, 0, 10, 25, {{39, {{795, 0, 799, 19}}}, {79, {{795, 20, 799, 24}}}}},
        // Starting left of and above the grid: nothing outside it, the rest from cell 0.
        {-30, -45, 50, 60, {{0, {{0, 0, 19, 14}}}}},
        {-25, 5, 50, 5, {{0, {{0, 5, 19, 9}}}, {1, {{20, 5, 24, 9}}}}},
        // Wholly outside, or empty: nothing.
        {-100, 0, 50, 10, {}},
        {0, -15, 10, 10, {}},
        {800, 0, 10, 10, {}},
        {0, 600, 10, 10, {}},
        {5, 5, 0, 10, {}},
        {5, 5, 10, -1, {}},
    };
    for (const auto& c : cases)
    {
        screenGrid.Reset();
        screenGrid.AddRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(contents(screenGrid), c.expected)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST(DirtyRectGrid, ListCellsMergeOnlyWhenTheUnionIsSmall)
{
    const struct
    {
        const char* name;
        int maxRects;
        std::vector<Rect> added;
        std::vector<Rect> expected;
    } cases[] = {
        {"apart stay apart", 2, {{0, 0, 1, 1}, {10, 10, 11, 11}}, {{0, 0, 1, 1}, {10, 10, 11, 11}}},
        {"a full cell collapses",
         2,
         {{0, 0, 1, 1}, {10, 10, 11, 11}, {5, 5, 5, 5}},
         {{0, 0, 19, 19}}},
        {"a collapsed cell takes more",
         1,
         {{0, 0, 1, 1}, {3, 3, 4, 4}, {8, 8, 9, 9}},
         {{0, 0, 19, 19}}},
        {"126 <= 81 + 81 merges", 5, {{0, 0, 9, 9}, {5, 0, 14, 9}}, {{0, 0, 14, 9}}},
        {"one shared pixel: 324 > 162",
         5,
         {{0, 0, 9, 9}, {9, 9, 18, 18}},
         {{0, 0, 9, 9}, {9, 9, 18, 18}}},
        {"a shared edge column merges", 5, {{0, 0, 4, 9}, {4, 0, 9, 9}}, {{0, 0, 9, 9}}},
        // The first meeting rectangle that fits takes the new one; no merging afterwards.
        {"first fit, no second merge",
         5,
         {{0, 0, 3, 3}, {10, 0, 13, 3}, {2, 0, 11, 3}},
         {{0, 0, 11, 3}, {10, 0, 13, 3}}},
    };
    for (const auto& c : cases)
    {
        DirtyRectGrid grid;
        shape(grid, 20, 2, 2, kDirtyListMode, c.maxRects);
        for (const Rect& r : c.added)
            grid.AddRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
        EXPECT_EQ(contents(grid), (Contents{{0, c.expected}})) << c.name;
    }
}

TEST_F(DirtyGridTest, TouchedCellsComeInIndexOrderWhateverTheReportOrder)
{
    // Present cells are 50 pixels, 16 to a row: cell (column, row) has index row x 16 + column.
    const struct
    {
        const char* name;
        std::vector<Rect> added; // x, y, width, height
        std::vector<int32_t> expected;
    } frames[] = {
        {"in order", {{0, 0, 10, 10}, {60, 0, 10, 10}}, {0, 1}},
        {"backwards", {{60, 0, 10, 10}, {0, 0, 10, 10}}, {0, 1}},
        // Two rows of cells per report: the second row's cells come before the next report's.
        {"reports spanning rows",
         {{0, 40, 20, 20}, {100, 40, 20, 20}, {750, 590, 60, 20}},
         {0, 2, 16, 18, 191}},
        {"again a cell already there",
         {{650, 0, 10, 10}, {20, 200, 5, 5}, {660, 10, 5, 5}},
         {13, 64}},
        {"around a word of cells", {{150, 200, 10, 10}, {750, 150, 10, 10}}, {63, 67}},
        {"nothing", {}, {}},
    };
    for (const auto& f : frames)
    {
        presentGrid.Reset();
        for (const Rect& r : f.added)
            presentGrid.AddRect(r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(presentGrid.TouchedCells(), f.expected) << f.name;
        // Asked again, the same; a later report joins in its place.
        EXPECT_EQ(presentGrid.TouchedCells(), f.expected) << f.name;
        std::vector<int32_t> more = f.expected;
        presentGrid.AddRect(799, 0, 1, 1);
        if (std::find(more.begin(), more.end(), 15) == more.end())
            more.insert(std::upper_bound(more.begin(), more.end(), 15), 15);
        EXPECT_EQ(presentGrid.TouchedCells(), more) << f.name;
    }
}

TEST_F(DirtyGridTest, ReportsClipAndGrowIntoThePresentGrid)
{
    addDirtyRect(ScreenRect, screenGrid, 100, 100, 10, 10);
    EXPECT_EQ(contents(screenGrid), (Contents{{5 * 40 + 5, {{100, 100, 109, 109}}}}));
    // Grown to 80, 80, 50 x 50: four present cells around (100, 100).
    EXPECT_EQ(contents(presentGrid), (Contents{{17, {{80, 80, 99, 99}}},
                                               {18, {{100, 80, 129, 99}}},
                                               {33, {{80, 100, 99, 129}}},
                                               {34, {{100, 100, 129, 129}}}}));

    // At the screen's corner the grown rectangle starts outside the grid.
    presentGrid.Reset();
    addDirtyCorners({-10, -10, 4, 4}, ScreenRect, screenGrid);
    EXPECT_EQ(contents(presentGrid), (Contents{{0, {{0, 0, 24, 24}}}}));
    presentGrid.Reset();
    addDirtyRect(ScreenRect, screenGrid, 795, 595, 10, 10);
    EXPECT_EQ(contents(presentGrid), (Contents{{191, {{775, 575, 799, 599}}}}));

    // The screen reports go to screenGrid only.
    screenGrid.Reset();
    presentGrid.Reset();
    addScreenDirtyRect(ScreenRect, 100, 100, 10, 10);
    EXPECT_EQ(contents(screenGrid), (Contents{{5 * 40 + 5, {{100, 100, 109, 109}}}}));
    EXPECT_TRUE(contents(presentGrid).empty());
    addDirtyScreen();
    EXPECT_EQ(contents(screenGrid).size(), 1200u);
    EXPECT_EQ(contents(screenGrid)[1199], (std::vector<Rect>{{780, 580, 799, 599}}));
    EXPECT_TRUE(contents(presentGrid).empty());

    // Clipped to the given clip; clipped to nothing, nothing anywhere.
    screenGrid.Reset();
    const Rect playfield{0, 0, 799, 449};
    addDirtyRect(playfield, screenGrid, 0, 440, 10, 20);
    EXPECT_EQ(contents(screenGrid), (Contents{{22 * 40, {{0, 440, 9, 449}}}}));
    screenGrid.Reset();
    presentGrid.Reset();
    addDirtyRect(playfield, screenGrid, 0, 450, 10, 10);
    addDirtyCorners({900, 0, 910, 10}, ScreenRect, screenGrid);
    addScreenDirtyRect(playfield, -20, 0, 20, 10);
    EXPECT_TRUE(contents(screenGrid).empty());
    EXPECT_TRUE(contents(presentGrid).empty());

    // Off the back-buffer path nothing is grown.
    shellState.displayMode = 3;
    addDirtyRect(ScreenRect, screenGrid, 100, 100, 10, 10);
    EXPECT_FALSE(contents(screenGrid).empty());
    EXPECT_TRUE(contents(presentGrid).empty());
}

TEST_F(DirtyGridTest, FlushCopiesExactlyTheReportedPixels)
{
    const struct
    {
        int bitsPerPixel;
        int displayMode;
    } depths[] = {{16, 2}, {24, 2}, {32, 2}, {32, 3}};
    const int width = 800, height = 600;
    // Each cell gets rectangles whose bounding box is exactly their union, so the copied area is
    // exactly the reported one.
    // The lines across many cells are copied as one run per row of cells.
    const std::vector<Rect> reported = {
        {10, 10, 29, 29},   {45, 3, 45, 3},     {790, 590, 799, 599}, {300, 0, 360, 8},
        {100, 40, 119, 79}, {0, 300, 799, 301}, {15, 500, 700, 500},  {405, 520, 700, 539}};
    for (const auto& d : depths)
    {
        shellState.displayMode = d.displayMode;
        screenGrid.Reset();
        presentGrid.Reset();
        const int bytes = d.bitsPerPixel / 8;
        const int framePitch = width * bytes + 4;
        const int targetPitch = width * bytes + 12;
        std::vector<uint8_t> frame(size_t(framePitch) * height);
        std::vector<uint8_t> target(size_t(targetPitch) * height);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint8_t(0xA0 ^ (i * 7)); // pattern A
        for (size_t i = 0; i < target.size(); ++i)
            target[i] = uint8_t(0x0B ^ (i * 13)); // pattern B
        std::vector<uint8_t> expected = target;
        for (const Rect& r : reported)
        {
            addScreenDirtyRect(ScreenRect, r.left, r.top, r.right - r.left + 1,
                               r.bottom - r.top + 1);
            for (int y = r.top; y <= r.bottom; ++y)
                for (int x = r.left * bytes; x < (r.right + 1) * bytes; ++x)
                    expected[size_t(y) * targetPitch + x] = frame[size_t(y) * framePitch + x];
        }
        flushDirtyRects({frame.data(), framePitch, width, height, d.bitsPerPixel}, target.data(),
                        targetPitch);
        EXPECT_TRUE(target == expected) << d.bitsPerPixel << " bits";
        EXPECT_TRUE(contents(screenGrid).empty());
        // Each copied rectangle went on, grown, to the present grid.
        const Contents presented = contents(presentGrid);
        if (d.displayMode == 2)
        {
            EXPECT_EQ(presented.at(0), (std::vector<Rect>{{0, 0, 49, 49}}));
            EXPECT_EQ(presented.at(191), (std::vector<Rect>{{770, 570, 799, 599}}));
        }
        else
        {
            EXPECT_TRUE(presented.empty());
        }
    }

    // An empty grid copies nothing.
    std::vector<uint8_t> frame(size_t(width) * 4 * height, 1);
    std::vector<uint8_t> target(frame.size(), 2);
    flushDirtyRects({frame.data(), width * 4, width, height, 32}, target.data(), width * 4);
    EXPECT_EQ(std::count(target.begin(), target.end(), 2), std::ptrdiff_t(target.size()));
}

TEST_F(DirtyGridTest, FlushStaysInsideASmallerFrame)
{
    const int width = 30, height = 25;
    std::vector<uint8_t> frame(size_t(width) * height * 4, 0xAA);
    std::vector<uint8_t> target(frame.size(), 0xBB);
    addDirtyScreen();
    flushDirtyRects({frame.data(), width * 4, width, height, 32}, target.data(), width * 4);
    EXPECT_TRUE(target == frame);
}
