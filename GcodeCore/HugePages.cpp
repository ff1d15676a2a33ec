/*
 * Wraps page-level memory calls: aligned heap blocks, and madvise hints that ask for huge pages,
 * fault pages in or give them back. Ranges for huge pages and for release are first shrunk inward
 * to whole pages, so data sharing an edge page is left alone. Outside Linux the hints do nothing.
 */
#include "GcodeCore/HugePages.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace stratavue {

void adviseHugePages(const void* address, std::size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t hugePage = hugePageBytes;
    if (address == nullptr || bytes < hugePage) {
        return;
    }
    // Masking works because the size is a power of two. A 3 MiB buffer at address 1 MiB gives
    // begin 2 MiB and end 4 MiB, so one huge page is advised.
    const auto begin = (reinterpret_cast<std::uintptr_t>(address) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(address) + bytes) & ~(hugePage - 1);
    // A buffer of 2 MiB or more may still hold no whole aligned huge page: 2 MiB at address 1 MiB
    // gives begin and end both 2 MiB.
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)address;
    (void)bytes;
#endif
}

std::size_t pageBytes()
{
#ifdef __linux__
    return std::size_t(::sysconf(_SC_PAGESIZE));
#else
    return 4096;
#endif
}

void* allocateAligned(std::size_t alignment, std::size_t bytes)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

void freeAligned(void* address) { std::free(address); }

void releasePages(const void* first, const void* last)
{
#ifdef __linux__
    const std::uintptr_t page = pageBytes();
    // Rounds inward because MADV_DONTNEED drops the contents of each page it covers. With
    // 4096-byte pages, [100, 9000) becomes [4096, 8192).
    const auto from = (reinterpret_cast<std::uintptr_t>(first) + page - 1) / page * page;
    const auto to = reinterpret_cast<std::uintptr_t>(last) / page * page;
    if (to > from) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
#else
    (void)first;
    (void)last;
#endif
}

void prefaultPages(void* address, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Faults the pages in without changing what they hold; an older kernel refuses it, which is no fault.
    if (address != nullptr && bytes > 0) {
        (void)::madvise(address, bytes, MADV_POPULATE_WRITE);
    }
#else
    (void)address;
    (void)bytes;
#endif
}

void freePagesLazily(const void* first, const void* last)
{
#if defined(__linux__) && defined(MADV_FREE)
    const std::uintptr_t page = pageBytes();
    const auto from = (reinterpret_cast<std::uintptr_t>(first) + page - 1) / page * page;
    const auto to = reinterpret_cast<std::uintptr_t>(last) / page * page;
    if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_FREE) != 0) {
        releasePages(first, last);
    }
#else
    releasePages(first, last);
#endif
}

} // namespace stratavue
