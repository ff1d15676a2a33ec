#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace stratavue {

class PrintJobScene;

// How many threads draw a timelapse's frames side by side. Each has a context of its own, which holds its
// own copy of the scene's vertices and indices (in the process's memory on a software renderer), so that
// the number is bounded by memory as well as by cores.
struct TimelapseDrawers {
    std::size_t wanted = 1;                      // the most, from the cores
    std::uint64_t sceneBytes = 0;                // one context's copy of the scene
    std::optional<std::uint64_t> availableBytes; // what the system can still give; none when unknown

    // The wanted number where memory is unknown; otherwise as many, at least one, as leave the copies
    // beyond the first within a quarter of the available memory.
    std::size_t count() const;

    bool operator==(const TimelapseDrawers&) const = default;
};

// The bytes a renderer uploads to draw every layer of the scene: their vertices and indices.
std::uint64_t uploadedBytes(const PrintJobScene& scene);

// The memory the system can still give without swapping (MemAvailable where /proc/meminfo says it); none
// where it cannot be read.
std::optional<std::uint64_t> availableMemoryBytes();

} // namespace stratavue
