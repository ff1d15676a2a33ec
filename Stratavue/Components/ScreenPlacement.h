#pragma once

class QWidget;

namespace stratavue {

// Fits a window that is about to show for the first time within its screen's available area
// (panels and docks left out): no larger than the area with room for the frame, and centred in
// it. Before the window is shown its frame is not known: room is kept for a title bar and
// borders, and once the window manager has framed it, a frame that runs past the area after all
// is fitted again with its real size. GUI thread only.
void placeWithinScreen(QWidget* window);

} // namespace stratavue
