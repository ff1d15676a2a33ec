/*
 * Puts a label and a given control on one row and links them, so that the label's text also names
 * the control for assistive tools.
 */
#include "Stratavue/Inspector/InspectorControl.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"

#include <QHBoxLayout>
#include <QLabel>

namespace stratavue {

InspectorControl::InspectorControl(const QString& label, QWidget* control, QWidget* parent)
    : QWidget(parent), label_(label), control_(control)
{
    setFont(textFont(TextRole::callout, font()));
    QLabel* title = secondaryLabel(label, this);
    title->setBuddy(control);
    // The row becomes the parent and thus deletes the control with itself.
    control->setParent(this);
    control->setAccessibleName(label);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->addWidget(title);
    layout->addSpacing(12);
    // Takes the spare width, which pushes the control to the far end.
    layout->addStretch(1);
    layout->addWidget(control);
}

} // namespace stratavue
