/*
 * Checks a grid that maps each pixel of a client area to a region value. Rectangles split the area
 * into columns and rows at their edges, and each resulting cell holds one value, so lookups go
 * from pixel to cell. The tests add, remove, scroll, compact and resize, then compare pixels, cell
 * counts and the bounds of the occupied area. Model gives an independent answer for each pixel
 * where several operations build on each other.
 */
#include "core/foundation/regiongrid.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks every pixel against a plain per-pixel model of what was registered.
class Model {
public:
    // One cell for each pixel, stored row by row at y * w + x.
    Model(LONG w, LONG h) : w_(w), h_(h), cells_(size_t(w * h), REGION_EMPTY) {}
    // Clips to the client area and leaves out the right and bottom edges, as the grid does. Later
    // calls overwrite earlier ones, and REGION_EMPTY acts as removal.
    void Set(const RECT& r, WORD v) {
        for (LONG y = std::max(0, r.top); y < std::min(h_, r.bottom); ++y)
            for (LONG x = std::max(0, r.left); x < std::min(w_, r.right); ++x)
                cells_[size_t(y * w_ + x)] = v;
    }
    WORD At(LONG x, LONG y) const { return cells_[size_t(y * w_ + x)]; }
    // A failed ASSERT leaves only this function, so one mismatch is reported per call and the
    // calling test goes on.
    void Expect(const VMATRIX& grid, const char* where) const {
        for (LONG y = 0; y < h_; ++y)
            for (LONG x = 0; x < w_; ++x)
                ASSERT_EQ(grid.CellAt(x, y), At(x, y)) << where << " at " << x << "," << y;
    }

private:
    LONG w_, h_;
    std::vector<WORD> cells_;
};

} // namespace

TEST(RegionGrid, NewGridIsEmptyEverywhere) {
    VMATRIX grid(1000, 800);
    for (LONG y = 0; y < 800; y += 37)
        for (LONG x = 0; x < 1000; x += 41)
            ASSERT_EQ(grid.CellAt(x, y), REGION_EMPTY);
    EXPECT_EQ(grid.CellAt(-1, 0), REGION_EMPTY);
    EXPECT_EQ(grid.CellAt(1000, 0), REGION_EMPTY);
    // A new grid is a single cell that covers the whole client area.
    EXPECT_EQ(grid.Columns(), 1u);
    EXPECT_EQ(grid.Rows(), 1u);
}

TEST(RegionGrid, AddRectSplitsAtItsEdges) {
    VMATRIX grid(1000, 800);
    ASSERT_TRUE(grid.AddRect(RECT{10, 10, 20, 20}, 5));
    EXPECT_EQ(grid.CellAt(15, 15), 5);
    EXPECT_EQ(grid.CellAt(10, 10), 5);
    EXPECT_EQ(grid.CellAt(19, 19), 5);
    EXPECT_EQ(grid.CellAt(20, 15), REGION_EMPTY);
    EXPECT_EQ(grid.CellAt(9, 15), REGION_EMPTY);
    // Edges at 10 and 20 cut the width into 0 to 10, 10 to 20 and 20 to 1000; the rows split the
    // same way.
    EXPECT_EQ(grid.Columns(), 3u);
    EXPECT_EQ(grid.Rows(), 3u);
    EXPECT_EQ(grid.Bounds().left, 10);
    EXPECT_EQ(grid.Bounds().bottom, 20);
    EXPECT_EQ(grid.SplitX(10), 1u); // already a column start
    EXPECT_EQ(grid.SplitX(-5), 0u);
    // Positions outside the client area give the nearest column, here the last of three, and add
    // no split.
    EXPECT_EQ(grid.SplitX(5000), 2u);
}

TEST(RegionGrid, RectanglesOutsideOrReachingTheEdges) {
    VMATRIX grid(100, 80);
    EXPECT_FALSE(grid.AddRect(RECT{200, 10, 300, 20}, 1));
    // Zero width. Like the rectangle outside the client, it is refused before any column is split.
    EXPECT_FALSE(grid.AddRect(RECT{10, 10, 10, 20}, 1));
    EXPECT_EQ(grid.Columns(), 1u);
    EXPECT_EQ(grid.Bounds().right, 0);
    // A rectangle over the whole client covers its last pixel column and row too.
    ASSERT_TRUE(grid.AddRect(RECT{-10, -10, 500, 500}, 3));
    EXPECT_EQ(grid.CellAt(99, 79), 3);
    EXPECT_EQ(grid.CellAt(0, 0), 3);
    RECT clip{50, 0, 100, 80};
    // The clip cuts the next rectangle from x 0..100 down to 50..100, so pixel 49 keeps its old
    // value 3.
    grid.SetClip(&clip);
    ASSERT_TRUE(grid.AddRect(RECT{0, 0, 100, 10}, 4));
    EXPECT_EQ(grid.CellAt(49, 5), 3);
    EXPECT_EQ(grid.CellAt(50, 5), 4);
    grid.SetClip(nullptr);
}

TEST(RegionGrid, RemoveRectForgetsStripsAndHoles) {
    Model model(200, 150);
    VMATRIX grid(200, 150);
    const struct {
        RECT r;
        WORD v;
    } adds[] = {{{10, 10, 60, 50}, 1},
                {{60, 10, 120, 50}, 2},
                {{10, 50, 120, 90}, 3},
                {{30, 90, 80, 140}, 4}};
    for (const auto& a : adds) {
        grid.AddRect(a.r, a.v);
        model.Set(a.r, a.v);
    }
    model.Expect(grid, "after adds");
    // Left strip, top strip, right strip, bottom strip, then a hole in the middle.
    const RECT removals[] = {
        {10, 10, 20, 140},   {20, 10, 120, 20}, {100, 20, 120, 140},
        {20, 120, 100, 140}, {40, 40, 50, 60},
    };
    // The model is compared after each step, so a failure points to the removal that caused it.
    for (const RECT& r : removals) {
        grid.RemoveRect(r);
        model.Set(r, REGION_EMPTY);
        model.Expect(grid, "after a removal");
    }
    // Each of the four strips takes one side off the occupied area: left 10 to 20, top 10 to 20,
    // right 120 to 100, bottom 140 to 120. The hole in the middle leaves the bounds as they are.
    EXPECT_EQ(grid.Bounds().left, 20);
    EXPECT_EQ(grid.Bounds().top, 20);
    EXPECT_EQ(grid.Bounds().right, 100);
    EXPECT_EQ(grid.Bounds().bottom, 120);
    // Removing the whole occupied area must also undo the splits, leaving one column and one row.
    grid.RemoveRect(grid.Bounds());
    EXPECT_EQ(grid.Columns(), 1u);
    EXPECT_EQ(grid.Rows(), 1u);
    EXPECT_EQ(grid.CellAt(50, 50), REGION_EMPTY);
}

TEST(RegionGrid, ScrollingShiftsTheGridWithTheContent) {
    VMATRIX grid(200, 150);
    grid.AddRect(RECT{50, 40, 90, 60}, 7);
    grid.AddRect(RECT{150, 100, 190, 120}, 8);
    // The rows 40..60 move to 10..30, and 100..120 move to 70..90.
    grid.ScrollY(-30); // content moves up
    EXPECT_EQ(grid.CellAt(60, 15), 7);
    EXPECT_EQ(grid.CellAt(60, 35), REGION_EMPTY);
    EXPECT_EQ(grid.CellAt(160, 75), 8);
    // The columns 50..90 move to 70..110. The other rectangle would reach 170..210 and is cut at
    // the client width of 200.
    grid.ScrollX(20); // content moves right: the right rectangle partly leaves
    EXPECT_EQ(grid.CellAt(80, 15), 7);
    EXPECT_EQ(grid.CellAt(65, 15), REGION_EMPTY);
    EXPECT_EQ(grid.CellAt(199, 75), 8);
    EXPECT_EQ(grid.Bounds().right, 200);
    // The columns 70..110 move to 30..70, so pixel 30 is the first one inside and 29 is empty.
    grid.ScrollX(-40);
    EXPECT_EQ(grid.CellAt(40, 15), 7);
    EXPECT_EQ(grid.CellAt(30, 15), 7);
    EXPECT_EQ(grid.CellAt(29, 15), REGION_EMPTY);
    grid.ScrollY(151); // more than the height
    EXPECT_EQ(grid.CellAt(40, 15), REGION_EMPTY);
    EXPECT_EQ(grid.Rows(), 1u);
}

TEST(RegionGrid, CompactMergesEqualRowsExceptTheFirstPair) {
    VMATRIX grid(100, 100);
    grid.AddRect(RECT{10, 0, 20, 10}, 1);
    grid.AddRect(RECT{10, 10, 20, 20}, 1); // rows 0 and 1: equal, kept apart
    grid.AddRect(RECT{10, 40, 20, 50}, 2);
    grid.AddRect(RECT{10, 50, 20, 60}, 2); // equal neighbours further down
    // Splits at 10, 20, 40, 50 and 60 make six rows. Only the pair 40..50 and 50..60 merges, which
    // leaves five.
    DWORD before = grid.Rows();
    grid.Compact();
    EXPECT_EQ(grid.Rows(), before - 1);
    EXPECT_NE(grid.RowOf(5), grid.RowOf(15));
    EXPECT_EQ(grid.RowOf(45), grid.RowOf(55));
    for (LONG y : {5, 15, 45, 55})
        EXPECT_EQ(grid.CellAt(15, y), y < 20 ? 1 : 2);
    EXPECT_EQ(grid.CellAt(15, 30), REGION_EMPTY);
    EXPECT_EQ(grid.CellAt(15, 70), REGION_EMPTY);
}

TEST(RegionGrid, ClientResizeKeepsWhatFitsAndEmptyResets) {
    VMATRIX grid(100, 100);
    grid.AddRect(RECT{10, 10, 100, 100}, 6);
    grid.SetClient(RECT{0, 0, 50, 60});
    EXPECT_EQ(grid.Bounds().right, 50);
    EXPECT_EQ(grid.Bounds().bottom, 60);
    EXPECT_EQ(grid.CellAt(49, 59), 6);
    EXPECT_EQ(grid.CellAt(50, 20), REGION_EMPTY);
    // Growing again does not bring back what the smaller client cut off.
    grid.SetClient(RECT{0, 0, 120, 120});
    EXPECT_EQ(grid.CellAt(49, 59), 6);
    EXPECT_EQ(grid.CellAt(80, 20), REGION_EMPTY); // the new area is empty
    EXPECT_EQ(grid.CellAt(30, 90), REGION_EMPTY);
    grid.SetClient(RECT{0, 0, 0, 0});
    EXPECT_EQ(grid.CellAt(20, 20), REGION_EMPTY);
}

TEST(RegionGrid, ManySplitsWidenTheStrideAndVisitEveryCell) {
    // Counts the calls to the two virtual hooks. ForEachCell reports cell values through
    // VisitCell, and Reset calls OnReset. A call made while the VMATRIX constructor runs would not
    // reach these overrides.
    struct Counting : VMATRIX {
        Counting() : VMATRIX(2000, 100) {}
        void VisitCell(WORD value) override { ++seen[value]; }
        void OnReset() override { ++resets; }
        std::map<WORD, int> seen;
        int resets = 0;
    } grid;
    // One-pixel rectangles at even positions keep a gap after each, so no two can share a column.
    // Pixel 1500 belongs to x = 750.
    for (LONG x = 0; x < 1000; ++x)
        ASSERT_TRUE(grid.AddRect(RECT{2 * x, 10, 2 * x + 1, 20}, WORD(x)));
    EXPECT_GE(grid.Stride(), grid.Columns());
    EXPECT_EQ(grid.CellAt(1500, 15), 750);
    EXPECT_EQ(grid.CellAt(1501, 15), REGION_EMPTY);
    grid.ForEachCell();
    EXPECT_EQ(grid.seen[999], 1);
    // The 1,000 rectangle values and REGION_EMPTY.
    EXPECT_EQ(int(grid.seen.size()), 1001);
    grid.Reset();
    EXPECT_EQ(grid.resets, 1);
    EXPECT_LT(grid.Stride(), 4096u);
}

TEST(RegionGrid, StorageLimitRefusesTheRectangleAndKeepsTheGrid) {
    // 1,048,576 bytes hold 524,288 cells: 800 rows of 1,000 columns do not fit.
    VMATRIX grid(2000, 2000);
    bool refused = false;
    LONG x = 0, y = 0;
    // Each rectangle here adds a column and a gap, and the next loop does the same with rows, so
    // the number of cells grows as their product until AddRect refuses.
    for (; x < 1000 && !refused; ++x)
        refused = !grid.AddRect(RECT{2 * x, 0, 2 * x + 1, 1}, 1);
    for (; y < 1000 && !refused; ++y)
        refused = !grid.AddRect(RECT{0, 2 * y, 1, 2 * y + 1}, 2);
    EXPECT_TRUE(refused);
    // The first rectangle of the second loop covers this pixel again, so 2 replaces 1.
    EXPECT_EQ(grid.CellAt(0, 0), 2);
    EXPECT_EQ(grid.CellAt(2, 0), 1);
    EXPECT_EQ(grid.CellAt(1, 1), REGION_EMPTY);
}
