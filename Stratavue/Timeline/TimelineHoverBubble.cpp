/*
 * Places, paints and fades a text bubble. What is wanted lives in text_, and what is painted and
 * measured lives in drawnText_; present sets both, while dismiss clears only the first so that the
 * words stay visible as they fade. Both methods update text_ before calling fadeTo, because an
 * empty text_ is what hides the widget once the fade ends.
 */
#include "Stratavue/Timeline/TimelineHoverBubble.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Timeline/TimelineGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace stratavue {

namespace {

constexpr int fadeMilliseconds = 120;

} // namespace

TimelineHoverBubble::TimelineHoverBubble(QWidget* parent) : QWidget(parent), fade_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(withTabularDigits(textFont(TextRole::caption, font())));
    fade_->setDuration(fadeMilliseconds);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    // This signal also ends a fade-in, so the text decides whether to hide.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (text_.isEmpty())
            hide();
    });
    hide();
}

QSize TimelineHoverBubble::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double width = metrics.horizontalAdvance(drawnText_) + 2 * TimelineGeometry::bubblePaddingX;
    const double height = metrics.height() + 2 * TimelineGeometry::bubblePaddingY;
    // Rounding up keeps fractional text widths from being cut off.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void TimelineHoverBubble::present(const QString& text, double fraction, double trackWidth, QPointF sliderOrigin)
{
    if (text.isEmpty()) {
        dismiss();
        return;
    }
    if (text != text_ || text != drawnText_) {
        text_ = text;
        drawnText_ = text;
        update();
    }
    // Must come after drawnText_ is updated, since sizeHint measures that string.
    const QSize size = sizeHint();
    leftInSlider_ = TimelineGeometry::bubbleLeft(size.width(), fraction, trackWidth);
    const QPointF topLeft = sliderOrigin + QPointF(leftInSlider_, -TimelineGeometry::bubbleLift);
    setGeometry(QRect(QPoint(qRound(topLeft.x()), qRound(topLeft.y())), size));
    // During a fade-out the widget is still shown, so a new present call only turns the fade
    // around.
    if (isHidden()) {
        show();
        raise();
    }
    fadeTo(1.0);
}

void TimelineHoverBubble::dismiss()
{
    if (text_.isEmpty())
        return;
    text_.clear();
    fadeTo(0.0);
}

void TimelineHoverBubble::fadeTo(double opacity)
{
    // Repeated present calls let a running fade go on; restarting it each time would keep delaying
    // its end.
    if (fade_->state() == QAbstractAnimation::Running && fade_->endValue().toDouble() == opacity)
        return;
    if (fade_->state() != QAbstractAnimation::Running && opacity_ == opacity)
        return;
    fade_->stop();
    if (reducesMotion_) {
        opacity_ = opacity;
        update();
        // No animation runs on this path, so its finished handler cannot do the hiding.
        if (text_.isEmpty())
            hide();
        return;
    }
    // Starting from the opacity reached so far avoids a jump: a fade-in interrupted at 0.4 goes
    // from 0.4 down to 0.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(opacity);
    fade_->start();
}

void TimelineHoverBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    // The half-point inset centres the outline's 1-point pen inside the widget, so its outer half
    // is not clipped.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    const double radius = TimelineGeometry::bubbleCornerRadius;
    shape.addRoundedRect(frame, radius, radius);
    painter.setPen(QPen(tone(ToneRole::hairline, palette()), 1));
    painter.setBrush(tone(ToneRole::veil, palette()));
    painter.drawPath(shape);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, drawnText_);
}

} // namespace stratavue
