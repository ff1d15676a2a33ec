#pragma once

#include "GcodeAnalysis/LayerGrid.h"
#include "GcodeCore/Segment.h"

#include <glm/vec2.hpp>
#include <tbb/scalable_allocator.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace stratavue {

// One bit per cell of a grid, 64 cells to a word, row after row. Bits of a row's last
// word beyond the grid's width are always clear. Painting changes the bitmap; every
// other operation returns a new one. Bitmaps combined by an operation share one grid.
class LayerBitmap {
public:
    // A half-open run [start, end) of set cells in one row.
    struct Run {
        std::int32_t start = 0;
        std::int32_t end = 0;
        bool operator==(const Run&) const = default;
    };

    // The runs of every row, left to right: row y is runs[rowStarts[y] … rowStarts[y + 1]).
    struct Runs {
        std::vector<Run> runs;
        std::vector<std::int32_t> rowStarts; // height + 1 entries
        std::span<const Run> row(int y) const
        {
            return std::span<const Run>(runs).subspan(static_cast<std::size_t>(rowStarts[y]),
                                                      static_cast<std::size_t>(rowStarts[y + 1] - rowStarts[y]));
        }
    };

    // One 8-connected group of set cells.
    struct Component {
        std::int64_t pixelCount = 0;
        glm::ivec2 minimum{0};    // smallest column and row
        glm::ivec2 maximum{0};    // largest column and row, inclusive
        bool isSupported = false; // one of its cells is set in the support bitmap

        bool operator==(const Component&) const = default;

        double area(float resolution) const { return double(pixelCount) * double(resolution) * double(resolution); }
        // Outer edges of the extreme cells in mm: lower and upper corner.
        std::pair<glm::vec2, glm::vec2> rect(glm::vec2 origin, float resolution) const;
    };

    LayerBitmap() = default;
    // All cells clear.
    explicit LayerBitmap(const LayerGrid& grid);
    // Paints, in order, every non-travel segment whose kind passes the predicate, at its own width.
    template <typename KindPredicate>
    LayerBitmap(std::span<const Segment> segments, const LayerGrid& grid, KindPredicate including) : LayerBitmap(grid)
    {
        for (const auto& segment : segments) {
            if (segment.kind != SegmentKind::travel && including(segment.kind)) {
                paint(segment);
            }
        }
    }

    bool operator==(const LayerBitmap&) const = default;

    const LayerGrid& grid() const { return grid_; }
    std::span<const std::uint64_t> words() const { return words_; }

    // Sets the cells whose centres lie in the square-capped stroke from → to; non-finite
    // ends paint nothing, an unusable width falls back to 0.45 mm (never below one cell).
    void paint(glm::vec2 from, glm::vec2 to, float width);
    // Paints the xy projection of a segment at its own line width.
    void paint(const Segment& segment)
    {
        paint({segment.from.x, segment.from.y}, {segment.to.x, segment.to.y}, segment.lineWidth);
    }
    // Sets the cells whose centre lies inside a convex quadrilateral (corners in outline order).
    void fillQuad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d);
    // Sets columns [from, to) of a row, clipped to the grid.
    void fillRow(std::int64_t row, std::int64_t from, std::int64_t to);
    // Sets every cell that is set in the other bitmap (of the same grid).
    void unite(const LayerBitmap& other);
    // Becomes the union of two bitmaps of one grid, reusing this bitmap's storage.
    void assignUnion(const LayerBitmap& first, const LayerBitmap& second);

    // False outside the grid.
    bool isSet(std::int64_t x, std::int64_t y) const;
    // Whether the cell under a point (mm) is set; false for a non-finite point.
    bool contains(glm::vec2 point) const;
    // Whether a point (mm) lies on a set cell, its edges included: a point on the border of
    // two cells (within a hundredth of a cell) is on both. False for a non-finite point.
    bool touches(glm::vec2 point) const;

    Runs runs() const;
    // The runs of clear cells (the complement's runs) without building the complement.
    Runs clearRuns() const;
    // Square neighbourhood of side 2r + 1; r < 1 gives a copy.
    LayerBitmap dilated(int radius) const;
    // Every cell flipped (bits beyond the width stay clear).
    LayerBitmap inverted() const;
    // Complement, dilated, complemented; r < 1 gives a copy.
    LayerBitmap eroded(int radius) const;
    // Eroded then dilated by r; r < 1 gives a copy.
    LayerBitmap opened(int radius) const;
    // Cells set here and clear in the other.
    LayerBitmap subtracting(const LayerBitmap& other) const;
    // minuend.subtracting(*this), reusing this bitmap's storage.
    LayerBitmap subtractedFrom(const LayerBitmap& minuend) &&;
    bool intersects(const LayerBitmap& other) const;
    // Cells set here and in the other.
    LayerBitmap intersecting(const LayerBitmap& other) const;
    // The cells of one component, numbered as components() numbers them; empty past the last.
    LayerBitmap componentCells(std::size_t componentIndex) const;
    // Whether every set cell is also set in the other bitmap (of the same grid).
    bool isCoveredBy(const LayerBitmap& other) const;
    // Sets every enclosed background region (8-connected, not touching the border) of at
    // most maximumArea mm²; an infinite or NaN area fills every enclosed region.
    LayerBitmap filledHoles(double maximumArea) const;
    // The 8-connected components in label order (first run in row-major order), each marked
    // supported when one of its cells is set in the support (cells beyond it count as clear).
    std::vector<Component> components(const LayerBitmap* support = nullptr) const;

    std::int64_t pixelCount() const;
    double area() const { return double(pixelCount()) * grid_.cellArea(); }
    bool isEmpty() const;

    // Whether any of the columns [from, to) of a row is set (clipped to the grid).
    bool anySetInRow(std::int64_t row, std::int64_t from, std::int64_t to) const;

private:
    std::uint64_t* rowWords(int y) { return words_.data() + std::size_t(y) * std::size_t(wordsPerRow_); }
    const std::uint64_t* rowWords(int y) const { return words_.data() + std::size_t(y) * std::size_t(wordsPerRow_); }
    void clearBeyondWidth();
    void invertInPlace();
    static LayerBitmap dilatedRuns(const LayerGrid& grid, const Runs& source, int radius);
    Runs collectRuns(bool ofSetCells) const;

    LayerGrid grid_;
    int wordsPerRow_ = 1;
    // Whole-grid word arrays come and go several times per examined layer; the scalable
    // allocator keeps freed large blocks for reuse instead of handing them back to the
    // system and faulting them in again.
#if defined(__SANITIZE_ADDRESS__)
    using Words = std::vector<std::uint64_t>; // sanitizer builds keep every bitmap visible to it
#else
    using Words = std::vector<std::uint64_t, tbb::scalable_allocator<std::uint64_t>>;
#endif
    Words words_ = Words(1, 0);
};

// Union-find over the runs of a bitmap, 8-connected, with labels numbered in row-major
// run order. Roots are always the smallest label of their set.
class RunLabels {
public:
    explicit RunLabels(const LayerBitmap::Runs& runs);
    std::int32_t root(std::int32_t label);
    std::size_t size() const { return parent_.size(); }

private:
    void join(std::int32_t a, std::int32_t b);
    std::vector<std::int32_t> parent_;
};

} // namespace stratavue
