#pragma once

class QPushButton;

namespace stratavue {

// Gives a button the filled accent look of a window's main action, and makes it the default.
void makeProminent(QPushButton* button);

} // namespace stratavue
