/*
 * Turns mouse, keyboard and host calls into one position, and draws the track, knob and marks from
 * it. Mouse moves go through edit(), which stores the position, emits positionEdited and then
 * updates bubble and accessibility; host updates go through setPosition(), which emits nothing, so
 * the two do not feed each other. Arrow keys use edit() only when no layer stepper is set. A left
 * press begins either a drag or a press on a risk mark, and release or hiding ends both.
 * refreshBubble() works out the bubble's text and place from the drag and hover state.
 */
#include "Stratavue/Timeline/TimelineSlider.h"

#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Timeline/TimelineGeometry.h"
#include "Stratavue/Timeline/TimelineHoverBubble.h"
#include "Stratavue/Timeline/TimelineKeyboardAccess.h"
#include "Stratavue/Timeline/TimelineRiskMarks.h"
#include "Stratavue/Timeline/TimelineStrings.h"
#include "Stratavue/Timeline/TimelineTicks.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

namespace stratavue {

namespace {

namespace geometry = TimelineGeometry;

// Room kept below the frame for the ticks, and above it so that the frame stays centred.
constexpr double verticalRoom = geometry::tickDrop;

} // namespace

TimelineSlider::TimelineSlider(QWidget* parent) : QWidget(parent)
{
    TimelineKeyboardAccess::install();
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // no bubble.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(geometry::frameHeight + 2 * verticalRoom));
}

// The bubble is created on the window, not on the slider, so it has to be deleted here. If the
// window has destroyed it first, the QPointer reads null and the delete does nothing.
TimelineSlider::~TimelineSlider() { delete bubble_.data(); }

void TimelineSlider::setPosition(double position)
{
    // Ends the round trip of an edit: edit() has already stored the value, so a host handing the
    // same one back causes no second repaint or announcement.
    if (position == position_)
        return;
    position_ = position;
    update();
    // Only a drag ties the bubble to the position. While hovering it stands at the pointer or a
    // mark, so playback progress does not move it.
    if (isDragging())
        refreshBubble();
    announceValue();
}

void TimelineSlider::setLayerCount(int count)
{
    if (count == layerCount_)
        return;
    layerCount_ = count;
    // The count changes the hover text and the spoken value, but nothing that paintEvent() draws,
    // so no update() is needed.
    refreshBubble();
    announceValue();
}

void TimelineSlider::setRisks(std::vector<TimelineMarker> risks)
{
    if (risks == risks_)
        return;
    risks_ = std::move(risks);
    // Both indices refer to the old list. Kept, they could make a release select a different risk
    // or the bubble name the wrong layer.
    pressedRisk_.reset();
    hoverMark_.reset();
    update();
    // The accessible label contains the number of risks, so a new list can change the widget's
    // name.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void TimelineSlider::setHoverLabel(HoverLabel label)
{
    hoverLabel_ = std::move(label);
    refreshBubble();
}

void TimelineSlider::setLayerLocator(LayerLocator locator)
{
    // The same position may now map to another layer, so the bubble and the spoken value are
    // worked out again.
    layerLocator_ = std::move(locator);
    refreshBubble();
    announceValue();
}

void TimelineSlider::setLayerStepper(LayerStepper stepper) { layerStepper_ = std::move(stepper); }

void TimelineSlider::setReducesMotion(bool reduces)
{
    reducesMotion_ = reduces;
    if (bubble_)
        bubble_->setReducesMotion(reduces);
}

void TimelineSlider::setTickCount(int count)
{
    // Clamping comes before the comparison, so a negative count on a slider without ticks is seen
    // as no change.
    count = std::max(count, 0);
    if (count == tickCount_)
        return;
    tickCount_ = count;
    update();
}

QRectF TimelineSlider::frameRect() const { return QRectF(0, verticalRoom, width(), geometry::frameHeight); }

double TimelineSlider::trackWidth() const { return geometry::trackWidth(width()); }

int TimelineSlider::layerIndexAt(double fraction) const
{
    return layerLocator_ ? layerLocator_(fraction) : geometry::uniformLayerIndex(fraction, layerCount_);
}

double TimelineSlider::step() const { return geometry::keyStep(layerCount_); }

QString TimelineSlider::accessibleLabel() const
{
    QString label = AppStrings::timelineAccessibilityLabel();
    if (!risks_.empty())
        label += QStringLiteral(", ") + AppStrings::timelineRisksLabel(static_cast<std::int64_t>(risks_.size()));
    return label;
}

QString TimelineSlider::accessibleValue() const
{
    // Layer indices start at 0 and the text at 1: index 0 reads as layer 1.
    return AppStrings::layerPosition(layerIndexAt(position_) + 1, layerCount_);
}

std::optional<double> TimelineSlider::bubbleFraction() const
{
    if (isDragging())
        return position_;
    if (hoverMark_ && *hoverMark_ < risks_.size())
        return risks_[*hoverMark_].position;
    return hoverFraction_;
}

std::optional<int> TimelineSlider::bubbleLayer() const
{
    // A mark sits on its layer's boundary: half of its hit area lies over the layer before, so
    // the mark names its own risk's layer rather than the one under the pointer.
    if (!isDragging() && hoverMark_ && *hoverMark_ < risks_.size() && risks_[*hoverMark_].layer >= 0)
        return risks_[*hoverMark_].layer;
    // Also reached over a mark whose layer is negative; the fraction is then still the mark's
    // position, not the pointer's.
    const std::optional<double> fraction = bubbleFraction();
    if (!fraction)
        return std::nullopt;
    return layerIndexAt(*fraction);
}

// Sets or clears the fraction and the mark together, but leaves the bubble alone: callers follow
// with refreshBubble().
void TimelineSlider::hoverAt(QPointF point)
{
    if (frameRect().contains(point)) {
        hoverFraction_ = geometry::fractionAt(point.x(), trackWidth());
        hoverMark_ = riskAt(point);
    } else {
        hoverFraction_.reset();
        hoverMark_.reset();
    }
}

void TimelineSlider::stepBy(int direction)
{
    if (layerStepper_) {
        // The readout names the layer shown at a time, so a step is one layer, not one slice of
        // the time: a fixed fraction would stay in a long layer and skip short ones.
        layerStepper_(direction);
        // If the host has already called setPosition() from within the stepper, the value was
        // announced there, and announceValue() drops the repeat.
        announceValue();
        return;
    }
    const double stepped = geometry::steppedPosition(position_, step(), direction);
    // A step that leaves the position unchanged, as at either end, emits nothing.
    if (stepped != position_)
        edit(stepped);
}

void TimelineSlider::selectRisk(std::size_t index)
{
    if (index < risks_.size())
        emit riskSelected(risks_[index].position);
}

QSize TimelineSlider::sizeHint() const { return QSize(300, height()); }

QSize TimelineSlider::minimumSizeHint() const { return QSize(static_cast<int>(geometry::knobSize) * 3, height()); }

std::optional<std::size_t> TimelineSlider::riskAt(QPointF point) const
{
    // These four values must match those paintEvent() passes, or clicks would miss the marks as
    // drawn. The origin is half a knob because the knob's centre, not its left edge, marks a
    // position.
    const TimelineRiskMarks marks(risks_, {geometry::knobSize / 2, trackWidth(), frameRect().center().y(),
                                           geometry::trackHeight + geometry::markExtraHeight});
    return marks.markerAt(point);
}

void TimelineSlider::edit(double position)
{
    // Stored before the signal, so that a host answering with setPosition() meets an equal value.
    // Bubble and announcement follow the signal and therefore read whatever position the host has
    // left.
    position_ = position;
    update();
    emit positionEdited(position);
    refreshBubble();
    announceValue();
}

void TimelineSlider::refreshBubble()
{
    const std::optional<double> fraction = bubbleFraction();
    const std::optional<int> layer = bubbleLayer();
    // The text is empty when nothing is hovered or dragged, when no label callback is set, or when
    // the callback returns none; each case dismisses the bubble.
    const QString text = fraction && layer && hoverLabel_ ? hoverLabel_(*layer) : QString();
    if (text.isEmpty()) {
        if (bubble_)
            bubble_->dismiss();
        return;
    }
    QWidget* host = window();
    // A bubble belongs to one window, so it is built on first use and rebuilt once the slider sits
    // in another. The new one has to be told the motion setting again.
    if (!bubble_ || bubble_->parentWidget() != host) {
        delete bubble_.data();
        bubble_ = new TimelineHoverBubble(host);
        bubble_->setReducesMotion(reducesMotion_);
    }
    const QPointF origin = mapTo(host, frameRect().topLeft().toPoint());
    bubble_->present(text, *fraction, trackWidth(), origin);
}

void TimelineSlider::announceValue()
{
    if (!QAccessible::isActive())
        return;
    // Compares the text rather than the position: many small moves within one layer give the same
    // text and are announced once.
    const QString value = accessibleValue();
    if (value == announcedValue_)
        return;
    announcedValue_ = value;
    QAccessibleValueChangeEvent changed(this, position_);
    QAccessible::updateAccessibility(&changed);
}

bool TimelineSlider::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<std::size_t> index = riskAt(help->pos())) {
            // The title is converted from plain text so that angle brackets in it are shown and
            // not read as rich text.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(risks_[*index].title), this);
        } else {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer the tooltip request to the parent widget.
            event->ignore();
        }
        return true;
    }
    if (event->type() == QEvent::ParentChange) {
        // The bubble floats over the window; a new window gets a new bubble when needed.
        delete bubble_.data();
    }
    return QWidget::event(event);
}

void TimelineSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    const double centreY = frame.center().y();
    const double span = trackWidth();
    const double half = geometry::knobSize / 2;

    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the outline, so an inset of 1 at each side keeps the
        // ring from being cut off at the widget's edges.
        const QRectF ring = frame.adjusted(1, -2, -1, 2);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }

    const double radius = geometry::trackHeight / 2;
    const QRectF track(0, centreY - radius, width(), geometry::trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(ToneRole::hairline, palette()));
    painter.drawRoundedRect(track, radius, radius);

    // The fill ends at the knob's centre: position 0.5 with a span of 200 and a knob of 18 gives
    // 100 + 9 = 109. A position far enough below 0 makes this negative, and the fill is skipped.
    const double played = position_ * span + half;
    if (played > 0) {
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(0, track.top(), played, track.height()), radius, radius);
    }

    TimelineRiskMarks(risks_, {half, span, centreY, geometry::trackHeight + geometry::markExtraHeight}).paint(painter);

    const QRectF knob(position_ * span, frame.top(), geometry::knobSize, geometry::knobSize);
    // The knob is white on every theme; its shadow and edge are black.
    painter.setBrush(toned(Qt::black, ToneRole::tertiary));
    painter.drawEllipse(knob.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(toned(Qt::black, ToneRole::hairline), 0.5));
    painter.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));

    // Puts the lower end of the ticks tickDrop below the frame, which uses up the room kept there.
    const double tickTop = frame.bottom() - geometry::tickHeight + geometry::tickDrop;
    TimelineTicks::paint(painter, tickCount_, width(), tickTop, tone(ToneRole::tertiary, palette()));
}

void TimelineSlider::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (event->button() != Qt::LeftButton || !frameRect().contains(point)) {
        event->ignore();
        return;
    }
    // A press on a mark returns before dragOrigin_ is set, so later moves neither drag nor hover
    // until the release.
    pressedRisk_ = riskAt(point);
    if (pressedRisk_)
        return;
    pressPoint_ = point;
    fineFactor_ = 1.0;
    const double start = geometry::fractionAt(point.x(), trackWidth());
    // Must be set before edit(), whose bubble refresh asks isDragging() in order to stand at the
    // knob.
    dragOrigin_ = start;
    edit(start);
}

void TimelineSlider::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (dragOrigin_) {
        const QPointF translation = point - pressPoint_;
        fineFactor_ = geometry::fineFactor(translation.y());
        const double dragged = geometry::dragPosition(*dragOrigin_, translation.x(), translation.y(), trackWidth());
        if (dragged != position_)
            edit(dragged);
        return;
    }
    if (pressedRisk_)
        return;
    hoverAt(point);
    refreshBubble();
}

void TimelineSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    if (pressedRisk_) {
        const std::size_t pressed = *pressedRisk_;
        // Cleared before selectRisk() emits, so a slot that replaces the risks meets no press
        // still under way.
        pressedRisk_.reset();
        // An empty result never equals an index, so a release off the marks, or on another mark,
        // selects nothing.
        if (riskAt(point) == pressed)
            selectRisk(pressed);
        return;
    }
    if (!dragOrigin_)
        return;
    // The drag ends first, so the refresh below uses the hover state. A release outside the frame
    // clears that too and dismisses the bubble.
    dragOrigin_.reset();
    fineFactor_ = 1.0;
    hoverAt(point);
    refreshBubble();
}

void TimelineSlider::leaveEvent(QEvent* event)
{
    // If a drag is under way the bubble stays, since its fraction then comes from the position.
    hoverFraction_.reset();
    hoverMark_.reset();
    refreshBubble();
    QWidget::leaveEvent(event);
}

void TimelineSlider::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<int> direction = TimelineKeyboardAccess::direction(*event)) {
        stepBy(*direction);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TimelineSlider::hideEvent(QHideEvent* event)
{
    // The release may not reach a hidden widget, so an unfinished drag or press is dropped here.
    dragOrigin_.reset();
    fineFactor_ = 1.0;
    hoverFraction_.reset();
    hoverMark_.reset();
    pressedRisk_.reset();
    if (bubble_) {
        bubble_->dismiss();
        // The bubble sits on the window and would not vanish along with the slider, so it is
        // hidden explicitly.
        bubble_->hide();
    }
    QWidget::hideEvent(event);
}

} // namespace stratavue
