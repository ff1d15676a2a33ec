#pragma once

#include <cstddef>

namespace stratavue {

// Asks the kernel to back a large, not yet touched buffer with huge pages, so that filling
// it costs a few page faults instead of one per 4 KiB. A hint only; does nothing elsewhere.
void adviseHugePages(const void* address, std::size_t bytes);

} // namespace stratavue
