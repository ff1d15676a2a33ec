#pragma once

#include <QColor>
#include <QIcon>

// The player's small line icons, drawn in the text colour of the current palette so that they need
// no icon theme: sidebars, viewpoints, scissors, antenna, share and the cut side.
namespace stratavue::PlayerIcons {

enum class Symbol {
    sidebarLeading,
    sidebarTrailing,
    cube,
    square,
    rectangle,
    scissors,
    antenna,
    share,
    cutSide,        // arrows left and right in a circle
    cutSideFilled,  // the same on a filled circle
};

QIcon icon(Symbol symbol);

}  // namespace stratavue::PlayerIcons


namespace stratavue {

// The symbols of the transport bar, drawn as vectors in the given colour so that they look the
// same whatever icon theme the desktop has.
enum class PlayerIcon { play, pause, previous, next, stopAtRisks };

// An icon `size` points square, drawn for displays of 1 and 2 device pixels per point.
QIcon playerIcon(PlayerIcon icon, const QColor& color, int size);

} // namespace stratavue
