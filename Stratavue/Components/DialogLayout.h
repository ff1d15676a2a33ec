#pragma once

#include <QString>

class QLabel;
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

} // namespace stratavue
