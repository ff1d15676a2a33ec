#pragma once

// How much resident memory a piece of work adds to the test process at its peak, from the
// kernel's high-water mark: every allocation counts, the XML parser's and zlib's included.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace stratavue::testing {

// A "Vm…:" line of /proc/self/status in bytes, if present.
inline std::optional<std::int64_t> processStatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stoll(line.substr(field.size() + 1)) * 1024; // the kernel writes kB
        }
    }
    return std::nullopt;
}

// The peak resident growth while `work` runs; none when the kernel cannot reset its mark.
template <typename Work>
std::optional<std::int64_t> residentPeakGrowth(Work&& work)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // sets the high-water mark to the current resident size
        if (!reset.flush()) {
            return std::nullopt;
        }
    }
    const auto before = processStatusBytes("VmRSS");
    work();
    const auto peak = processStatusBytes("VmHWM");
    if (!before || !peak) {
        return std::nullopt;
    }
    return *peak - *before;
}

} // namespace stratavue::testing
