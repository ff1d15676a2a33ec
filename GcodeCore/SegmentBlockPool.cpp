#include "GcodeCore/SegmentBlockPool.h"

#include "GcodeCore/HugePages.h"

#include <algorithm>

namespace stratavue {

SegmentBlockPool::~SegmentBlockPool()
{
    for (const Block& block : kept_) {
        freeAligned(block.address);
    }
}

const std::shared_ptr<SegmentBlockPool>& SegmentBlockPool::shared()
{
    // Blocks hold the pool they return to, so it outlives every job, static ones included.
    static const auto pool = std::make_shared<SegmentBlockPool>();
    return pool;
}

SegmentBlockPool::Block SegmentBlockPool::take(std::size_t bytes)
{
    const std::lock_guard lock(mutex_);
    // Of the blocks of one size the last given back, the likeliest to be still resident.
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->bytes >= bytes && it->bytes / 2 <= bytes && (best == kept_.end() || it->bytes <= best->bytes)) {
            best = it;
        }
    }
    if (best == kept_.end()) {
        return {};
    }
    const Block block = *best;
    kept_.erase(best);
    keptBytes_ -= block.bytes;
    return block;
}

void SegmentBlockPool::give(Block block)
{
    if (block.address == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (keptBytes_ + block.bytes <= keptLimit_) {
            freePagesLazily(block.address, static_cast<std::byte*>(block.address) + block.bytes);
            kept_.push_back(block);
            keptBytes_ += block.bytes;
            return;
        }
    }
    freeAligned(block.address);
}

std::size_t SegmentBlockPool::keptBytes() const
{
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

} // namespace stratavue
