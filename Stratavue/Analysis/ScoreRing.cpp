/*
 * Draws a score as a ring with a number, and animates from one score to the next. setScore stores
 * the target and the values shown at that moment; the animation's progress from 0 to 1 then blends
 * the two into shownFraction_ and shownNumber_, which paintEvent reads. Without animation the
 * shown values jump to the target. The colour and the dash follow the target at once and are not
 * blended. Sizes derive from the font, so a font change has to renew the layout.
 */
#include "Stratavue/Analysis/ScoreRing.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

constexpr double baseSide = 74.0;
constexpr double baseStroke = 8.0;
constexpr double referencePointSize = 10.0; // the text size at which the gauge has its base size
constexpr int animationMilliseconds = 500;

const QColor green(52, 199, 89);
const QColor orange(255, 149, 0);
const QColor red(255, 59, 48);

} // namespace

ScoreRing::ScoreRing(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this))
{
    animation_->setDuration(animationMilliseconds);
    // A well-damped spring: quick start, a soft landing.
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // The target is read from score_ on each tick, the start from the from fields. Going from 40
    // to 80, a progress of 0.5 shows a fraction of 0.6 and the number 60.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double progress = value.toDouble();
        const double toFraction = fraction(score_);
        const double toNumber = score_.value_or(0);
        shownFraction_ = fromFraction_ + (toFraction - fromFraction_) * progress;
        shownNumber_ = fromNumber_ + (toNumber - fromNumber_) * progress;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(AppStrings::analysisScoreLabel());
}

void ScoreRing::setScore(std::optional<int> score)
{
    // Setting the same score again neither restarts nor disturbs a running animation.
    if (score == score_)
        return;
    // Starts from what is on screen, not from the old score, so a change in mid-animation goes on
    // without a jump.
    fromFraction_ = shownFraction_;
    fromNumber_ = shownNumber_;
    score_ = score;
    setAccessibleDescription(score ? numberText(score) : QString());
    animation_->stop();
    // Nobody sees an animation in a hidden widget, so the final values are set directly.
    if (reduceMotion_ || !isVisible()) {
        shownFraction_ = fraction(score_);
        shownNumber_ = score_.value_or(0);
        update();
        return;
    }
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->start();
}

void ScoreRing::setReduceMotion(bool reduce)
{
    reduceMotion_ = reduce;
    // An animation under way is ended at its target; merely stopping it would leave the ring at a
    // value between two scores.
    if (reduce && animation_->state() == QAbstractAnimation::Running) {
        animation_->stop();
        shownFraction_ = fraction(score_);
        shownNumber_ = score_.value_or(0);
        update();
    }
}

QColor ScoreRing::tint(std::optional<int> score)
{
    if (!score)
        return red;
    // The limits are inclusive: 80 is green, 79 and 50 are orange, 49 is red.
    if (*score >= 80)
        return green;
    if (*score >= 50)
        return orange;
    return red;
}

double ScoreRing::fraction(std::optional<int> score) { return score ? *score / 100.0 : 0.0; }

QString ScoreRing::numberText(std::optional<int> score)
{
    if (!score)
        return QStringLiteral("\u2014");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(*score);
}

QFont ScoreRing::numberFont() const
{
    QFont number = font();
    number.setPointSizeF(font().pointSizeF() * 1.7);
    number.setWeight(QFont::DemiBold);
    // Digits of one width, so that the number keeps its place while it counts up.
    return withTabularDigits(number);
}

// Grows with the text but never shrinks below the base size: text of 15 points gives 1.5, a side
// of 111 and a stroke of 12, while 8 points still gives 1.
double ScoreRing::scale() const { return std::max(1.0, QFontInfo(font()).pointSizeF() / referencePointSize); }

int ScoreRing::side() const { return static_cast<int>(std::lround(baseSide * scale())); }

double ScoreRing::strokeWidth() const { return baseStroke * scale(); }

QSize ScoreRing::sizeHint() const { return {side(), side()}; }

void ScoreRing::changeEvent(QEvent* event)
{
    // The size hint depends on the font, and the layout does not ask for it again unless told.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ScoreRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(score_ ? 1.0 : 0.45);
    const QColor colour = tint(score_);
    const double stroke = strokeWidth();
    const double length = side();
    // A pen paints half its width on either side of the path, so the circle is inset by half the
    // stroke. At base size it starts at 4 and is 66 wide, and its outer edge just reaches 0 and
    // 74.
    const QRectF circle(stroke / 2.0, stroke / 2.0, length - stroke, length - stroke);

    painter.setPen(QPen(toned(colour, ToneRole::wash), stroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawEllipse(circle);

    // A zero-length arc with round caps would paint a dot: draw none at all.
    const double shown = std::clamp(shownFraction_, 0.0, 1.0);
    if (shown > 0.0) {
        painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // therefore starts at the top, and its negative span runs clockwise: half a ring is -2880.
        painter.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(shown * 360.0 * 16.0)));
    }

    painter.setFont(numberFont());
    painter.setPen(palette().color(QPalette::WindowText));
    // Rounded to whole numbers while counting. When the score is removed, the dash appears at once
    // while the arc still shrinks.
    const std::optional<int> shownScore =
        score_ ? std::optional<int>(static_cast<int>(std::lround(shownNumber_))) : std::nullopt;
    painter.drawText(rect(), Qt::AlignCenter, numberText(shownScore));
}

} // namespace stratavue
