#pragma once

#include <QIcon>
#include <QStringView>

namespace stratavue {

// The icon shipped with the application for a symbol name ("gearshape",
// "exclamationmark.triangle"…), so no window depends on the desktop's icon theme; a null
// icon when none is shipped under that name.
QIcon symbolIcon(QStringView symbolName);

} // namespace stratavue
