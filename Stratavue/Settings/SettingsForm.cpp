/*
 * Builds the group boxes of a settings page: addSettingsSection returns the box and its form,
 * which the other two functions then fill from top to bottom in call order.
 */
#include "Stratavue/Settings/SettingsForm.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

SettingsSection addSettingsSection(QVBoxLayout* page, const QString& title)
{
    // Created without a parent; adding it to the page's layout below puts it under the widget that
    // owns that layout.
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    page->addWidget(box);
    return {box, form};
}

void addLabelledRow(const SettingsSection& section, const QString& label, QWidget* field)
{
    field->setAccessibleName(label);
    // Without a label the field spans both columns of the form.
    if (label == section.box->title())
        section.form->addRow(field);
    else
        section.form->addRow(label, field);
}

QLabel* addFootnote(const SettingsSection& section, const QString& text)
{
    auto* note = plainLabel(text, section.box);
    note->setWordWrap(true);
    note->setFont(textFont(TextRole::caption, note->font()));
    note->setForegroundRole(QPalette::PlaceholderText);
    section.form->addRow(note);
    return note;
}

} // namespace stratavue
