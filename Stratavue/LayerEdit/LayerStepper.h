#pragma once

#include <QWidget>

#include <cstdint>

class QToolButton;

namespace stratavue {

// A pair of arrows that step a whole number by one within a range. The value it is given may lie
// outside the range (typed elsewhere); a step first brings it back inside. GUI thread only.
class LayerStepper : public QWidget {
    Q_OBJECT
public:
    explicit LayerStepper(QWidget* parent = nullptr);

    std::int64_t value() const { return value_; }
    // Shows `value` without emitting.
    void setValue(std::int64_t value);
    // `maximum` below `minimum` counts as `minimum`.
    void setRange(std::int64_t minimum, std::int64_t maximum);
    std::int64_t minimum() const { return minimum_; }
    std::int64_t maximum() const { return maximum_; }

    // The value one step up (or down), kept within the range.
    std::int64_t stepped(int delta) const;
    // Steps and emits valueStepped when that changes the value.
    void step(int delta);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void valueStepped(std::int64_t value);

private:
    void refresh();

    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    std::int64_t value_ = 0;
    std::int64_t minimum_ = 0;
    std::int64_t maximum_ = 0;
};

} // namespace stratavue
