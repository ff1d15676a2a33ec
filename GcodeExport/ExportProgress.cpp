/*
 * Turns an export's stage into a fraction of the whole.
 */
#include "GcodeExport/ExportProgress.h"

namespace stratavue {

std::optional<double> ExportProgress::fraction() const
{
    switch (stage) {
    case Stage::preparing:
        return 0.0;
    case Stage::rendering:
        // With no frames to divide by, the fraction is unknown rather than 0.
        if (total < 1)
            return std::nullopt;
        return static_cast<double>(frame) / static_cast<double>(total);
    case Stage::finishing:
        return 0.98;
    case Stage::finished:
        return 1.0;
    }
    return std::nullopt;
}

} // namespace stratavue
