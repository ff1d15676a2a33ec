/*
 * Provides a pair of arrow buttons that move a number within a range. stepped() computes where a
 * step would lead without changing anything; step() applies that result and refresh() uses it to
 * enable the arrows, so an arrow is enabled exactly when pressing it would change the value.
 */
#include "Stratavue/LayerEdit/LayerStepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

namespace {

QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding the button down repeats the click, and with it the step.
    button->setAutoRepeat(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(18, 12);
    return button;
}

} // namespace

LayerStepper::LayerStepper(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = arrowButton(Qt::UpArrow, this);
    up_->setObjectName(QStringLiteral("stepUp"));
    down_ = arrowButton(Qt::DownArrow, this);
    down_->setObjectName(QStringLiteral("stepDown"));
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    refresh();
}

// Stores the value even when it lies outside the range, and emits no signal: valueStepped reports
// steps alone.
void LayerStepper::setValue(std::int64_t value)
{
    value_ = value;
    refresh();
}

void LayerStepper::setRange(std::int64_t minimum, std::int64_t maximum)
{
    minimum_ = minimum;
    // A maximum below the minimum is raised to it, which keeps the bounds valid for std::clamp.
    maximum_ = std::max(minimum, maximum);
    refresh();
}

// A value outside the range moves to the nearest bound in either direction. In the range 2 to 10,
// a value of 15 gives 10 for both arrows, while 10 itself gives 9 downwards and stays 10 upwards.
std::int64_t LayerStepper::stepped(int delta) const
{
    // Computed from the clamped value, so that no sum can overflow.
    const std::int64_t inside = std::clamp(value_, minimum_, maximum_);
    if (delta > 0)
        return inside < maximum_ && value_ >= minimum_ ? inside + 1 : inside;
    if (delta < 0)
        return inside > minimum_ && value_ <= maximum_ ? inside - 1 : inside;
    return inside;
}

void LayerStepper::step(int delta)
{
    const std::int64_t next = stepped(delta);
    if (next == value_)
        return;
    value_ = next;
    refresh();
    emit valueStepped(value_);
}

void LayerStepper::refresh()
{
    up_->setEnabled(stepped(1) != value_);
    down_->setEnabled(stepped(-1) != value_);
}

} // namespace stratavue
