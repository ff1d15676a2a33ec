/*
 * Checks the French text shown for a print's duration: how seconds become hours and minutes, and
 * what is said while the duration is being computed, when it failed and where it came from.
 */
#include "Stratavue/Model/DurationText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stratavue;

TEST(DurationText, HoursAndMinutesToTheNearestMinute)
{
    struct Case {
        const char* name;
        double seconds;
        const char* text;
    };
    // From 60 s up, the value is rounded to whole minutes, halves up, before it is split into
    // hours: 3599 s is 59.98 min, so 60, shown as 1 h 00. Positive values under 60 s get a phrase
    // of their own, even 59.9.
    const Case cases[] = {
        {"nothing", 0.0, "0 min"},
        {"negative", -125.0, "0 min"},
        {"not a number", std::nan(""), "0 min"},
        {"a few seconds", 26.0, "moins d’une minute"},
        {"just under a minute", 59.9, "moins d’une minute"},
        {"one minute", 60.0, "1 min"},
        {"a half minute rounds up", 90.0, "2 min"},
        {"under a half minute rounds down", 89.0, "1 min"},
        {"39 min 38 s is nearer 40 min", 2378.0, "40 min"},
        {"the last seconds before an hour round to it", 3599.0, "1 h 00"},
        {"one hour", 3600.0, "1 h 00"},
        {"1 h 02 min 55 s is nearer 1 h 03", 3775.0, "1 h 03"},
        {"seconds past the minute round", 2 * 3600.0 + 5 * 60.0 + 59.0, "2 h 06"},
        {"hundred hours, never days", 100 * 3600.0, "100 h 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formattedDuration(Seconds(c.seconds)), QString::fromUtf8(c.text));
    }
}

TEST(DurationText, AShownDurationSaysWhileItIsComputedAndWhereItComesFrom)
{
    // Without a total and without a failure, a duration counts as still being computed.
    PrintDuration duration;
    EXPECT_EQ(formattedDuration(duration), QString::fromUtf8("calcul de la durée…"));
    duration.failed = true;
    EXPECT_EQ(formattedDuration(duration), QString::fromUtf8("durée inconnue"));
    // Replaces the whole value, which also clears failed. 678 s is 11.3 min, shown as 11.
    duration = {.source = PrintDuration::Source::computed, .total = Seconds{678.0}};
    EXPECT_EQ(formattedDuration(duration), QString::fromUtf8("11 min"));
    EXPECT_EQ(durationSourceText(PrintDuration::Source::computed), QString::fromUtf8("calculée par Stratavue"));
    EXPECT_EQ(durationSourceText(PrintDuration::Source::slicer), QString::fromUtf8("estimée par le trancheur"));
}
