#pragma once

#include "GcodeCore/Duration.h"

#include <QString>

namespace stratavue {

// The one text form of a print duration: whole seconds (negative as 0); "2 h 05" from an hour
// on, "12 min" below.
QString formattedDuration(Seconds duration);

} // namespace stratavue
