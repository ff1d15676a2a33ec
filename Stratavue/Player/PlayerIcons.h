#pragma once

#include <QColor>
#include <QIcon>

namespace stratavue {

// The symbols of the transport bar, drawn as vectors in the given colour so that they look the
// same whatever icon theme the desktop has.
enum class PlayerIcon { play, pause, previous, next, stopAtRisks };

// An icon `size` points square, drawn for displays of 1 and 2 device pixels per point.
QIcon playerIcon(PlayerIcon icon, const QColor& color, int size);

} // namespace stratavue
