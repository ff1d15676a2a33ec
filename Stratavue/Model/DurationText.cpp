/*
 * Turns a print duration and its source into the texts shown, with all wording taken from
 * AppStrings. The PrintDuration form hands a known time to the Seconds form.
 */
#include "Stratavue/Model/DurationText.h"

#include "Stratavue/Model/AppStrings.h"

#include <cmath>
#include <cstdint>

namespace stratavue {

QString formattedDuration(Seconds duration)
{
    const double seconds = duration.count();
    // Negative and not-a-number count as 0; beyond 64 bits is clamped.
    if (!(seconds > 0.0)) {
        return AppStrings::durationMinutes(0);
    }
    // Tested before rounding, so 59 s is not shown as a full minute.
    if (seconds < 60.0) {
        return AppStrings::durationUnderAMinute();
    }
    // The nearest minute: 3,775 s is an hour and 3 minutes, not 2.
    const std::int64_t minutes = seconds < 9.0e18 ? std::llround(seconds / 60.0) : INT64_C(9000000000000000000) / 60;
    // Rounding comes before the split, so the minutes part stays within 0 to 59: 7,170 s is 119.5
    // minutes, rounded to 120 and shown as 2 hours 00.
    if (minutes >= 60) {
        return AppStrings::durationHoursMinutes(minutes / 60,
                                                QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')));
    }
    return AppStrings::durationMinutes(minutes);
}

QString formattedDuration(const PrintDuration& duration)
{
    // A known time wins even when failed is set.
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
