#include "bench/support/ProcessMemory.h"

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace stratavue::bench {
namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes; 0 when the field is missing.
std::int64_t statusBytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.size() > field.size() && line.starts_with(field) && line[field.size()] == ':') {
            const char* first = line.data() + field.size() + 1;
            const char* last = line.data() + line.size();
            while (first != last && (*first == ' ' || *first == '\t')) {
                ++first;
            }
            std::int64_t kilobytes = 0;
            std::from_chars(first, last, kilobytes);
            return kilobytes * 1024;
        }
    }
    return 0;
}

} // namespace

std::int64_t residentBytes() { return statusBytes("VmRSS"); }

std::int64_t peakResidentBytes() { return statusBytes("VmHWM"); }

void resetPeakResident()
{
    // "5" resets the peak resident size (VmHWM) to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace stratavue::bench
