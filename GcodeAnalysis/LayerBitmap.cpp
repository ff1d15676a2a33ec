/*
 * Rasterises extrusion strokes into a grid of bits and answers shape questions about them with
 * whole-word operations. Strokes become quads, quads become column spans, and fillRow turns the
 * spans into word masks. Connectivity work goes through runs instead of cells: collectRuns scans
 * the words, RunLabels joins touching runs of neighbouring rows, and the component and hole
 * functions total up cells per root label. The whole-word operations count on the spare bits past
 * the grid's width being clear, so code that writes words directly has to keep them clear.
 */
#include "GcodeAnalysis/LayerBitmap.h"

#include "GcodeAnalysis/ClampedCount.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <glm/common.hpp>
#include <limits>

namespace stratavue {

namespace {

// Bits [from, to) of one 64-bit word, 0 ≤ from < to ≤ 64.
std::uint64_t bitSpan(int from, int to)
{
    // Shifting a 64-bit value by 64 is undefined, so a span reaching the word's end takes the
    // all-ones mask. For [2, 5), the upper mask 11111 loses its two lowest bits and leaves 11100.
    const std::uint64_t upper = to >= 64 ? ~0ull : ((1ull << to) - 1);
    return upper & (~0ull << from);
}

// A floating-point cell coordinate clamped before it becomes an integer, so that stray or
// huge coordinates never overflow the conversion.
std::int64_t clampedCell(double value, double low, double high)
{
    return static_cast<std::int64_t>(std::clamp(value, low, high));
}

} // namespace

std::pair<glm::vec2, glm::vec2> LayerBitmap::Component::rect(glm::vec2 origin, float resolution) const
{
    const glm::vec2 lower = origin + glm::vec2(minimum) * resolution;
    // The maximum is the last cell inside the box, so its outer edge lies one cell further on.
    // With origin 0 and 0.2 mm cells, a box covering only column 3 spans 0.6 to 0.8 mm.
    const glm::vec2 upper = origin + glm::vec2(maximum + 1) * resolution;
    return {lower, upper};
}

// A row has at least one word even when the grid has no columns, so the last word of a row can be
// addressed without a check. A negative height counts as zero rows; converted to size_t it would
// ask for a huge array.
LayerBitmap::LayerBitmap(const LayerGrid& grid)
    : grid_(grid), wordsPerRow_(std::max(grid.wordsPerRow(), 1)),
      words_(std::size_t(wordsPerRow_) * std::size_t(std::max(grid.height, 0)), 0)
{}

// Restores the rule that bits past the width are clear after an operation that flips whole words.
void LayerBitmap::clearBeyondWidth()
{
    if (grid_.width <= 0) {
        std::fill(words_.begin(), words_.end(), 0); // a grid without columns has no cells
        return;
    }
    const int tail = grid_.width % 64;
    // A width that is a multiple of 64 has no spare bits, and the mask built below would come out
    // as 0 and wipe the last word. A width of 70 gives a tail of 6, so columns 64 to 69 survive.
    if (tail == 0) {
        return;
    }
    const std::uint64_t mask = (1ull << tail) - 1;
    for (int y = 0; y < grid_.height; ++y) {
        rowWords(y)[wordsPerRow_ - 1] &= mask;
    }
}

void LayerBitmap::paint(glm::vec2 from, glm::vec2 to, float width)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) {
        return;
    }
    const float resolution = grid_.resolution;
    // A width that is not positive, not finite or at least 100 mm is replaced by the default line
    // width. Either way the stroke is at least one cell wide, since a thinner one could slip
    // between cell centres and set nothing.
    const float effective = (width > 0.0f && std::isfinite(width) && width < 100.0f)
                                ? std::max(width, resolution)
                                : std::max(resolution, Segment::defaultLineWidth);
    const float half = effective / 2.0f;
    const glm::vec2 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A move with practically no length has no direction of its own, so it takes the x axis and
    // paints a square dot as wide as the line.
    const glm::vec2 u = length > 0.000001f ? d / length : glm::vec2(1.0f, 0.0f);
    const glm::vec2 n(-u.y, u.x);
    const glm::vec2 hu = half * u;
    const glm::vec2 hn = half * n;
    // Half a width is added past both ends and to both sides, with the corners in outline order as
    // fillQuad needs. A 0.4 mm wide stroke from (0, 0) to (10, 0) covers x from -0.2 to 10.2 and y
    // from -0.2 to 0.2.
    fillQuad(from - hu + hn, to + hu + hn, to + hu - hn, from - hu - hn);
}

void LayerBitmap::fillQuad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d)
{
    // Corners are converted to cell units in double, where row r has its centre at r + 0.5.
    const double inverse = 1.0 / double(grid_.resolution);
    const double ox = grid_.origin.x;
    const double oy = grid_.origin.y;
    const glm::vec2 corners[4] = {a, b, c, d};
    double xs[4];
    double ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = (double(corners[i].x) - ox) * inverse;
        ys[i] = (double(corners[i].y) - oy) * inverse;
    }
    const double minY = std::min({ys[0], ys[1], ys[2], ys[3]});
    const double maxY = std::max({ys[0], ys[1], ys[2], ys[3]});
    if (!std::isfinite(minY) || !std::isfinite(maxY)) {
        return;
    }
    // Rows are limited to the grid before the loop, so a quad reaching far outside costs no more
    // than the grid's height.
    const double lastRowIndex = double(grid_.height - 1);
    const auto firstRow = clampedCell(std::floor(minY), 0.0, lastRowIndex);
    const auto lastRow = clampedCell(std::ceil(maxY), 0.0, lastRowIndex);
    if (lastRow < firstRow) {
        return;
    }
    const double widthLimit = double(grid_.width);
    for (auto row = firstRow; row <= lastRow; ++row) {
        const double scan = double(row) + 0.5;
        double lowX = std::numeric_limits<double>::infinity();
        double highX = -std::numeric_limits<double>::infinity();
        bool crossed = false;
        for (int e = 0; e < 4; ++e) {
            const int f = (e + 1) % 4;
            // An edge counts only when exactly one of its ends is at or below the scan line.
            // Horizontal edges therefore never count, which keeps the division below away from
            // zero, and a corner lying on the line is treated alike by both of its edges.
            if ((ys[e] <= scan) != (ys[f] <= scan)) {
                const double x = xs[e] + (xs[f] - xs[e]) * (scan - ys[e]) / (ys[f] - ys[e]);
                lowX = std::min(lowX, x);
                highX = std::max(highX, x);
                crossed = true;
            }
        }
        if (!crossed || !std::isfinite(lowX) || !std::isfinite(highX)) {
            continue;
        }
        // Picks the columns whose centres lie between the two crossings. Crossings at 2.3 and 5.6
        // give first 2 and last 5, so [2, 6) is filled. Clamping to one column outside either
        // side, not to the edge column, leaves a span wholly off the grid empty after clipping.
        const auto first = clampedCell(std::ceil(lowX - 0.5), -1.0, widthLimit);
        const auto last = clampedCell(std::floor(highX - 0.5), -1.0, widthLimit);
        fillRow(row, first, last + 1);
    }
}

void LayerBitmap::fillRow(std::int64_t row, std::int64_t from, std::int64_t to)
{
    if (row < 0 || row >= grid_.height) {
        return;
    }
    // Clipping to the width here is also what keeps the spare bits of the last word clear.
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, grid_.width);
    if (to <= from) {
        return;
    }
    std::uint64_t* words = rowWords(static_cast<int>(row));
    const auto firstWord = from / 64;
    // Taking the last column, not the exclusive end, keeps a span that stops at a word boundary
    // out of the next word. Columns [60, 130) touch words 0 to 2: bits 60 to 63, the whole of word
    // 1, then bits 0 and 1.
    const auto lastWord = (to - 1) / 64;
    for (auto w = firstWord; w <= lastWord; ++w) {
        const int low = w == firstWord ? static_cast<int>(from % 64) : 0;
        const int high = w == lastWord ? static_cast<int>((to - 1) % 64) + 1 : 64;
        words[w] |= bitSpan(low, high);
    }
}

// Walks the same words and masks as fillRow but stops at the first hit. Rows outside the grid and
// spans that are empty after clipping give false, so a caller may ask about cells this bitmap does
// not have.
bool LayerBitmap::anySetInRow(std::int64_t row, std::int64_t from, std::int64_t to) const
{
    if (row < 0 || row >= grid_.height) {
        return false;
    }
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, grid_.width);
    if (to <= from) {
        return false;
    }
    const std::uint64_t* words = rowWords(static_cast<int>(row));
    const auto firstWord = from / 64;
    const auto lastWord = (to - 1) / 64;
    for (auto w = firstWord; w <= lastWord; ++w) {
        const int low = w == firstWord ? static_cast<int>(from % 64) : 0;
        const int high = w == lastWord ? static_cast<int>((to - 1) % 64) + 1 : 64;
        if (words[w] & bitSpan(low, high)) {
            return true;
        }
    }
    return false;
}

bool LayerBitmap::isSet(std::int64_t x, std::int64_t y) const
{
    if (x < 0 || y < 0 || x >= grid_.width || y >= grid_.height) {
        return false;
    }
    return (rowWords(static_cast<int>(y))[x / 64] >> (x % 64)) & 1u;
}

bool LayerBitmap::contains(glm::vec2 point) const
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return false;
    }
    constexpr double limit = 1'099'511'627'776.0;
    const glm::vec2 cell = (point - grid_.origin) / grid_.resolution;
    // Dividing by the resolution can overflow finite input or turn it into NaN, so the result is
    // checked again before it becomes an integer.
    if (!std::isfinite(cell.x) || !std::isfinite(cell.y)) {
        return false;
    }
    // The clamp bound lies far beyond the range of an int column, so a clamped point still falls
    // outside the grid in isSet.
    const auto x = clampedCell(std::floor(double(cell.x)), -limit, limit);
    const auto y = clampedCell(std::floor(double(cell.y)), -limit, limit);
    return isSet(x, y);
}

bool LayerBitmap::touches(glm::vec2 point) const
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return false;
    }
    constexpr double limit = 1'099'511'627'776.0;
    constexpr double border = 0.01; // cells
    const double cellX = (double(point.x) - double(grid_.origin.x)) / double(grid_.resolution);
    const double cellY = (double(point.y) - double(grid_.origin.y)) / double(grid_.resolution);
    if (!std::isfinite(cellX) || !std::isfinite(cellY)) {
        return false;
    }
    // Looking slightly to both sides finds the neighbour across a nearby border. At 5.995 the
    // floors of 5.985 and 6.005 select columns 5 and 6, while at 5.5 both select column 5. Near a
    // corner the four lookups hit four different cells.
    const auto x0 = clampedCell(std::floor(cellX - border), -limit, limit);
    const auto x1 = clampedCell(std::floor(cellX + border), -limit, limit);
    const auto y0 = clampedCell(std::floor(cellY - border), -limit, limit);
    const auto y1 = clampedCell(std::floor(cellY + border), -limit, limit);
    return isSet(x0, y0) || isSet(x1, y0) || isSet(x0, y1) || isSet(x1, y1);
}

LayerBitmap::Runs LayerBitmap::runs() const { return collectRuns(true); }

LayerBitmap::Runs LayerBitmap::clearRuns() const { return collectRuns(false); }

// Scans each row word by word and carries an open run across word boundaries, so a run is never
// split at a multiple of 64. Clear runs come from the same scan over complemented words.
LayerBitmap::Runs LayerBitmap::collectRuns(bool ofSetCells) const
{
    Runs result;
    result.rowStarts.reserve(std::size_t(grid_.height) + 1);
    result.rowStarts.push_back(0);
    const int tail = grid_.width > 0 ? grid_.width % 64 : 0;
    // Complementing a word turns its spare bits on, and without this mask they would show up as
    // clear cells beyond the right edge.
    const std::uint64_t lastMask = grid_.width <= 0 ? 0 : (tail == 0 ? ~0ull : ((1ull << tail) - 1));
    for (int y = 0; y < grid_.height; ++y) {
        const std::uint64_t* words = rowWords(y);
        bool inRun = false;
        std::int32_t start = 0;
        for (int w = 0; w < wordsPerRow_; ++w) {
            std::uint64_t word = ofSetCells ? words[w] : ~words[w];
            if (w == wordsPerRow_ - 1) {
                word &= lastMask;
            }
            // A word that cannot start or end a run is skipped whole: all clear outside a run, or
            // all set inside one.
            if ((!inRun && word == 0) || (inRun && word == ~0ull)) {
                continue;
            }
            const std::int32_t base = w * 64;
            int position = 0;
            while (position < 64) {
                if (!inRun) {
                    // Shifting drops the bits already handled, and the count of trailing zeros is
                    // then the distance to the next set bit. Nothing left means no further run
                    // starts in this word.
                    const std::uint64_t rest = word >> position;
                    if (rest == 0) {
                        break;
                    }
                    position += std::countr_zero(rest);
                    start = base + position;
                    inRun = true;
                } else {
                    // The same search on the flipped word finds where the run ends. Nothing left
                    // means the run reaches bit 63 and stays open for the next word. A word with
                    // only bits 1 and 2 set yields the run [1, 3).
                    const std::uint64_t rest = (~word) >> position;
                    if (rest == 0) {
                        break;
                    }
                    position += std::countr_zero(rest);
                    result.runs.push_back({start, base + position});
                    inRun = false;
                }
            }
        }
        // A run is still open here only when the width is a multiple of 64 and the last column is
        // set; otherwise the masked last word has already closed it.
        if (inRun) {
            result.runs.push_back({start, grid_.width});
        }
        result.rowStarts.push_back(static_cast<std::int32_t>(result.runs.size()));
    }
    return result;
}

LayerBitmap LayerBitmap::dilated(int radius) const
{
    if (radius < 1) {
        return *this;
    }
    return dilatedRuns(grid_, runs(), radius);
}

LayerBitmap LayerBitmap::dilatedRuns(const LayerGrid& grid_, const Runs& source, int radius)
{
    // Separable square dilation: widen every run of a row by r into one row buffer, then OR
    // that buffer into the 2r + 1 rows around it. The same cells as painting every run
    // widened by r into every row within r, with one bitmap and one row of scratch.
    LayerBitmap result(grid_);
    const int wordsPerRow_ = result.wordsPerRow_;
    // The scratch row has the full grid's width, so its words line up one to one with those of a
    // result row.
    LayerBitmap widened(LayerGrid{grid_.origin, grid_.resolution, grid_.width, 1});
    for (int s = 0; s < grid_.height; ++s) {
        const auto row = source.row(s);
        if (row.empty()) {
            continue;
        }
        // The scratch row is reused, so cells left over from the previous source row would
        // otherwise spread into this row's neighbours.
        std::fill(widened.words_.begin(), widened.words_.end(), 0);
        for (const auto& run : row) {
            // With radius 2, a run [10, 12) in row 5 becomes [8, 14) and is then copied into rows
            // 3 to 7. fillRow clips what passes the left or right edge.
            widened.fillRow(0, std::int64_t(run.start) - radius, std::int64_t(run.end) + radius);
        }
        const std::uint64_t* from = widened.words_.data();
        const int first = std::max(s - radius, 0);
        const int last = std::min(s + radius, grid_.height - 1);
        for (int y = first; y <= last; ++y) {
            std::uint64_t* to = result.rowWords(y);
            for (int w = 0; w < wordsPerRow_; ++w) {
                to[w] |= from[w];
            }
        }
    }
    return result;
}

void LayerBitmap::invertInPlace()
{
    for (auto& word : words_) {
        word = ~word;
    }
    // Flipping also sets the spare bits, which pixelCount, isEmpty and the comparison operator
    // would then take for cells.
    clearBeyondWidth();
}

LayerBitmap LayerBitmap::inverted() const
{
    LayerBitmap result = *this;
    result.invertInPlace();
    return result;
}

// Grows the clear cells and flips the result. Only cells inside the grid can grow, so the area
// outside does not eat into the shape: a fully set bitmap stays fully set.
LayerBitmap LayerBitmap::eroded(int radius) const
{
    if (radius < 1) {
        return *this;
    }
    // The complement's runs are read straight from the words; no complement is built.
    LayerBitmap result = dilatedRuns(grid_, clearRuns(), radius);
    result.invertInPlace();
    return result;
}

// Removes parts too narrow to hold a square of 2r + 1 cells and restores the wider ones. Away from
// the grid's edge, radius 1 makes a strip two cells wide vanish, while a strip three cells wide
// shrinks to one and grows back to three.
LayerBitmap LayerBitmap::opened(int radius) const
{
    if (radius < 1) {
        return *this;
    }
    return eroded(radius).dilated(radius);
}

LayerBitmap LayerBitmap::subtracting(const LayerBitmap& other) const
{
    LayerBitmap result = *this;
    // If the other bitmap is shorter, the words past its end stay as they are, as though it were
    // clear there.
    const std::size_t count = std::min(result.words_.size(), other.words_.size());
    for (std::size_t i = 0; i < count; ++i) {
        result.words_[i] &= ~other.words_[i];
    }
    return result;
}

LayerBitmap LayerBitmap::subtractedFrom(const LayerBitmap& minuend) &&
{
    // Moving the words out is what saves an allocation, and it is why this can be called only on
    // an rvalue: the source bitmap must not be relied on afterwards.
    LayerBitmap result = std::move(*this);
    const std::size_t count = std::min(result.words_.size(), minuend.words_.size());
    for (std::size_t i = 0; i < count; ++i) {
        result.words_[i] = minuend.words_[i] & ~result.words_[i];
    }
    // The result takes the minuend's size. Words this bitmap lacked are copied unchanged, since
    // nothing is subtracted there, and surplus ones are dropped.
    result.words_.resize(minuend.words_.size(), 0);
    for (std::size_t i = count; i < result.words_.size(); ++i) {
        result.words_[i] = minuend.words_[i];
    }
    result.grid_ = minuend.grid_;
    result.wordsPerRow_ = minuend.wordsPerRow_;
    return result;
}

void LayerBitmap::unite(const LayerBitmap& other)
{
    // The size and grid stay this bitmap's own, so any words of the other beyond them are ignored.
    const std::size_t count = std::min(words_.size(), other.words_.size());
    for (std::size_t i = 0; i < count; ++i) {
        words_[i] |= other.words_[i];
    }
}

void LayerBitmap::assignUnion(const LayerBitmap& first, const LayerBitmap& second)
{
    grid_ = first.grid_;
    wordsPerRow_ = first.wordsPerRow_;
    words_.resize(first.words_.size());
    const std::size_t common = std::min(first.words_.size(), second.words_.size());
    for (std::size_t i = 0; i < common; ++i) {
        words_[i] = first.words_[i] | second.words_[i];
    }
    // The reused storage may hold old cells, so words with no counterpart in the second bitmap are
    // overwritten with the first's. Cells of the second beyond the first's size are dropped.
    std::copy(first.words_.begin() + std::ptrdiff_t(common), first.words_.end(),
              words_.begin() + std::ptrdiff_t(common));
}

bool LayerBitmap::isCoveredBy(const LayerBitmap& other) const
{
    const std::size_t common = std::min(words_.size(), other.words_.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (words_[i] & ~other.words_[i]) {
            return false;
        }
    }
    // Words past the other's end have nothing to cover them, so they must be empty. An empty
    // bitmap is covered by any other.
    return std::all_of(words_.begin() + std::ptrdiff_t(common), words_.end(),
                       [](std::uint64_t word) { return word == 0; });
}

LayerBitmap LayerBitmap::intersecting(const LayerBitmap& other) const
{
    LayerBitmap result = *this;
    const std::size_t count = std::min(result.words_.size(), other.words_.size());
    for (std::size_t i = 0; i < count; ++i) {
        result.words_[i] &= other.words_[i];
    }
    // Cells past the other's end count as clear there, so they cannot be in the intersection.
    std::fill(result.words_.begin() + std::ptrdiff_t(count), result.words_.end(), 0);
    return result;
}

// Labels the whole bitmap again on each call, then redraws the runs of one component.
LayerBitmap LayerBitmap::componentCells(std::size_t componentIndex) const
{
    const Runs runs = this->runs();
    RunLabels labels(runs);
    std::vector<std::int32_t> componentOfRoot(labels.size(), -1);
    std::int32_t next = 0;
    LayerBitmap result(grid_);
    for (int y = 0; y < grid_.height; ++y) {
        for (std::int32_t i = runs.rowStarts[std::size_t(y)]; i < runs.rowStarts[std::size_t(y + 1)]; ++i) {
            const auto root = std::size_t(labels.root(i));
            if (componentOfRoot[root] < 0) {
                // Numbers are handed out when a root is first met in row-major order, exactly as
                // components() does. Both must keep the same order, or an index taken from that
                // list would select another component here.
                componentOfRoot[root] = next++;
            }
            if (std::size_t(componentOfRoot[root]) == componentIndex) {
                const auto& run = runs.runs[std::size_t(i)];
                result.fillRow(y, run.start, run.end);
            }
        }
    }
    return result;
}

bool LayerBitmap::intersects(const LayerBitmap& other) const
{
    const std::size_t count = std::min(words_.size(), other.words_.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (words_[i] & other.words_[i]) {
            return true;
        }
    }
    return false;
}

std::int64_t LayerBitmap::pixelCount() const
{
    std::int64_t count = 0;
    for (const auto word : words_) {
        count += std::popcount(word);
    }
    return count;
}

bool LayerBitmap::isEmpty() const
{
    return std::all_of(words_.begin(), words_.end(), [](std::uint64_t word) { return word == 0; });
}

// Each run starts as its own set and is joined with the runs it touches in the row above. Both
// rows are sorted left to right, so one forward sweep per row pair is enough.
RunLabels::RunLabels(const LayerBitmap::Runs& runs) : parent_(runs.runs.size())
{
    for (std::size_t i = 0; i < parent_.size(); ++i) {
        parent_[i] = static_cast<std::int32_t>(i);
    }
    const int rows = static_cast<int>(runs.rowStarts.size()) - 1;
    for (int y = 1; y < rows; ++y) {
        const std::int32_t previousEnd = runs.rowStarts[std::size_t(y)];
        std::int32_t p = runs.rowStarts[std::size_t(y - 1)];
        for (std::int32_t i = runs.rowStarts[std::size_t(y)]; i < runs.rowStarts[std::size_t(y + 1)]; ++i) {
            const auto& current = runs.runs[std::size_t(i)];
            // Ends are exclusive, so the strict comparison keeps diagonal contact: a run [2, 4)
            // above and one starting at 4 touch at a corner. Runs skipped here end too far left
            // for the later runs of this row as well.
            while (p < previousEnd && runs.runs[std::size_t(p)].end < current.start) {
                ++p;
            }
            // The inner index moves on its own while p stays, because a long run above may also
            // touch the next run of this row.
            for (std::int32_t k = p; k < previousEnd && runs.runs[std::size_t(k)].start <= current.end; ++k) {
                join(i, k);
            }
        }
    }
}

std::int32_t RunLabels::root(std::int32_t label)
{
    std::int32_t top = label;
    while (parent_[std::size_t(top)] != top) {
        top = parent_[std::size_t(top)];
    }
    // Points the labels passed on the way straight at the root, so later lookups are short. In the
    // chain 5 to 3 to 1, label 5 ends up pointing at 1.
    while (parent_[std::size_t(label)] != top) {
        const std::int32_t next = parent_[std::size_t(label)];
        parent_[std::size_t(label)] = top;
        label = next;
    }
    return top;
}

void RunLabels::join(std::int32_t a, std::int32_t b)
{
    const std::int32_t ra = root(a);
    const std::int32_t rb = root(b);
    if (ra == rb) {
        return;
    }
    // The larger root goes under the smaller, so parents never exceed their children, no cycle can
    // form, and a root is the first run of its set.
    if (ra < rb) {
        parent_[std::size_t(rb)] = ra;
    } else {
        parent_[std::size_t(ra)] = rb;
    }
}

// Measures the clear regions in a first pass and fills in a second, because a region's size and
// contact with the edge are known only after all its rows are seen. Diagonal contact joins clear
// cells too, so a hole that meets the outside at a corner is not enclosed.
LayerBitmap LayerBitmap::filledHoles(double maximumArea) const
{
    const Runs runs = clearRuns();
    RunLabels labels(runs);
    std::vector<std::int64_t> counts(labels.size(), 0);
    std::vector<std::uint8_t> touchesBorder(labels.size(), 0);
    for (int y = 0; y < grid_.height; ++y) {
        for (std::int32_t i = runs.rowStarts[std::size_t(y)]; i < runs.rowStarts[std::size_t(y + 1)]; ++i) {
            const auto& run = runs.runs[std::size_t(i)];
            const auto root = std::size_t(labels.root(i));
            counts[root] += run.end - run.start;
            if (y == 0 || y == grid_.height - 1 || run.start == 0 || run.end == grid_.width) {
                touchesBorder[root] = 1;
            }
        }
    }
    // The area limit is compared as a number of cells: 1 mm² over cells of 0.04 mm² is a quotient
    // of 25. A limit that is not finite becomes the largest count, so size no longer excludes a
    // region.
    const std::int64_t limit = std::isfinite(maximumArea) ? clampedCount(maximumArea / grid_.cellArea(),
                                                                         std::numeric_limits<std::int64_t>::max(), 0)
                                                          : std::numeric_limits<std::int64_t>::max();
    LayerBitmap result = *this;
    for (int y = 0; y < grid_.height; ++y) {
        for (std::int32_t i = runs.rowStarts[std::size_t(y)]; i < runs.rowStarts[std::size_t(y + 1)]; ++i) {
            const auto root = std::size_t(labels.root(i));
            if (!touchesBorder[root] && counts[root] <= limit) {
                const auto& run = runs.runs[std::size_t(i)];
                result.fillRow(y, run.start, run.end);
            }
        }
    }
    return result;
}

std::vector<LayerBitmap::Component> LayerBitmap::components(const LayerBitmap* support) const
{
    const Runs runs = this->runs();
    RunLabels labels(runs);
    // Components are numbered by their root label, so they come in label order.
    std::vector<std::int32_t> componentOfRoot(labels.size(), -1);
    std::vector<Component> result;
    for (int y = 0; y < grid_.height; ++y) {
        for (std::int32_t i = runs.rowStarts[std::size_t(y)]; i < runs.rowStarts[std::size_t(y + 1)]; ++i) {
            const auto& run = runs.runs[std::size_t(i)];
            const auto root = std::size_t(labels.root(i));
            if (componentOfRoot[root] < 0) {
                componentOfRoot[root] = static_cast<std::int32_t>(result.size());
                // The count starts at 0 because the lines below add this first run like the
                // others. Runs [2, 5) in row 0 and [5, 7) in row 1 meet diagonally and give one
                // component of 5 cells, from (2, 0) to (6, 1).
                result.push_back(Component{0, glm::ivec2(run.start, y), glm::ivec2(run.end - 1, y), false});
            }
            auto& component = result[std::size_t(componentOfRoot[root])];
            component.pixelCount += run.end - run.start;
            component.minimum = glm::min(component.minimum, glm::ivec2(run.start, y));
            component.maximum = glm::max(component.maximum, glm::ivec2(run.end - 1, y));
            // Support is looked up only in the same row and columns, so a support cell that is
            // merely diagonal to the component does not count. One hit settles it, and a null
            // support leaves the flag false.
            if (!component.isSupported && support != nullptr && support->anySetInRow(y, run.start, run.end)) {
                component.isSupported = true;
            }
        }
    }
    return result;
}

} // namespace stratavue
