#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace stratavue {

class PlayerController;
class SegmentedControl;

// The compact bar that adjusts a player's section cut: the axis, the position along it in
// millimetres with its value, and the side kept. It reads everything from the controller and writes
// through it; it never switches the cut on or off. GUI thread only.
class SectionCutControls : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 12;
    static constexpr int horizontalPadding = 14;
    static constexpr int verticalPadding = 6;
    static constexpr int sliderWidth = 160;
    static constexpr int valueMinimumWidth = 64;
    // Slider positions from one end of the range to the other: continuous to the eye.
    static constexpr int sliderResolution = 10000;

    // `controller` must outlive the bar.
    explicit SectionCutControls(PlayerController& controller, QWidget* parent = nullptr);

    // The value text: the position with one fraction digit in `locale`, and its unit.
    static QString valueText(double millimetres, const QLocale& locale = QLocale());

    SegmentedControl& axisPicker() const { return *axis_; }
    QSlider& slider() const { return *slider_; }
    QLabel& valueLabel() const { return *value_; }
    QToolButton& sideButton() const { return *side_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Shows the controller's cut.
    void refresh();

    PlayerController& controller_;
    SegmentedControl* axis_;
    QSlider* slider_;
    QLabel* value_;
    QToolButton* side_;
};

} // namespace stratavue
