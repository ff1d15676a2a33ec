/*
 * Stores segment risk levels as two parallel arrays sorted by key, built once by the constructor
 * and then only read. Lookups use binary search, and changes go through a new table, so copies
 * sharing the old one are unaffected.
 */
#include "GcodeRender/RiskOverlay.h"

#include <algorithm>
#include <utility>

namespace stratavue {

RiskOverlay::RiskOverlay(std::vector<Entry> entries)
{
    // Zero levels go first, so an overlay of nothing but zeros has no table and equals a default
    // one.
    std::erase_if(entries, [](const Entry& entry) { return entry.level == 0; });
    if (entries.empty()) {
        return;
    }
    // By key, the highest level first, so that the first of each key is the one kept.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.level > b.level; });
    auto table = std::make_shared<Table>();
    table->keys.reserve(entries.size());
    table->levels.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (table->keys.empty() || table->keys.back() != entry.key) {
            table->keys.push_back(entry.key);
            table->levels.push_back(entry.level);
        }
    }
    table->keys.shrink_to_fit();
    table->levels.shrink_to_fit();
    table_ = std::move(table);
}

void RiskOverlay::raise(std::int32_t layer, std::int32_t segment, std::uint8_t newLevel)
{
    // A duplicate key is fine here: the constructor keeps the higher level, so a lower one changes
    // nothing.
    std::vector<Entry> all = entries();
    all.push_back(Entry{key(layer, segment), newLevel});
    *this = RiskOverlay(std::move(all));
}

std::uint8_t RiskOverlay::level(std::int32_t layer, std::int32_t segment) const { return level(key(layer, segment)); }

std::uint8_t RiskOverlay::level(std::int64_t segmentKey) const
{
    if (!table_) {
        return 0;
    }
    const auto& keys = table_->keys;
    const auto found = std::lower_bound(keys.begin(), keys.end(), segmentKey);
    // lower_bound gives the first key not below the wanted one, which may be a different segment.
    if (found == keys.end() || *found != segmentKey) {
        return 0;
    }
    return table_->levels[std::size_t(found - keys.begin())];
}

std::vector<RiskOverlay::Entry> RiskOverlay::entries() const
{
    std::vector<Entry> all;
    all.reserve(size());
    // Without a table size() is 0, so table_ is never dereferenced.
    for (std::size_t i = 0; i < size(); ++i) {
        all.push_back(Entry{table_->keys[i], table_->levels[i]});
    }
    return all;
}

bool RiskOverlay::operator==(const RiskOverlay& other) const
{
    if (table_ == other.table_) {
        return true;
    }
    if (size() != other.size()) {
        return false;
    }
    return table_->levels == other.table_->levels && table_->keys == other.table_->keys;
}

} // namespace stratavue

std::size_t std::hash<stratavue::RiskOverlay>::operator()(const stratavue::RiskOverlay& overlay) const noexcept
{
    // Addition makes the order of entries irrelevant; the shift folds high bits, where the level
    // sits, into the low ones.
    std::size_t sum = overlay.size();
    for (const auto& [key, level] : overlay.entries()) {
        const std::uint64_t entry = std::uint64_t(key) * 0x9e3779b97f4a7c15ull ^ (std::uint64_t(level) << 56);
        sum += std::size_t(entry ^ (entry >> 29));
    }
    return sum;
}
