/*
 * Puts a label and a checkbox on one line and lets a click on either flip the same state, which
 * the checkbox alone holds. A click on the label reaches eventFilter(), which toggles the
 * checkbox; the checkbox's `toggled` signal is passed on as the row's.
 */
#include "Stratavue/Inspector/InspectorToggle.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace stratavue {

InspectorToggle::InspectorToggle(const QString& label, bool on, QWidget* parent) : QWidget(parent), label_(label)
{
    setFont(textFont(TextRole::callout, font()));
    QLabel* title = secondaryLabel(label, this);
    title->setObjectName(QStringLiteral("toggleLabel"));
    title->installEventFilter(this);
    // The switch carries the name; the label would only repeat it.
    title->setAccessibleName(QString());
    switch_ = new QCheckBox(this);
    switch_->setChecked(on);
    switch_->setAccessibleName(label);
    // Connected after setChecked(), so the initial value emits nothing.
    connect(switch_, &QCheckBox::toggled, this, &InspectorToggle::toggled);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);
    layout->addWidget(title, 1);
    layout->addWidget(switch_);
}

bool InspectorToggle::isOn() const { return switch_->isChecked(); }

void InspectorToggle::setOn(bool on)
{
    // setChecked() would emit the checkbox's `toggled`, which the constructor passes on; the
    // blocker holds it back until the end of the scope.
    const QSignalBlocker blocker(switch_);
    switch_->setChecked(on);
}

bool InspectorToggle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        switch_->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace stratavue
