#pragma once

#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace stratavue {

// A label that shows its text as plain text, never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// A sunken horizontal line between the parts of a sheet.
QFrame* horizontalDivider(QWidget* parent);

// Resizes a window of fixed width to the height its layout takes at that width (wrapped texts
// included), never below what its controls need.
void fitHeightToContents(QWidget& window, int width);

} // namespace stratavue
