/*
 * Checks the French wording that relativeDateText gives a date seen from a reference instant. One
 * table pairs dates on both sides of a fixed now with the exact text expected, from seconds up to
 * years, and a second test compares dates held at different offsets from UTC. Both tests pass now
 * themselves, so the results don't depend on the machine's clock.
 */
#include "Stratavue/Welcome/RelativeDateText.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

TEST(RelativeDateText, NamesTheLargestUnitInFrench)
{
    // At 14:30, fourteen hours back is 00:30 on the same day and still reads in hours, while 36
    // hours back is 02:30 on 14 March and reads as yesterday.
    const QDateTime now(QDate(2026, 3, 15), QTime(14, 30, 0), Qt::UTC);
    struct Case {
        const char* name;
        QDateTime date;
        const char* expected;
    };
    // Units are cut off, not rounded: 5 * 60 + 59 is 359 seconds, and still 5 minutes. 31 January
    // is 43 days before now but one whole calendar month.
    const Case cases[]{
        {"same instant", now, "maintenant"},
        {"one second", now.addSecs(-1), "il y a 1 seconde"},
        {"seconds", now.addSecs(-42), "il y a 42 secondes"},
        {"one minute", now.addSecs(-60), "il y a 1 minute"},
        {"minutes", now.addSecs(-5 * 60 - 59), "il y a 5 minutes"},
        {"one hour", now.addSecs(-3600), "il y a 1 heure"},
        {"hours, still today", now.addSecs(-14 * 3600), "il y a 14 heures"},
        {"a day", now.addDays(-1), "hier"},
        {"a day and a half", now.addSecs(-36 * 3600), "hier"},
        {"two days", now.addDays(-2), "avant-hier"},
        {"three days", now.addDays(-3), "il y a 3 jours"},
        {"six days", now.addDays(-6), "il y a 6 jours"},
        {"a week", now.addDays(-7), "la semaine dernière"},
        {"ten days count as a week", now.addDays(-10), "la semaine dernière"},
        {"two weeks", now.addDays(-15), "il y a 2 semaines"},
        {"a month", now.addMonths(-1), "le mois dernier"},
        {"months are calendar months", QDateTime(QDate(2026, 1, 31), QTime(14, 30), Qt::UTC), "le mois dernier"},
        {"months", now.addMonths(-3), "il y a 3 mois"},
        {"eleven months", now.addMonths(-11).addDays(-20), "il y a 11 mois"},
        {"a year", now.addYears(-1), "l’année dernière"},
        {"years", now.addYears(-5).addMonths(-2), "il y a 5 ans"},
        {"in a few hours", now.addSecs(3 * 3600), "dans 3 heures"},
        {"tomorrow", now.addDays(1), "demain"},
        {"in two days", now.addDays(2), "après-demain"},
        {"in four days", now.addDays(4), "dans 4 jours"},
        {"next week", now.addDays(8), "la semaine prochaine"},
        {"next month", now.addMonths(1), "le mois prochain"},
        {"next year", now.addYears(1), "l’année prochaine"},
        {"in years", now.addYears(2), "dans 2 ans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relativeDateText(c.date, now), q(c.expected));
    }
}

TEST(RelativeDateText, LocalTimesCompareAsInstants)
{
    const QDateTime now(QDate(2026, 7, 1), QTime(9, 0), Qt::UTC);
    // toOffsetFromUtc keeps the instant and moves the wall clock from 09:00 to 11:00, so three
    // days remain.
    const QDateTime sameInstantElsewhere = now.toOffsetFromUtc(2 * 3600).addSecs(-3 * 86400);
    EXPECT_EQ(relativeDateText(sameInstantElsewhere, now), q("il y a 3 jours"));
}

} // namespace
} // namespace stratavue
