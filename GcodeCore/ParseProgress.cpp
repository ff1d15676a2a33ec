/*
 * Derives a progress fraction from whichever alternative the element's variant holds.
 */
#include "GcodeCore/ParseProgress.h"

namespace stratavue {

std::optional<double> ParseProgress::fractionCompleted() const
{
    if (const auto* reading = std::get_if<Reading>(&value)) {
        // Keeps a zero total out of the division: 50 of 200 bytes gives 0.25, 0 of 0 gives none.
        if (reading->totalBytes >= 1) {
            return double(reading->bytesRead) / double(reading->totalBytes);
        }
        return std::nullopt;
    }
    if (std::holds_alternative<Finished>(value)) {
        return 1.0;
    }
    return std::nullopt;
}

} // namespace stratavue
