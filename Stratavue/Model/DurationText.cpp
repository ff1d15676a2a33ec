#include "Stratavue/Model/DurationText.h"

#include "Stratavue/Model/AppStrings.h"

#include <cmath>
#include <cstdint>

namespace stratavue {

QString formattedDuration(Seconds duration)
{
    const double seconds = duration.count();
    // Whole seconds; negative and not-a-number count as 0, beyond 64 bits is clamped.
    const std::int64_t whole =
        seconds > 0.0 ? (seconds < 9.0e18 ? static_cast<std::int64_t>(seconds) : INT64_C(9000000000000000000)) : 0;
    if (whole >= 3600) {
        const std::int64_t minutes = (whole % 3600) / 60;
        return AppStrings::durationHoursMinutes(whole / 3600,
                                                QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')));
    }
    return AppStrings::durationMinutes(whole / 60);
}

QString formattedDuration(const PrintDuration& duration)
{
    if (duration.total)
        return formattedDuration(*duration.total);
    return duration.failed ? AppStrings::durationUnavailable() : AppStrings::durationComputing();
}

QString durationSourceText(PrintDuration::Source source)
{
    return source == PrintDuration::Source::slicer ? AppStrings::durationFromSlicer()
                                                   : AppStrings::durationFromStratavue();
}

} // namespace stratavue
