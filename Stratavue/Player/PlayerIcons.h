#pragma once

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
