#pragma once

#include "Stratavue/Player/TimelineMarker.h"
#include "Stratavue/Timeline/TimelineHoverBubble.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace stratavue {

// The player's scrubber: a track on which a knob shows the playback position (0 … 1 of the
// print), the played part filled in the accent colour, one coloured mark per risk, ticks under
// the track and a bubble naming the layer under the pointer, or under the knob while dragging.
//
// Pressing anywhere on the track puts the knob's centre under the pointer; dragging moves it
// by the horizontal translation, slowed by 24 / |dy| once the pointer is more than 24 points
// above or below where it was pressed (recomputed from the total translation at every move).
// A press on a risk mark never moves the knob: releasing it on the mark selects that risk.
// Left and right arrows move to the start of the previous or next layer through the host's
// layer stepper (by 1 / (layers − 1) without one), and are consumed at the ends. The slider writes the position only
// through `positionEdited`; the host stores it and hands it back with `setPosition`. GUI thread only.
class TimelineSlider final : public QWidget {
    Q_OBJECT

public:
    // The bubble text for a layer index; an empty text shows no bubble.
    using HoverLabel = std::function<QString(int layerIndex)>;
    // The layer shown at a fraction of the timeline.
    using LayerLocator = std::function<int(double fraction)>;
    // Moves the host's playback to the start of the previous (−1) or next (+1) layer.
    using LayerStepper = std::function<void(int direction)>;

    explicit TimelineSlider(QWidget* parent = nullptr);
    ~TimelineSlider() override;

    double position() const { return position_; }
    // The host's position, drawn as given (a value outside 0 … 1 is drawn past the track).
    void setPosition(double position);

    int layerCount() const { return layerCount_; }
    void setLayerCount(int count);
    // Drawn in this order: later marks lie on top and win a shared point.
    const std::vector<TimelineMarker>& risks() const { return risks_; }
    void setRisks(std::vector<TimelineMarker> risks);
    void setHoverLabel(HoverLabel label);
    // By default layers are spread uniformly: round(f × (layers − 1)).
    void setLayerLocator(LayerLocator locator);
    // The bubble appears and goes without fading.
    void setReducesMotion(bool reduces);
    bool reducesMotion() const { return reducesMotion_; }
    // Arrow keys and accessibility adjustments step by layers through the host.
    void setLayerStepper(LayerStepper stepper);
    int tickCount() const { return tickCount_; }
    void setTickCount(int count);

    // The 18-point frame of the track and knob, in the widget's coordinates; the widget
    // keeps room below it for the ticks (and as much above, so the frame stays centred).
    QRectF frameRect() const;
    double trackWidth() const;
    int layerIndexAt(double fraction) const;
    // The amount one arrow key or accessibility adjustment moves the position.
    double step() const;
    QString accessibleLabel() const;
    QString accessibleValue() const;

    bool isDragging() const { return dragOrigin_.has_value(); }
    double fineFactor() const { return fineFactor_; }
    // The fraction the bubble stands at: the knob's while dragging, the mark's over a risk mark,
    // else the pointer's.
    std::optional<double> bubbleFraction() const;
    // The layer the bubble names: a hovered mark's own risk layer, else the layer at its fraction.
    std::optional<int> bubbleLayer() const;
    // The floating bubble, once it has been shown.
    TimelineHoverBubble* bubble() const { return bubble_.data(); }

    // One layer (or step) towards the end (+1) or the start (−1), clamped to 0 … 1.
    void stepBy(int direction);
    // Selects a risk as a tap on its mark does.
    void selectRisk(std::size_t index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user moved the knob (press, drag, arrow key or accessibility), always within 0 … 1.
    void positionEdited(double position);
    // A risk was chosen, with its marker's position.
    void riskSelected(double position);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void edit(double position);
    void refreshBubble();
    void hoverAt(QPointF point);
    void announceValue();
    std::optional<std::size_t> riskAt(QPointF point) const;

    double position_ = 0.0;
    int layerCount_ = 0;
    std::vector<TimelineMarker> risks_;
    HoverLabel hoverLabel_;
    LayerLocator layerLocator_;
    LayerStepper layerStepper_;
    bool reducesMotion_ = false;
    int tickCount_ = 0;

    // Transient interaction state.
    std::optional<double> dragOrigin_;
    double fineFactor_ = 1.0;
    std::optional<double> hoverFraction_;
    std::optional<std::size_t> hoverMark_;
    QPointF pressPoint_;
    std::optional<std::size_t> pressedRisk_;
    QPointer<TimelineHoverBubble> bubble_;
    QString announcedValue_;
};

} // namespace stratavue
