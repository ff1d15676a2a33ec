#pragma once

#include <QFont>

class QLabel;
class QWidget;

// The type sizes and tones the inspector's tabs share, so that every tab lines up alike.
namespace stratavue::InspectorStyle {

// The body text of rows: a little smaller than the window's font.
QFont calloutFont(const QFont& base);
// Section titles and notes: smaller still, semibold for titles.
QFont captionFont(const QFont& base, bool semibold = false);
// A plain-text label in the secondary tone.
QLabel* secondaryLabel(const QString& text, QWidget* parent = nullptr);
// A section title: caption size, semibold, secondary tone.
QLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);
// Gives a widget the secondary text tone.
void makeSecondary(QWidget* widget);
// A thin horizontal separator line.
QWidget* divider(QWidget* parent = nullptr);

} // namespace stratavue::InspectorStyle
