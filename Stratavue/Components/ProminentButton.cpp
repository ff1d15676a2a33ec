/*
 * Recolours a button through its palette, borrowing the selection colours, and makes it answer
 * Enter in a dialog.
 */
#include "Stratavue/Components/ProminentButton.h"

#include <QPushButton>

namespace stratavue {

void makeProminent(QPushButton* button)
{
    QPalette colours = button->palette();
    // The disabled group is left out, so the button loses its accent while it cannot be pressed.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Button, colours.color(group, QPalette::Highlight));
        colours.setColor(group, QPalette::ButtonText, colours.color(group, QPalette::HighlightedText));
    }
    button->setPalette(colours);
    button->setDefault(true);
}

} // namespace stratavue
