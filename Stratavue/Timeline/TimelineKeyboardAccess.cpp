/*
 * Presents a timeline slider to Qt's accessibility layer as one element without children. The
 * factory registered by install creates the interface, which reads its label, value and risks from
 * the slider on each request and keeps no copy. Risk markers appear as actions whose names carry
 * an index; riskActionName writes that form and riskActionIndex reads it back for doAction and the
 * localized texts. Changes reach the slider through stepBy and selectRisk.
 */
#include "Stratavue/Timeline/TimelineKeyboardAccess.h"

#include "Stratavue/Timeline/TimelineSlider.h"

#include <QKeyEvent>

#include <algorithm>

namespace stratavue {

namespace {

constexpr QStringView riskActionPrefix = u"risk:";

QAccessibleInterface* sliderFactory(const QString&, QObject* object)
{
    // Returning null for other objects lets Qt go on to its other factories.
    if (auto* slider = qobject_cast<TimelineSlider*>(object))
        return new TimelineKeyboardAccess(slider);
    return nullptr;
}

} // namespace

TimelineKeyboardAccess::TimelineKeyboardAccess(TimelineSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider)
{}

QString TimelineKeyboardAccess::riskActionName(std::size_t index)
{
    return riskActionPrefix.toString() + QString::number(index);
}

std::optional<std::size_t> TimelineKeyboardAccess::riskActionIndex(const QString& actionName)
{
    if (!actionName.startsWith(riskActionPrefix))
        return std::nullopt;
    bool ok = false;
    // Parses what follows the prefix: "risk:2" gives 2, while "risk:" and "risk:x" give no index.
    // The number of markers is not consulted here.
    const qulonglong index = QStringView(actionName).sliced(riskActionPrefix.size()).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

void TimelineKeyboardAccess::install()
{
    // A static local is initialised on the first call only, so later calls do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&sliderFactory);
        return true;
    }();
    (void)installed;
}

std::optional<int> TimelineKeyboardAccess::direction(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Left:
        return -1;
    case Qt::Key_Right:
        return 1;
    default:
        return std::nullopt;
    }
}

// The constructor accepts nothing but a TimelineSlider, which is why the unchecked downcast fits.
TimelineSlider* TimelineKeyboardAccess::slider() const { return static_cast<TimelineSlider*>(widget()); }

void* TimelineKeyboardAccess::interface_cast(QAccessible::InterfaceType type)
{
    // Qt finds the value methods through this call. The cast matters because the class has two
    // bases and the void pointer must address the value interface part.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::Role TimelineKeyboardAccess::role() const { return QAccessible::Slider; }

QString TimelineKeyboardAccess::text(QAccessible::Text type) const
{
    switch (type) {
    case QAccessible::Name:
        return slider()->accessibleLabel();
    case QAccessible::Value:
        return slider()->accessibleValue();
    default:
        return QAccessibleWidget::text(type);
    }
}

// Must agree with child: the slider's inner widgets are not reported as separate elements.
int TimelineKeyboardAccess::childCount() const { return 0; }

QAccessibleInterface* TimelineKeyboardAccess::child(int) const { return nullptr; }

QStringList TimelineKeyboardAccess::actionNames() const
{
    QStringList names{increaseAction(), decreaseAction(), setFocusAction()};
    const std::size_t count = slider()->risks().size();
    // Three risks yield "risk:0" to "risk:2", after the three general actions.
    for (std::size_t i = 0; i < count; ++i)
        names << riskActionName(i);
    return names;
}

QString TimelineKeyboardAccess::localizedActionName(const QString& name) const
{
    if (const std::optional<std::size_t> index = riskActionIndex(name)) {
        const auto& risks = slider()->risks();
        // A name obtained earlier can outlive its marker, so an index past the end gives an empty
        // text.
        return *index < risks.size() ? risks[*index].title : QString();
    }
    return QAccessibleWidget::localizedActionName(name);
}

QString TimelineKeyboardAccess::localizedActionDescription(const QString& name) const
{
    if (riskActionIndex(name))
        return localizedActionName(name);
    return QAccessibleWidget::localizedActionDescription(name);
}

void TimelineKeyboardAccess::doAction(const QString& name)
{
    if (name == increaseAction()) {
        slider()->stepBy(1);
    } else if (name == decreaseAction()) {
        slider()->stepBy(-1);
    } else if (const std::optional<std::size_t> index = riskActionIndex(name)) {
        slider()->selectRisk(*index);
    } else {
        // The focus action offered by actionNames is carried out by the base class.
        QAccessibleWidget::doAction(name);
    }
}

QStringList TimelineKeyboardAccess::keyBindingsForAction(const QString& name) const
{
    // These keys mirror direction, so a change to one mapping needs the same change in the other.
    if (name == increaseAction())
        return {QKeySequence(Qt::Key_Right).toString()};
    if (name == decreaseAction())
        return {QKeySequence(Qt::Key_Left).toString()};
    return {};
}

QVariant TimelineKeyboardAccess::currentValue() const { return slider()->position(); }

void TimelineKeyboardAccess::setCurrentValue(const QVariant& value)
{
    // The element adjusts by steps only: a larger value is an increment, a smaller one a
    // decrement.
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    const double current = slider()->position();
    // A value that is not a number, or equals the current one, moves nothing. Otherwise the
    // distance is ignored: asking for 0.9 at 0.5 makes a single step up.
    if (!ok || wanted == current)
        return;
    slider()->stepBy(wanted > current ? 1 : -1);
}

QVariant TimelineKeyboardAccess::maximumValue() const { return 1.0; }

QVariant TimelineKeyboardAccess::minimumValue() const { return 0.0; }

QVariant TimelineKeyboardAccess::minimumStepSize() const { return slider()->step(); }

} // namespace stratavue
