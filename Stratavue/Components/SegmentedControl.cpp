/*
 * Keeps a set of checkable tool buttons in an exclusive button group, whose ids are the positions
 * of the segments from 0 up. The same numbers serve as the index of a selection, of a lookup and
 * of the signal, so the group is the only record of what exists and what is selected. Rebuilding
 * deletes the buttons, so a pointer taken from button() ends with the next setSegments().
 */
#include "Stratavue/Components/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QToolButton>

namespace stratavue {

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), group_(new QButtonGroup(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // idClicked follows a click, not a change of the checked state, so setChecked() in
    // setSelected() stays silent.
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
}

void SegmentedControl::setSegments(const std::vector<Segment>& segments)
{
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    for (QAbstractButton* old : group_->buttons()) {
        group_->removeButton(old);
        delete old;
    }
    int index = 0;
    for (const Segment& segment : segments) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::TabFocus);
        if (segment.icon.isNull()) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // A tool button reads "&" as a mnemonic: keep the title's own.
            button->setText(QString(segment.title).replace(QLatin1Char('&'), QLatin1String("&&")));
        } else {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIcon(segment.icon);
        }
        // An icon-only button shows no text, so this is where its title survives.
        button->setAccessibleName(segment.title);
        // A tooltip that looks like markup is shown as the text it is.
        button->setToolTip(Qt::mightBeRichText(segment.toolTip)
                               ? QStringLiteral("<p>") + segment.toolTip.toHtmlEscaped() + QStringLiteral("</p>")
                               : segment.toolTip);
        group_->addButton(button, index++);
        layout_->addWidget(button);
    }
    adjustSize();
}

int SegmentedControl::count() const { return static_cast<int>(group_->buttons().size()); }

void SegmentedControl::setSelected(int index)
{
    // The group gives null for −1 and for an index past the end, which leads on to clearing.
    if (QAbstractButton* chosenButton = group_->button(index)) {
        chosenButton->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: lift the rule to clear it.
    if (QAbstractButton* current = group_->checkedButton()) {
        group_->setExclusive(false);
        current->setChecked(false);
        group_->setExclusive(true);
    }
}

int SegmentedControl::selected() const { return group_->checkedId(); }

QAbstractButton* SegmentedControl::button(int index) const { return group_->button(index); }

} // namespace stratavue
