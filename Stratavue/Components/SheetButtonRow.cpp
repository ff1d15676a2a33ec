/*
 * Leaves the order of the buttons to QDialogButtonBox through their roles, and keeps Cancel from
 * taking over as the dialog's default button when it gets the focus.
 */
#include "Stratavue/Components/SheetButtonRow.h"

#include <QPushButton>

namespace stratavue {

SheetButtonRow::SheetButtonRow(QWidget* parent) : QDialogButtonBox(parent) {}

QPushButton* SheetButtonRow::addActionButton(const QString& text)
{
    QPushButton* button = addButton(text, QDialogButtonBox::AcceptRole);
    button->setDefault(true);
    return button;
}

QPushButton* SheetButtonRow::addCancelButton(const QString& text)
{
    QPushButton* button = addButton(text, QDialogButtonBox::RejectRole);
    button->setAutoDefault(false);
    return button;
}

} // namespace stratavue
