/*
 * Turns one ink into graded strengths by setting its alpha, with a single table of opacities
 * behind all the functions. tone() picks the ink from the palette, solidTone() flattens the result
 * onto the window colour, and setTone() writes it into a widget's palette.
 */
#include "Stratavue/Components/ToneRole.h"

#include <QWidget>

namespace stratavue {

namespace {

float opacity(ToneRole role)
{
    switch (role) {
    case ToneRole::secondary:
        return 0.62f;
    case ToneRole::tertiary:
        return 0.38f;
    case ToneRole::hairline:
        return 0.15f;
    case ToneRole::fill:
        return 0.07f;
    case ToneRole::wash:
        return 0.16f;
    case ToneRole::veil:
        return 0.92f;
    }
    return 1.0f;
}

} // namespace

QColor toned(const QColor& ink, ToneRole role)
{
    QColor colour = ink;
    colour.setAlphaF(opacity(role));
    return colour;
}

QColor tone(ToneRole role, const QPalette& palette)
{
    const QPalette::ColorRole ink = role == ToneRole::veil ? QPalette::Window : QPalette::WindowText;
    return toned(palette.color(ink), role);
}

QColor solidTone(ToneRole role, const QPalette& palette)
{
    const QColor ink = tone(role, palette);
    const QColor ground = palette.color(QPalette::Window);
    const float amount = ink.alphaF();
    // For black text on a white window, the hairline gives 1 + (0 − 1) × 0.15 = 0.85 in each
    // channel.
    return QColor::fromRgbF(ground.redF() + (ink.redF() - ground.redF()) * amount,
                            ground.greenF() + (ink.greenF() - ground.greenF()) * amount,
                            ground.blueF() + (ink.blueF() - ground.blueF()) * amount);
}

void setTone(QWidget* widget, ToneRole role)
{
    // Alpha is replaced, not multiplied, so a widget going from secondary to tertiary ends at
    // 0.38, not at 0.62 × 0.38.
    QPalette palette = widget->palette();
    const QColor colour = tone(role, palette);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace stratavue
