#include "Stratavue/Model/DurationText.h"

#include <gtest/gtest.h>

using namespace stratavue;

TEST(DurationText, HoursAndMinutesWithoutSeconds)
{
    struct Case {
        const char* name;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {"nothing", 0.0, "0 min"},
        {"under a minute", 59.0, "0 min"},
        {"negative", -125.0, "0 min"},
        {"the last minute before an hour", 3599.0, "59 min"},
        {"a fraction of a second never rounds up", 3599.9, "59 min"},
        {"one hour", 3600.0, "1 h 00"},
        {"seconds past the minute are dropped", 2 * 3600.0 + 5 * 60.0 + 59.0, "2 h 05"},
        {"hundred hours, never days", 100 * 3600.0, "100 h 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formattedDuration(Seconds(c.seconds)), QString::fromUtf8(c.text));
    }
}

TEST(DurationText, AShownDurationSaysWhileItIsComputedAndWhereItComesFrom)
{
    PrintDuration duration;
    EXPECT_EQ(formattedDuration(duration), QString::fromUtf8("calcul de la durée…"));
    duration.failed = true;
    EXPECT_EQ(formattedDuration(duration), QString::fromUtf8("durée inconnue"));
    duration = {.source = PrintDuration::Source::computed, .total = Seconds{678.0}};
    EXPECT_EQ(formattedDuration(duration), QString::fromUtf8("11 min"));
    EXPECT_EQ(durationSourceText(PrintDuration::Source::computed), QString::fromUtf8("calculée par Stratavue"));
    EXPECT_EQ(durationSourceText(PrintDuration::Source::slicer), QString::fromUtf8("estimée par le trancheur"));
}
