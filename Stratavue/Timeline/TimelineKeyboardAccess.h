#pragma once

#include <QAccessibleWidget>

#include <cstddef>
#include <optional>

class QKeyEvent;

namespace stratavue {

class TimelineSlider;

// Keyboard and accessibility access of the timeline: the whole slider is one focusable,
// adjustable element named by its label, valued by the layer at the knob, with one named
// action per risk marker (in marker order; markers of the same title each keep their own
// action) besides increase and decrease. Its arrow keys are read by `direction`.
class TimelineKeyboardAccess final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TimelineKeyboardAccess(TimelineSlider* slider);

    // Registers the accessibility factory for timeline sliders once per process.
    static void install();
    // −1 for the left arrow, +1 for the right arrow, whatever the modifiers; none otherwise.
    static std::optional<int> direction(const QKeyEvent& event);
    // The action of the marker at `index`: markers are told apart by index, so that two risks
    // of the same title keep two actions; the name a user hears is the marker's title.
    static QString riskActionName(std::size_t index);
    static std::optional<std::size_t> riskActionIndex(const QString& actionName);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::Role role() const override;
    QString text(QAccessible::Text type) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;

    QStringList actionNames() const override;
    QString localizedActionName(const QString& name) const override;
    QString localizedActionDescription(const QString& name) const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TimelineSlider* slider() const;
};

} // namespace stratavue
