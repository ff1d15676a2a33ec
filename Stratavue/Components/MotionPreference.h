#pragma once

namespace stratavue {

// Whether the desktop asks applications to spare the user animations (its general UI effects are
// off). Read once by the application and handed to every animated widget. GUI thread only.
bool desktopReducesMotion();

} // namespace stratavue
