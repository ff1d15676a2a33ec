#pragma once

#include <cstddef>

// The memory calls that depend on the operating system live here (and in MappedFile), so a
// port has two files to change.
namespace stratavue {

// Asks the kernel to back a large, not yet touched buffer with huge pages, so that filling
// it costs a few page faults instead of one per 4 KiB. A hint only; does nothing elsewhere.
void adviseHugePages(const void* address, std::size_t bytes);

// The size of a memory page.
std::size_t pageBytes();

// The size of a huge page where the system has them (2 MiB on x86-64 Linux).
inline constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

// Heap memory on a `alignment` boundary (a power of two, at least a page); nullptr when the
// system has none to give. Freed with freeAligned.
void* allocateAligned(std::size_t alignment, std::size_t bytes);
void freeAligned(void* address);

// Gives the whole pages inside [first, last) back to the system; they read as zeros after.
void releasePages(const void* first, const void* last);

// Has the system supply every page of [address, address + bytes) for writing now, as a write to
// each would; a hint only where it cannot.
void prefaultPages(void* address, std::size_t bytes);

// Lets the system take the whole pages inside [first, last) when it runs short of memory; until it
// does, they stay and cost nothing to write again. They read as zeros or as before, so only memory
// written before it is read again may be given so. Gives them back at once where the system cannot
// free lazily.
void freePagesLazily(const void* first, const void* last);

} // namespace stratavue
