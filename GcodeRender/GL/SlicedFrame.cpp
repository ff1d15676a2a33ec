/*
 * Hands out a frame's draw work in batches sized by each stage's measured speed. nextBatch leaves
 * the position alone; pass advances it once the batch is drawn. measured updates the current
 * stage's speed, so it must run before nextStage. There is no speed for done, so budgeted batches,
 * expected and measured need a frame in progress.
 */
#include "GcodeRender/GL/SlicedFrame.h"

#include <algorithm>
#include <limits>

namespace stratavue {

void SlicedFrame::start(Stage first)
{
    for (double& speed : indicesPerSecond_) {
        // The floor keeps repeated starts from shrinking a speed towards zero.
        speed = std::max(speed / 8.0, 1e4);
    }
    startAt(first);
}

void SlicedFrame::startAt(Stage first)
{
    stage_ = first;
    next_ = 0;
    nextIndex_ = 0;
}

void SlicedFrame::nextStage()
{
    if (stage_ != Stage::done) {
        stage_ = static_cast<Stage>(static_cast<int>(stage_) + 1);
    }
    next_ = 0;
    nextIndex_ = 0;
}

std::span<const PreparedItem> SlicedFrame::nextBatch(std::span<const PreparedItem> items, const Budget& budget)
{
    batch_.clear();
    std::size_t wanted = std::numeric_limits<std::size_t>::max();
    if (budget) {
        const double seconds = std::chrono::duration<double>(*budget).count() * 0.5;
        // At 1,000,000 indices a second, a 10 ms budget gives 5,000 indices.
        wanted = static_cast<std::size_t>(std::max(speed() * seconds, 3000.0));
    }
    std::size_t indices = 0;
    std::size_t drawn = nextIndex_;
    for (std::size_t k = next_; k < items.size(); ++k, drawn = 0) {
        PreparedItem piece = items[k];
        piece.count -= static_cast<std::int32_t>(drawn);
        piece.byteOffset += drawn * sizeof(std::uint32_t);
        const auto count = static_cast<std::size_t>(piece.count);
        if (indices + count > wanted) {
            if (batch_.empty()) {
                // Rounding down to whole triangles turns 5,000 into 4,998.
                piece.count = static_cast<std::int32_t>(std::max<std::size_t>(wanted / 3 * 3, 3));
                batch_.push_back(piece);
            }
            break;
        }
        batch_.push_back(piece);
        indices += count;
    }
    return batch_;
}

void SlicedFrame::pass(std::span<const PreparedItem> items, std::size_t indices)
{
    while (indices > 0 && next_ < items.size()) {
        const std::size_t rest = static_cast<std::size_t>(items[next_].count) - nextIndex_;
        // Passing 450 over items of 300 and 600 stops 150 into the second.
        if (indices < rest) {
            nextIndex_ += indices;
            return;
        }
        indices -= rest;
        ++next_;
        nextIndex_ = 0;
    }
}

std::chrono::duration<double> SlicedFrame::expected(std::size_t indices) const
{
    return std::chrono::duration<double>(static_cast<double>(indices) / speed());
}

void SlicedFrame::measured(std::size_t indices, double seconds)
{
    seconds = std::max(seconds, 1e-4);
    double& current = speed();
    // From 1,000,000, a measured 6,000,000 gives 1,500,000, but 200,000 is taken at once.
    current = std::clamp(std::min(static_cast<double>(indices) / seconds, current * 1.5), 1e4, 1e10);
}

} // namespace stratavue
