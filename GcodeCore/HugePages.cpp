#include "GcodeCore/HugePages.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace stratavue {

void adviseHugePages(const void* address, std::size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    if (address == nullptr || bytes < 2 * hugePage) {
        return;
    }
    const auto begin = (reinterpret_cast<std::uintptr_t>(address) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(address) + bytes) & ~(hugePage - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)address;
    (void)bytes;
#endif
}

} // namespace stratavue
