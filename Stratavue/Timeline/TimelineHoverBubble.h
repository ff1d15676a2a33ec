#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace stratavue {

// The small label that names a layer above the timeline. It lies over the window's content
// rather than inside the slider, whose 18-point frame it leaves: centred over the knob of its
// fraction, at most 8 points past either end of the slider, its top 30 points above the
// slider's top. It fades in and out, never takes a click and is hidden from accessibility.
class TimelineHoverBubble final : public QWidget {
    Q_OBJECT

public:
    // `parent` is the widget over which the bubble floats (the slider's window).
    explicit TimelineHoverBubble(QWidget* parent);

    // Shows `text` for `fraction` of a slider whose top-leading corner lies at `sliderOrigin`
    // in the parent's coordinates; an empty text dismisses the bubble.
    void present(const QString& text, double fraction, double trackWidth, QPointF sliderOrigin);
    void dismiss();
    // Appears and goes at once instead of fading.
    void setReducesMotion(bool reduces) { reducesMotion_ = reduces; }
    bool reducesMotion() const { return reducesMotion_; }
    // The opacity drawn now.
    double opacity() const { return opacity_; }

    // The text shown, empty while dismissed (also during the fade-out).
    const QString& text() const { return text_; }
    // Where the bubble's leading edge lies relative to the slider's leading edge.
    double leftInSlider() const { return leftInSlider_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fadeTo(double opacity);

    QString text_;
    QString drawnText_; // kept through the fade-out
    double leftInSlider_ = 0;
    double opacity_ = 0;
    bool reducesMotion_ = false;
    QVariantAnimation* fade_;
};

} // namespace stratavue
