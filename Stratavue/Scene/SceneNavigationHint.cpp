/*
 * Paints a fixed text, taken once at construction, on a card with rounded corners. The owner calls
 * fitWidth to choose the wrapping width; textRect measures the text there, and paintEvent wraps it
 * again inside the same padding, so measuring and painting must keep the same flags and margins.
 */
#include "Stratavue/Scene/SceneNavigationHint.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Scene/OverlayStyle.h"
#include "Stratavue/Scene/SceneStrings.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace stratavue {

SceneNavigationHint::SceneNavigationHint(QWidget* parent) : QWidget(parent), text_(AppStrings::sceneNavigationHint())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(textFont(TextRole::caption, font()));
}

QRect SceneNavigationHint::textRect(int width) const
{
    // Width 200 leaves 184 pixels for the text; widths of 16 or less still give 1.
    const int available = std::max(width - 2 * horizontalPadding, 1);
    return fontMetrics().boundingRect(QRect(0, 0, available, 10000), Qt::TextWordWrap, text_);
}

void SceneNavigationHint::fitWidth(int width)
{
    const QRect text = textRect(width);
    // Sized from the measured text rather than from the width asked for, so a short text gives a
    // narrow card.
    resize(text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding);
}

void SceneNavigationHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A capsule on one line; rounded corners of the same radius when wrapped.
    const qreal radius = std::min(height(), fontMetrics().height() + 2 * verticalPadding) / 2.0;
    OverlayStyle::paintMaterial(painter, QRectF(rect()), radius, palette());
    painter.setPen(tone(ToneRole::secondary, palette()));
    painter.drawText(rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
                     Qt::AlignCenter | Qt::TextWordWrap, text_);
}

} // namespace stratavue
