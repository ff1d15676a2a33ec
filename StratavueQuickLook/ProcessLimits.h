#pragma once

#include <cstdint>

namespace stratavue {

// The ceilings the thumbnailer puts on itself before it reads anything: file managers start it on
// any download, so a file that escapes the preview's budgets still ends it in bounded time and
// memory, never the caller's session.
struct ProcessLimits {
    // Address space: a failed allocation then ends the preview with an error.
    std::uint64_t addressSpaceBytes = std::uint64_t(512) << 20;
    // Processor time: past it the program writes one line and exits with status 1.
    std::uint64_t processorSeconds = 10;

    bool operator==(const ProcessLimits&) const = default;

    // Lowers the process's soft limits to these values (a lower limit already set is kept) and
    // installs the handler of the processor-time signal. Builds with AddressSanitizer keep their
    // address space: the sanitizer reserves terabytes of it for itself. Call once, first thing.
    void apply() const;
};

} // namespace stratavue
