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
    // Time on the clock, for a program that waits without using the processor: past it the program
    // writes the same line and exits with status 1, so that a file manager never waits longer. Six
    // times the processor budget: a busy machine still gets its preview.
    unsigned wallClockSeconds = 60;
    // Address space kept back from the reading for the drawing, beside twice the picture's bytes: Qt
    // does not survive a failed allocation, so the reading must fail first and leave the drawing this.
    std::uint64_t drawingRoomBytes = std::uint64_t(32) << 20;

    bool operator==(const ProcessLimits&) const = default;

    // Lowers the process's soft limits to these values (a lower limit already set is kept), installs
    // the handler of the processor-time and alarm signals and sets the alarm. Builds with
    // AddressSanitizer keep their address space: the sanitizer reserves terabytes of it for itself.
    // Call once, first thing.
    void apply() const;
    // Holds back both signals for the rest of the program: from the moment an output file is begun,
    // it is finished or removed, never left half made. Any thread.
    static void holdTimeLimits();
};

// Address space held back, without memory behind it, until released: what a later step is sure to
// find free under the address-space limit, whatever an earlier one took. One thread.
class AddressSpaceReserve {
public:
    // Holds `bytes` (nothing when the system refuses them: the limit is then tighter than the
    // reserve, and the reading fails before the drawing anyway).
    explicit AddressSpaceReserve(std::uint64_t bytes);
    AddressSpaceReserve(const AddressSpaceReserve&) = delete;
    AddressSpaceReserve& operator=(const AddressSpaceReserve&) = delete;
    ~AddressSpaceReserve();

    // Gives the space back; idempotent.
    void release();

private:
    void* start_ = nullptr;
    std::uint64_t bytes_ = 0;
};

} // namespace stratavue
