#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintDuration.h"

#include <QString>

namespace stratavue {

// The one text form of a print duration, to the nearest minute: "2 h 05" from an hour on, "12 min"
// below, "moins d’une minute" under a minute; nothing (or a negative time) is "0 min".
QString formattedDuration(Seconds duration);
// The print's shown duration: its time, else that it is being computed, or that it is unknown
// when it could not be.
QString formattedDuration(const PrintDuration& duration);
// Where the shown duration comes from: "estimée par le trancheur" or "calculée par Stratavue".
QString durationSourceText(PrintDuration::Source source);

} // namespace stratavue
