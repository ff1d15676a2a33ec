#pragma once

#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

namespace stratavue {

// A label that shows its text as plain text, never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// A plain-text label in the secondary tone.
QLabel* secondaryLabel(const QString& text, QWidget* parent = nullptr);

// The title of a section in a tab or a table: a semibold caption in the secondary tone.
QLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);

// Resizes a window of fixed width to the height its layout takes at that width (wrapped texts
// included), never below what its controls need.
void fitHeightToContents(QWidget& window, int width);

// The width a window needs for the window manager to show its whole title beside the title
// bar's icon and buttons.
int widthForWholeTitle(const QWidget& window);

// Widens a message box to widthForWholeTitle: Qt sizes it from its texts alone, and a short
// message under a longer title left the title cut ("Ouve…ssible"). Call once its texts and
// buttons are set, before it shows.
void keepTitleWhole(QMessageBox& box);

} // namespace stratavue
