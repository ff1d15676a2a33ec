#pragma once

#include <QDateTime>
#include <QString>

namespace stratavue {

// How far `date` lies from `now`, in French words: "maintenant", "il y a 5 minutes", "hier",
// "avant-hier", "il y a 3 jours", "la semaine dernière", "dans 2 heures"… The largest calendar
// unit that is not zero is named (years, months, weeks, days, hours, minutes, seconds), named
// forms taking the place of one day, two days, one week, one month and one year. Pure.
QString relativeDateText(const QDateTime& date, const QDateTime& now);

} // namespace stratavue
