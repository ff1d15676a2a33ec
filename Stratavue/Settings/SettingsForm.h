#pragma once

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

// Appends a footnote (small, dimmed, wrapped, plain text) below the section's rows.
QLabel* addFootnote(const SettingsSection& section, const QString& text);

// A raw value as text.
inline QString rawText(std::string_view raw)
{
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// A label that shows its text as plain text, never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

} // namespace stratavue
