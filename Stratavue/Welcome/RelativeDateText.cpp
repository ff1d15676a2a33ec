/*
 * Words the distance between two instants, such as a file's date and now, using only the largest
 * unit that isn't zero. relativeDateText() orders the two instants so that elapsedBetween() counts
 * forwards, then picks a special wording or a counted amount placed in a past or future phrase.
 */
#include "Stratavue/Welcome/RelativeDateText.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include <algorithm>
#include <cstdint>

namespace stratavue {

namespace {

// The elapsed time between two instants, split into calendar units from the largest down.
struct Elapsed {
    // Each field holds only what the larger ones leave over: days run to 6, hours to 23, minutes
    // and seconds to 59.
    std::int64_t years = 0;
    std::int64_t months = 0;
    std::int64_t weeks = 0;
    std::int64_t days = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
};

// Expects `from` not to be after `to`. Years and months are guessed from the calendar fields, then
// lowered while they overshoot. From 20 November 2023 to 5 March 2025 the guess of 2 years drops
// to 1, then 4 months drop to 3, reaching 20 February; the remaining 13 days give 1 week and 6
// days.
Elapsed elapsedBetween(const QDateTime& from, const QDateTime& to)
{
    Elapsed elapsed;
    int years = to.date().year() - from.date().year();
    while (years > 0 && from.addYears(years) > to)
        --years;
    const QDateTime afterYears = from.addYears(years);
    int months = (to.date().year() - afterYears.date().year()) * 12 + to.date().month() - afterYears.date().month();
    while (months > 0 && afterYears.addMonths(months) > to)
        --months;
    const QDateTime afterMonths = afterYears.addMonths(months);
    std::int64_t rest = std::max<std::int64_t>(afterMonths.secsTo(to), 0);
    elapsed.years = std::max(years, 0);
    elapsed.months = std::max(months, 0);
    elapsed.weeks = rest / (7 * 86400);
    rest %= 7 * 86400;
    // Days are full spans of 86400 seconds, not changes of date: 20 hours ago stays in hours even
    // across midnight.
    elapsed.days = rest / 86400;
    rest %= 86400;
    elapsed.hours = rest / 3600;
    rest %= 3600;
    elapsed.minutes = rest / 60;
    elapsed.seconds = rest % 60;
    return elapsed;
}

QString amount(std::int64_t count, QStringView one, QStringView several)
{
    return AppStrings::text(count == 1 ? one : several, {count});
}

} // namespace

QString relativeDateText(const QDateTime& date, const QDateTime& now)
{
    // Equal instants count as past and fall through to the wording for now, as does any gap under
    // a second.
    const bool past = date <= now;
    const Elapsed e = past ? elapsedBetween(date, now) : elapsedBetween(now, date);
    const auto around = [past](const QString& text) {
        return past ? AppStrings::relativePast(text) : AppStrings::relativeFuture(text);
    };
    if (e.years > 0) {
        if (e.years == 1)
            return past ? AppStrings::relativeLastYear() : AppStrings::relativeNextYear();
        return around(amount(e.years, u"relativeYear", u"relativeYears"));
    }
    if (e.months > 0) {
        if (e.months == 1)
            return past ? AppStrings::relativeLastMonth() : AppStrings::relativeNextMonth();
        // A single month was answered just above, so both forms can use the plural key.
        return around(amount(e.months, u"relativeMonths", u"relativeMonths"));
    }
    if (e.weeks > 0) {
        if (e.weeks == 1)
            return past ? AppStrings::relativeLastWeek() : AppStrings::relativeNextWeek();
        return around(amount(e.weeks, u"relativeWeek", u"relativeWeeks"));
    }
    if (e.days == 1)
        return past ? AppStrings::relativeYesterday() : AppStrings::relativeTomorrow();
    if (e.days == 2)
        return past ? AppStrings::relativeDayBeforeYesterday() : AppStrings::relativeDayAfterTomorrow();
    if (e.days > 0)
        return around(amount(e.days, u"relativeDay", u"relativeDays"));
    if (e.hours > 0)
        return around(amount(e.hours, u"relativeHour", u"relativeHours"));
    if (e.minutes > 0)
        return around(amount(e.minutes, u"relativeMinute", u"relativeMinutes"));
    if (e.seconds > 0)
        return around(amount(e.seconds, u"relativeSecond", u"relativeSeconds"));
    return AppStrings::relativeNow();
}

} // namespace stratavue
