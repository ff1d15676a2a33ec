#pragma once

#include <QFrame>

namespace stratavue {

// The one line between the parts of a sheet, a tab or a pane: one pixel in the hairline tone,
// named "divider".
QFrame* makeDivider(QWidget* parent);

} // namespace stratavue
