#pragma once

#include "Stratavue/Components/DialogLayout.h"

#include <QString>

#include <string_view>

class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace stratavue {

// A titled section of a settings page with a form for its rows.
struct SettingsSection {
    QGroupBox* box = nullptr;
    QFormLayout* form = nullptr;
};

// Appends a section headed `title` to a page's layout.
SettingsSection addSettingsSection(QVBoxLayout* page, const QString& title);

// Appends a labelled row. A label that only repeats the section's title is left out (the field
// keeps it as its accessible name), so a one-row section does not say the same thing twice.
void addLabelledRow(const SettingsSection& section, const QString& label, QWidget* field);

// Appends a footnote (small, dimmed, wrapped, plain text) below the section's rows.
QLabel* addFootnote(const SettingsSection& section, const QString& text);

// A raw value as text.
inline QString rawText(std::string_view raw) { return QString::fromUtf8(raw.data(), qsizetype(raw.size())); }

} // namespace stratavue
