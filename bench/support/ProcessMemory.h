#pragma once

#include <cstdint>

// Memory of this process as Linux counts it, in bytes; each benchmark converts to the unit its
// counters report.
namespace stratavue::bench {

// Resident size now.
std::int64_t residentBytes();

// Largest resident size since the process started or since the last resetPeakResident().
std::int64_t peakResidentBytes();

// Starts the peak over from the current resident size, so that the next peakResidentBytes() is the
// peak of what runs from here on.
void resetPeakResident();

} // namespace stratavue::bench
